#!/usr/bin/env bash
# Small files whose headers claim huge parts, made here from the calls demo: a working image
# with a 16 MB gap and a 16 MB trailer (plain, zlib, LZMA-alone) still runs; a 1.3 kB image
# asking for 2 GB of memory gets the out-of-memory message; a zlib image whose header puts its
# configuration 2 GB in is not taken for one that carries a configuration.
source "$(dirname "$0")/image_e2e_lib.sh"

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

gap = trailer = 16 << 20
big = bytearray(plain)
struct.pack_into("<I", big, 44, ext_end + gap)
struct.pack_into("<II", big, 56, 1, trailer)
big[ext_end:ext_end] = bytes(gap)
big += bytes(trailer)
put("gaps_none.n7q", big)
put("gaps_zlib.n7q", zlib.compress(bytes(big), 9))
put("gaps_lzma.n7q", lzma_alone(bytes(big)))

huge = bytearray(64) + bytearray(ext_end - 64) + bytes(1200)
huge[0:len(plain[:ext_end])] = plain[:ext_end]
struct.pack_into("<I", huge, 24, 1200)        # codeDataBytes
struct.pack_into("<I", huge, 28, 0x80000000)  # memorySize
struct.pack_into("<II", huge, 16, 0, 0)       # no sections
put("huge.n7q", huge)

far = bytearray(plain)
struct.pack_into("<II", far, 44, 0x7FFF0000, 16)
put("far.n7q", zlib.compress(bytes(far), 9))
EOF

for form in none zlib lzma; do
  run_image "$work/loader_linux" "$work/gaps_$form.n7q"
  expect_text "calls: sum 42"
  expect_rc 42
  echo "ok: 16 MB gap and trailer, $form"
done

run_image "$work/loader_linux" "$work/huge.n7q"
expect_text "Insufficient memory to start application. Memory for heaps = "
expect_no_text "read failed"
echo "ok: 2 GB memory size refused"

# The far image lies beside the one that runs; the scan looks at both.
run_image "$work/loader_linux" calls_arm_none.n7q
dir="$work/d$runs"
cp "$work/far.n7q" "$dir/"
set +e
out=$(cd "$dir" && timeout 120 qemu-arm "$work/loader_linux" </dev/null 2>&1)
rc=$?
set -e
expect_no_text "Multiple config settings found"
expect_text "calls: sum 42"
expect_rc 42
echo "ok: configuration offset of 2 GB in a zlib image"
