#!/usr/bin/env bash
# Checks that tools/setup.sh installs everything the built programs load at run time, on
# whatever this machine happens to have: lists every shared library each program in
# BUILD/bin loads (ldd for 32-bit x86 programs; for ARM programs the ARM dynamic loader
# itself, under qemu-arm with LD_TRACE_LOADED_OBJECTS=1), maps each to the Debian package
# that holds it (dpkg -S), and fails, naming library and package, when that package is
# neither in one of setup.sh's *_packages lists nor among their recursive dependencies.
# The programs the tests call (qemu-arm, python3, openssl, sox...) are checked the same way.
#
# Usage: tools/check-deps.sh [BUILD...]   (default: build/host, build/arm and build/fuzz,
# those that exist). Exit status 0 only when everything is covered.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
# A file of its own for the loaders' messages, never a guessed name in the shared /tmp.
errors=$(mktemp) || exit 1
trap 'rm -f "$errors"' EXIT

# Programs the tests and tools run, besides the built ones.
commands=(qemu-arm python3 openssl gzip xz unshare mount mke2fs ip timeout cmake ninja ctest xvfb-run xprop xdotool sox ffmpeg convert make arm-linux-gnueabi-gcc)

# Libraries loaded by name at run time, which no dynamic loader listing shows:
# "<symbol a program imports> <library the C library then loads>".
# glibc's backtrace() loads the unwinder on its first call.
loaded_by_name=(
  "backtrace libgcc_s.so.1"
)

# Library names a program may try to open that no package is expected to give: the ES 1.x
# default that the device has and Debian does not (the tests name Debian's libraries).
optional_by_name=(libGLES_CM.so)

failures=0
fail() {
  echo "check-deps: FAIL: $*"
  failures=$((failures + 1))
}

