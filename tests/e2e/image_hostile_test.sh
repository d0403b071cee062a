#!/usr/bin/env bash
# Files whose headers claim huge parts, made here from the calls demo, and the most memory
# the run took (the peak resident size of qemu-arm and the loader it runs): a working image
# with an 8 MB gap and a 48 MB trailer (plain, zlib, LZMA-alone) runs without holding either;
# a 1.3 kB image asking for 640 MB or 2 GB gets the out-of-memory message without the block
# being made; a zlib image whose header puts its configuration 64 MB or 2 GB in is not taken
# for one that carries a configuration, and no block of that size is made for it.
source "$(dirname "$0")/image_e2e_lib.sh"

# The calls demo alone peaks at about 20 MB.
limit_kb=$((44 * 1024))

# run_measured IMAGE [OTHER FILE...]: runs IMAGE in a new data folder (with the other files
# beside it) as run_image does; sets out, rc and peak_kb.
run_measured() {
  runs=$((runs + 1))
  local dir="$work/d$runs"
  mkdir -p "$dir"
  cp "$@" "$dir/"
  { echo "[N7Q]"; echo "GameExecutable = $(basename "$1")"; } >"$dir/n7q.wqt"
  set +e
  out=$(cd "$dir" && timeout 120 python3 -c '
import resource, subprocess, sys
r = subprocess.run(sys.argv[1:])
sys.stderr.write("peak_kb=%d\n" % resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
sys.exit(r.returncode)' qemu-arm "$work/loader_linux" </dev/null 2>&1)
  rc=$?
  set -e
  peak_kb=$(sed -n 's/^peak_kb=//p' <<<"$out")
  out=$(grep -v '^peak_kb=' <<<"$out" || true)
}

expect_small() {
  [ -n "$peak_kb" ] && [ "$peak_kb" -lt "$limit_kb" ] || fail "peak resident size ${peak_kb:-?} kB, limit $limit_kb kB"
}

python3 - "$apps/calls_arm_none.n7q" "$work" <<'EOF'
import lzma, struct, sys, zlib
src, out = sys.argv[1], sys.argv[2]
plain = bytearray(open(src, "rb").read())
(magic, abi) = struct.unpack_from("<II", plain, 0)
major, minor = (abi >> 16) & 0xFF, (abi >> 8) & 0xFF
ext_end = 64
if major and (major, minor) >= (4, 10):
    length = struct.unpack_from("<I", plain, 64)[0]
    ext_end = 68 + (0 if length <= 4 else min(length - 4, 4))
config_offset, config_length = struct.unpack_from("<II", plain, 44)
trailer_present, trailer_length = struct.unpack_from("<II", plain, 56)
assert config_length == 0 and trailer_present == 0, "the calls demo has neither"

def put(name, data):
    open(out + "/" + name, "wb").write(data)

def lzma_alone(data):
    packed = lzma.compress(data, format=lzma.FORMAT_ALONE, filters=[{"id": lzma.FILTER_LZMA1, "dict_size": 1 << 16}])
    return packed[:5] + struct.pack("<Q", len(data)) + packed[13:]

gap, trailer = 8 << 20, 48 << 20
big = bytearray(plain)
struct.pack_into("<I", big, 44, ext_end + gap)
struct.pack_into("<II", big, 56, 1, trailer)
big[ext_end:ext_end] = bytes(gap)
big += bytes(trailer)
put("gaps_none.n7q", big)
put("gaps_zlib.n7q", zlib.compress(bytes(big), 9))
put("gaps_lzma.n7q", lzma_alone(bytes(big)))

for name, memory in (("huge640", 640 << 20), ("huge2g", 0x80000000)):
    huge = bytearray(plain[:ext_end]) + bytes(1200)
    struct.pack_into("<II", huge, 16, 0, 0)   # no sections
    struct.pack_into("<II", huge, 24, 1200, memory)  # codeDataBytes, memorySize
    put(name + ".n7q", huge)

for name, offset in (("far64m", 64 << 20), ("far2g", 0x7FFF0000)):
    far = bytearray(plain)
    struct.pack_into("<II", far, 44, offset, 16)
    put(name + ".n7q", zlib.compress(bytes(far), 9))
EOF

for form in none zlib lzma; do
  run_measured "$work/gaps_$form.n7q"
  expect_text "calls: sum 42"
  expect_rc 42
  expect_small
  echo "ok: 8 MB gap and 48 MB trailer, $form (peak $peak_kb kB)"
done

for huge in huge640 huge2g; do
  run_measured "$work/$huge.n7q"
  expect_text "Insufficient memory to start application. Memory for heaps = "
  expect_no_text "read failed"
  expect_small
  echo "ok: $huge refused (peak $peak_kb kB)"
done

# The far image lies beside the one that runs; the scan reads both.
for far in far64m far2g; do
  run_measured "$apps/calls_arm_none.n7q" "$work/$far.n7q"
  expect_no_text "Multiple config settings found"
  expect_text "calls: sum 42"
  expect_rc 42
  expect_small
  echo "ok: $far configuration offset in a zlib image (peak $peak_kb kB)"
done
