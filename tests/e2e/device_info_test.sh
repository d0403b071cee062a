#!/usr/bin/env bash
# Device facts from the kernel's files and uname, and the configuration conditions that read
# them. qemu-arm -L looks guest paths up under its folder first, so a folder holding
# proc/cpuinfo and proc/meminfo stands in for another board; QEMU_UNAME sets the release
# uname gives.
source "$(dirname "$0")/lib/common.sh"

apps="$N7Q_BINARY_DIR/demo/apps"
dir=$(work_dir)
must_be_inside "$dir" "$(temp_root)"
trap 'rm -rf "$dir"' EXIT
use_unsigned_loader "$dir"

data="$dir/data"
mkdir -p "$data"
cp "$apps/device_info.n7q" "$data/"
cat >"$data/n7q.wqt" <<'WQT'
[N7Q]
GameExecutable = device_info.n7q
[Marks]
{OS=LINUX}
os = 1
{OS=linux >= 2.6}
os_version = 1
{OS=LINUX > 2.6}
os_newer = 1
{CLASS=LINUX_EMBED}
class = 1
{ID=LINUX 10}
id = 1
{ID=LINUX "Nokia N900"}
id_name = 1
{ID=LINUX 6 - 8}
id_range = 1
{OS=WINCE}
other_os = 1
{}
WQT

# overlay <name> <cpuinfo text> [meminfo text]: a folder for qemu-arm -L.
overlay() {
  local o="$dir/overlay_$1"
  mkdir -p "$o/proc"
  printf '%b' "$2" >"$o/proc/cpuinfo"
  [ $# -ge 3 ] && printf '%b' "$3" >"$o/proc/meminfo"
  console_overlay "$o"
  echo "$o"
}

# run_on <overlay or -> <uname release or -> [env...]
run_on() {
  local o=$1 release=$2
  shift 2
  local args=()
  [ "$o" != - ] && overlay_safe "$o" && args+=(-L "$o")
  local uname=()
  [ "$release" != - ] && uname=(QEMU_UNAME="$release")
  out=$(cd "$data" && env "${uname[@]}" "$@" qemu-arm "${args[@]}" "$LOADER" </dev/null 2>&1)
  status=$?
}

long_features="Features\t: $(printf 'x%.0s' $(seq 1 130)) vfp\n"
meminfo='MemTotal:        2048000 kB\nMemFree:          512000 kB\nBuffers:  1 kB\n'

# name | cpuinfo | release | expected lines (;-separated)
rows=(
  "N900|Processor\t: ARMv7 Processor rev 3 (v7l)\nCPU architecture: 7\nFeatures\t: swp half thumb fastmult vfp edsp neon\nHardware\t: Nokia RX-51 board\n|2.6.28|id 10;name Nokia N900;architecture 12;architecture name ARM7;fpu 1;mark id set;mark id_name set;mark id_range unset"
  "Versatile|Processor\t: ARM926EJ-S rev 5 (v5l)\nCPU architecture: 5TEJ\nHardware\t: ARM-Versatile PB\n|2.6.28|id 7;name Versatile Integrator;architecture 2;fpu 0;mark id unset;mark id_name unset;mark id_range set"
  "unknown board|CPU architecture: 6TEJ\nCPU architecture: 7\nHardware\t: Acme Widget 3000\n|2.6.28|id 1;name Acme Widget 3000;architecture 5;architecture name ARM6;mark id unset;mark id_range unset"
  "Features cut at 127|Processor\t: ARMv7\n${long_features}|2.6.28|id 1;name Unknown;fpu 0;architecture 5"
  "Hardware line too short|Hardware:\n|2.6.28|id 1;name Unknown"
)
for row in "${rows[@]}"; do
  IFS='|' read -r name cpuinfo release expected <<<"$row"
  o=$(overlay "${name// /_}" "$cpuinfo" "$meminfo")
  must_be_inside "$o"
  run_on "$o" "$release"
  expect_status 9 "$name"
  IFS=';' read -r -a lines <<<"$expected"
  for line in "${lines[@]}"; do expect_output "device_info: $line" "$name"; done
done

# The overlay's meminfo, and the conditions on the kernel release and the class.
o="$dir/overlay_N900"
run_on "$o" 2.6.28
expect_output "device_info: memory total 2048000" "meminfo"
expect_output "device_info: memory free 512000" "meminfo"
expect_output "device_info: os version 131078" "uname 2.6.28"
expect_output "device_info: os text Linux 2.6.28" "uname 2.6.28"
for mark in os os_version class; do expect_output "device_info: mark $mark set" "uname 2.6.28"; done
for mark in os_newer other_os; do expect_output "device_info: mark $mark unset" "uname 2.6.28"; done
expect_output "device_info: os LINUX" "names"
expect_output "device_info: class LINUX_EMBED" "names"
expect_output "device_info: os number 5" "names"
expect_output "device_info: class number 5002" "names"

# An older kernel fails the version condition, a newer one passes both.
run_on "$o" 2.4.20
expect_output "device_info: os version 131076" "uname 2.4.20"
expect_output "device_info: mark os set" "uname 2.4.20"
expect_output "device_info: mark os_version unset" "uname 2.4.20"
run_on "$o" 3.1.0
expect_output "device_info: os version 196609" "uname 3.1.0"
expect_output "device_info: mark os_version set" "uname 3.1.0"
expect_output "device_info: mark os_newer set" "uname 3.1.0"

# A meminfo that names no totals (an empty file in the overlay; without one qemu reads the
# machine's own): both stay 0 and the start-up's free-memory check refuses the image.
o=$(overlay no_meminfo "Hardware\t: Nokia RX-51\n" "")
must_be_inside "$o"
run_on "$o" 2.6.28
expect_status 1 "empty meminfo"
expect_output "Insufficient memory to start application. Not enough memory to begin loading n7q file." "empty meminfo"
expect_no_output "device_info: id" "empty meminfo"

# Without a proc/cpuinfo in the overlay qemu passes the build machine's x86 one through: no
# rule knows it.
bare="$dir/overlay_bare"
mkdir -p "$bare/dev"
: >"$bare/dev/tty0"
run_on "$bare" - LANG=xx_YY.UTF-8 LC_ALL=
expect_status 9 "x86 cpuinfo"
expect_output "device_info: id 1" "x86 cpuinfo"
expect_output "device_info: name Unknown" "x86 cpuinfo"
expect_output "device_info: architecture 5" "x86 cpuinfo"
expect_output "device_info: fpu 0" "x86 cpuinfo"
expect_output "device_info: locale en_US" "uninstalled locale"
expect_output "device_info: mark id unset" "x86 cpuinfo"
host_total=$(awk '/^MemTotal:/ {print $2}' /proc/meminfo)
expect_output "device_info: memory total $host_total" "host meminfo"

[ -n "${KEEP:-}" ] && { trap - EXIT; echo "kept $dir"; }
finish
