#!/usr/bin/env bash
# Installs everything the two builds and their tests need, from Debian's packages.
# Idempotent and non-interactive: a second run installs nothing new.
# Never install g++-multilib, gcc-multilib or lib32z1-dev: in Debian they remove the cross
# compilers. The 32-bit build links zlib's runtime (lib32z1) with the host's zlib.h.
set -euo pipefail

export DEBIAN_FRONTEND=noninteractive
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

host_packages=(
  cmake ninja-build make python3 git
  g++-arm-linux-gnueabihf
  g++-i686-linux-gnu libc6-i386 lib32z1 zlib1g-dev
  qemu-user
  lzma-dev googletest libgtest-dev
  xvfb xauth gzip xz-utils openssl
  util-linux
)
armhf_packages=(
  libsdl1.2-dev:armhf zlib1g-dev:armhf libgtest-dev:armhf
  libgles-dev:armhf libegl-dev:armhf libegl-mesa0:armhf libgl1-mesa-dri:armhf
)

missing=()
for p in "${host_packages[@]}" "${armhf_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ! dpkg --print-foreign-architectures | grep -qx armhf; then
  $SUDO dpkg --add-architecture armhf
  missing+=(armhf-arch)
fi

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

echo "setup: installing: ${missing[*]}"
$SUDO apt-get update -q
install_list=()
for p in "${host_packages[@]}" "${armhf_packages[@]}"; do install_list+=("$p"); done
if ! $SUDO apt-get install -y -q --no-install-recommends "${install_list[@]}"; then
  echo "setup: apt-get could not install the packages; checking which cannot be had:" >&2
  for p in "${install_list[@]}"; do
    apt-cache policy "$p" 2>/dev/null | grep -q 'Candidate: (none)\|^$' && echo "  not available: $p" >&2
    apt-cache policy "$p" 2>/dev/null | grep -q Candidate || echo "  unknown package: $p" >&2
  done
  exit 1
fi
echo "setup: done"
