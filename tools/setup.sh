#!/usr/bin/env bash
# Installs everything the builds and their tests need, from Debian's packages: the tools and
# libraries they build with and every library the built programs load when they run.
# Idempotent and non-interactive: a second run installs nothing new.
# Never install g++-multilib, gcc-multilib or lib32z1-dev: in Debian they remove the cross
# compilers. The 32-bit build links zlib's runtime (lib32z1) with the host's zlib.h.
# tools/check-deps.sh reads the *_packages lists below and fails when a built program loads a
# library that none of them brings.
set -euo pipefail

export DEBIAN_FRONTEND=noninteractive
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# Build tools and the programs the tests call (python3 with its standard modules, gzip and xz
# for the compression fixtures, openssl for the signature tests, unshare from util-linux,
# mount and mke2fs for the coarse file system test,
# xvfb-run and xprop for the window tests, sox for the sound tests' mixes and measurements,
# imagemagick's convert for the blitter tests' rotations and scaling).
host_packages=(
  cmake ninja-build make python3 git
  g++-arm-linux-gnueabihf
  g++-i686-linux-gnu libc6-i386 lib32z1 zlib1g-dev
  qemu-user
  lzma-dev googletest libgtest-dev
  xvfb xauth x11-utils xdotool gzip xz-utils openssl
  util-linux mount e2fsprogs iproute2 coreutils sox imagemagick ffmpeg
)
# What the 32-bit x86 sanitizer build loads at run time: the system's 32-bit libc (libc6-i386)
# with its dynamic loader, and these. The i686 cross toolchain's own copies of them must not be
# used at run time (they belong to another libc build).
host_runtime_packages=(
  lib32asan8 lib32ubsan1 lib32stdc++6 lib32gcc-s1
)
# Application images: Debian's armel cross compiler (its libgcc holds the AEABI helpers that
# soft-float application code needs); it installs beside the armhf compilers. newlib's libm
# (its ARMv4T soft-float and ARMv5TE VFP variants) is what the SDK's LIBS=-lm links.
app_packages=(
  gcc-arm-linux-gnueabi libnewlib-arm-none-eabi
)
# The libFuzzer build (fuzz preset): Debian's clang with its i386 libFuzzer and sanitizer
# runtimes, compiling against the i686 cross toolchain's libc and libstdc++.
fuzz_packages=(
  clang libclang-rt-14-dev
)
# The armhf build's libraries and what loader_linux and the ARM tests load under qemu-arm
# (libssl3's libcrypto: the SHA-1 test and benchmark hold ours to openssl's on ARM).
armhf_packages=(
  libsdl1.2-dev:armhf libx11-dev:armhf zlib1g-dev:armhf libgtest-dev:armhf
  libgles-dev:armhf libegl-dev:armhf libegl-mesa0:armhf libgl1-mesa-dri:armhf
  libc6:armhf libstdc++6:armhf libgcc-s1:armhf zlib1g:armhf libssl3:armhf
)

every_package=(
  "${host_packages[@]}" "${host_runtime_packages[@]}" "${app_packages[@]}"
  "${fuzz_packages[@]}" "${armhf_packages[@]}"
)

missing=()
for p in "${every_package[@]}"; do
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
# An install that would remove a package (the multilib packages remove the cross compilers)
# is refused before anything changes.
removals=$(apt-get install -s -q --no-install-recommends "${every_package[@]}" 2>/dev/null | sed -n 's/^Remv \([^ ]*\).*/\1/p')
if [ -n "$removals" ]; then
  echo "setup: refusing: the install would remove: $removals" >&2
  exit 1
fi
if ! $SUDO apt-get install -y -q --no-install-recommends "${every_package[@]}"; then
  echo "setup: apt-get could not install the packages; checking which cannot be had:" >&2
  for p in "${every_package[@]}"; do
    apt-cache policy "$p" 2>/dev/null | grep -q 'Candidate: (none)\|^$' && echo "  not available: $p" >&2
    apt-cache policy "$p" 2>/dev/null | grep -q Candidate || echo "  unknown package: $p" >&2
  done
  exit 1
fi
echo "setup: done"