builds=("$@")
if [ ${#builds[@]} -eq 0 ]; then
  for b in build/host build/arm build/fuzz; do [ -d "$b/bin" ] && builds+=("$b"); done
fi
if [ ${#builds[@]} -eq 0 ]; then
  fail "no build folder to check (build first)"
  exit 1
fi

native=$(dpkg --print-architecture)

# The packages setup.sh names, read from its lists as written.
listed=$(sed -n '/^[a-z_]*_packages=(/,/)/{ s/#.*//; s/^[a-z_]*_packages=(//; s/).*//; p; }' tools/setup.sh |
  tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
if [ -z "$listed" ]; then
  fail "no *_packages lists found in tools/setup.sh"
  exit 1
fi
# Those packages and everything they depend on, recursively (no recommends or suggests).
# Virtual names come out in <>; a package of this machine's own architecture drops ":$native".
# shellcheck disable=SC2086
closure=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
  --no-replaces --no-enhances $listed 2>/dev/null | grep -v '^ ' | tr -d '<>' | sed "s/:$native\$//" | sort -u)
for p in $listed; do
  grep -qxF "${p%:"$native"}" <<<"$closure" || fail "setup.sh lists $p, which apt does not know here (no package lists yet? apt-get update)"
done

# owner PATH: the package(s) holding a file, "pkg1, pkg2", or nothing.
owner() {
  local path=$1 cand c out
  # With merged /usr a file may be reached as /lib/... while its package ships /usr/lib/...
  # (or the other way round), or through a symbolic link.
  for cand in "$path" "$(realpath -m "$path")"; do
    for c in "$cand" "/usr$cand" "${cand#/usr}"; do
      out=$(dpkg -S "$c" 2>/dev/null | grep -v '^diversion' | sed -n 's/^\(.*\): \/.*/\1/p' | head -n1)
      [ -n "$out" ] && { echo "$out"; return; }
    done
  done
}

covered() {  # covered "pkg1, pkg2": one of them is in the closure
  local p
  for p in ${1//,/ }; do
    grep -qxF "${p%:"$native"}" <<<"$closure" && return 0
  done
  return 1
}

declare -A seen_lib   # "library path" -> programs using it (count)
declare -A lib_first  # "library path" -> first program seen
declare -A missing    # library name -> first program that lacks it
declare -A prog_lib   # "program|library path" -> 1 once counted

# load_list PROGRAM MACHINE: prints "name path" for each library the program loads
# ("name -" when not found); returns 1 when the program cannot be started at all.
load_list() {
  local prog=$1 machine=$2 out
  if [ "$machine" = arm ]; then
    out=$(qemu-arm -E LD_TRACE_LOADED_OBJECTS=1 "$prog" 2>&1) || { echo "$out" >&2; return 1; }
  else
    out=$(ldd "$prog" 2>&1) || { echo "$out" >&2; return 1; }
  fi
  awk '
    /=> not found/ { print $1, "-"; next }
    /=>/ && $3 ~ /^\// { print $1, $3; next }
    $1 ~ /^\// { n = $1; sub(/.*\//, "", n); print n, $1 }
  ' <<<"$out"
}

# resolve NAME MACHINE: the path the dynamic loader would take for a library loaded by name.
resolve() {
  local name=$1 machine=$2 d dirs
  if [ "$machine" = arm ]; then
    dirs="/lib/arm-linux-gnueabihf /usr/lib/arm-linux-gnueabihf /lib /usr/lib"
  else
    dirs="/lib32 /usr/lib32 /lib/i386-linux-gnu /usr/lib/i386-linux-gnu"
  fi
  for d in $dirs; do
    [ -e "$d/$name" ] && { echo "$d/$name"; return; }
  done
  echo "-"
}

note_lib() {  # note_lib PROGRAM NAME PATH
  local prog=$1 name=$2 path=$3
  if [ "$path" = "-" ]; then
    [ -n "${missing[$name]+x}" ] || missing[$name]=$prog
    return
  fi
  local key="$name $path"
  [ -n "${prog_lib["$prog|$key"]+x}" ] && return
  prog_lib["$prog|$key"]=1
  seen_lib[$key]=$(( ${seen_lib[$key]:-0} + 1 ))
  [ -n "${lib_first[$key]+x}" ] || lib_first[$key]=$prog
}

# The libraries the builds make themselves (test fixtures), by file name.
built_libs=$(find "${builds[@]}" -name 'lib*.so*' -printf '%f\n' | sort -u)
programs=0
for build in "${builds[@]}"; do
  for prog in "$build"/bin/*; do
    [ -f "$prog" ] && [ -x "$prog" ] || continue
    [ "$(head -c 4 "$prog" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
    # e_machine at offset 18: 3 = i386, 40 = ARM.
    case $(od -An -t u2 -j 18 -N 2 "$prog" | tr -d ' ') in
      3) machine=x86; readelf=i686-linux-gnu-readelf ;;
      40) machine=arm; readelf=arm-linux-gnueabihf-readelf ;;
      *) continue ;;
    esac
    programs=$((programs + 1))
    if ! libs=$(load_list "$prog" "$machine" 2>"$errors"); then
      interp=$($readelf -lW "$prog" 2>/dev/null | sed -n 's/.*Requesting program interpreter: \(.*\)]/\1/p')
      fail "$prog cannot start: $(head -n1 "$errors") (its dynamic loader is ${interp:-unknown})"
      continue
    fi
    while read -r name path; do
      [ -n "$name" ] && note_lib "$prog" "$name" "$path"
    done <<<"$libs"
    # Libraries the program or the C library load by name later on.
    imports=$($readelf --dyn-syms -W "$prog" 2>/dev/null | awk '$7 == "UND" { sub(/@.*/, "", $8); print $8 }')
    for entry in "${loaded_by_name[@]}"; do
      read -r sym lib <<<"$entry"
      grep -qxF "$sym" <<<"$imports" && note_lib "$prog" "$lib" "$(resolve "$lib" "$machine")"
    done
    if grep -qxE 'dlm?open' <<<"$imports"; then
      for lib in $(${readelf%readelf}strings -a "$prog" | grep -E '^lib[A-Za-z0-9_+.-]*\.so(\.[0-9]+)*$' | sort -u); do
        # The build's own libraries (test fixtures) and the optional names are no dependency.
        printf '%s\n' "${optional_by_name[@]}" | grep -qxF "$lib" && continue
        grep -qxF "$lib" <<<"$built_libs" && continue
        note_lib "$prog" "$lib" "$(resolve "$lib" "$machine")"
      done
    fi
  done
done

echo "check-deps: $programs programs in ${builds[*]} load:"
for key in $(printf '%s\n' "${!seen_lib[@]}" | sort -t' ' -k2 | tr ' ' '|'); do
  name=${key%%|*}
  path=${key#*|}
  pkg=$(owner "$path")
  printf '  %-24s %-48s %-28s (%d programs)\n' "$name" "$path" "${pkg:-no package}" "${seen_lib["$name $path"]}"
  if [ -z "$pkg" ]; then
    fail "$name ($path, loaded by ${lib_first["$name $path"]}) belongs to no Debian package"
  elif ! covered "$pkg"; then
    fail "$name ($path, loaded by ${lib_first["$name $path"]}) comes from package $pkg, which tools/setup.sh neither lists nor pulls in"
  fi
done
for name in "${!missing[@]}"; do
  fail "$name (loaded by ${missing[$name]}) is not installed here: no package on this machine provides it; add the package that does to tools/setup.sh"
done

# The tests call these by name (the PATH they run with); a build's own Python interpreter
# is the one its CMake cache names.
for build in "${builds[@]}"; do
  py=$(sed -n 's/^_*Python3_EXECUTABLE:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null | head -n1)
  [ -n "$py" ] && commands+=("$py")
done
echo "check-deps: programs the tests call:"
declare -A seen_command
for c in "${commands[@]}"; do
  path=$(command -v "$c" || true)
  if [ -z "$path" ]; then
    fail "$c is not installed here; add the package that provides it to tools/setup.sh"
    continue
  fi
  [ -n "${seen_command[$path]+x}" ] && continue
  seen_command[$path]=1
  pkg=$(owner "$path")
  printf '  %-24s %-48s %s\n' "$c" "$path" "${pkg:-no package}"
  if [ -z "$pkg" ]; then
    fail "$c ($path) belongs to no Debian package"
  elif ! covered "$pkg"; then
    fail "$c ($path) comes from package $pkg, which tools/setup.sh neither lists nor pulls in"
  fi
done

if [ "$failures" -ne 0 ]; then
  echo "check-deps: failed ($failures problems)"
  exit 1
fi
echo "check-deps: every library and program comes from a package that tools/setup.sh installs"
