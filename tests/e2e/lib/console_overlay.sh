# The loader opens the console's keyboard (/dev/tty0) in raw mode. No run of it here may
# reach the machine's real console, so every run goes through a qemu-arm -L overlay whose
# dev/tty0 is an empty ordinary file (not a terminal: console keys stay off) or a
# pseudo-terminal a test made. A missing entry or a dangling link there would fall back to
# the real path, so overlays are checked before each run. QEMU_LD_PREFIX is -L for every
# qemu-arm these scripts start without one.
n7q_overlay_cpuinfo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)/demo/sdk/qemu_cpuinfo
# console_overlay <folder>: makes folder an overlay (keeps a dev/tty0 and a proc/cpuinfo
# already there; without one, proc/cpuinfo describes the processor qemu-arm emulates).
console_overlay() {
  mkdir -p "$1/dev" "$1/proc"
  [ -e "$1/dev/tty0" ] || [ -L "$1/dev/tty0" ] || : >"$1/dev/tty0"
  [ -e "$1/proc/cpuinfo" ] || cp "$n7q_overlay_cpuinfo" "$1/proc/cpuinfo"
  overlay_safe "$1"
}
# overlay_safe <folder>: exits the script unless dev/tty0 there is an ordinary file or
# leads to a pseudo-terminal.
overlay_safe() {
  local t=$1/dev/tty0 real
  real=$(readlink -e "$t" 2>/dev/null) || { echo "unsafe overlay $1: no dev/tty0" >&2; exit 1; }
  if [ -f "$real" ] || [[ $real == /dev/pts/[0-9]* ]]; then return 0; fi
  echo "unsafe overlay $1: dev/tty0 is $real" >&2
  exit 1
}
# The build's overlay: never one laid out in a shared temporary folder, where someone else may
# have put its entries first.
N7Q_CONSOLE_OVERLAY=${N7Q_CONSOLE_OVERLAY:-${N7Q_BINARY_DIR:+$N7Q_BINARY_DIR/console_overlay}}
if [ -z "$N7Q_CONSOLE_OVERLAY" ]; then
  echo "FAIL: neither N7Q_CONSOLE_OVERLAY nor N7Q_BINARY_DIR names the build's console overlay" >&2
  exit 1
fi
console_overlay "$N7Q_CONSOLE_OVERLAY"
export QEMU_LD_PREFIX=$N7Q_CONSOLE_OVERLAY
