#!/usr/bin/env bash
# SHA-1 and RSA verification of the loader (host build) beside `openssl speed` for the same
# algorithms: prints openssl's figures, ours, and ours / openssl.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${BENCH_SECONDS:-3}
cmake --preset host >/dev/null
cmake --build --preset host --target crypto_bench >/dev/null
dir=build/host/bench-crypto
mkdir -p "$dir"
for bits in 1024 2048; do
  key=$dir/k$bits
  openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:$bits -out "$key.pem" 2>/dev/null
  head -c 4096 /dev/urandom | openssl dgst -sha1 -binary >"$key.hash"
  openssl pkeyutl -sign -inkey "$key.pem" -pkeyopt digest:sha1 -in "$key.hash" -out "$key.sig"
  openssl rsa -in "$key.pem" -noout -modulus | sed 's/^Modulus=//' |
    python3 -c 'import sys; sys.stdout.buffer.write(bytes.fromhex(sys.stdin.read().strip()))' >"$key.mod"
  printf '\x01\x00\x01' >"$key.exp"
done

# openssl: SHA-1 on 16 KB blocks (its largest), verifications per second.
ossl_sha1=$(openssl speed -seconds "$seconds" -bytes 16384 sha1 2>/dev/null |
  awk '/^sha1 /{v=$2; sub(/k$/,"",v); print v*1000}')
ossl_rsa=$(openssl speed -seconds "$seconds" rsa1024 rsa2048 2>/dev/null |
  awk '/^rsa +[0-9]+ bits/{print $2, $7}')
ours=$(ASAN_OPTIONS=detect_leaks=0 build/host/bin/crypto_bench "$dir" "$seconds")

python3 - "$ossl_sha1" "$ossl_rsa" "$ours" <<'PY'
import sys
ossl_sha1 = float(sys.argv[1])
ossl = {f"rsa{b}": float(v) for b, v in (l.split() for l in sys.argv[2].splitlines())}
ossl["sha1"] = ossl_sha1
ours = {k: float(v) for k, v in (l.split() for l in sys.argv[3].splitlines())}
units = {"sha1": ("MB/s", 1e6), "rsa1024": ("verify/s", 1), "rsa2048": ("verify/s", 1)}
print(f"{'':10}{'openssl':>12}{'n7q (host)':>14}  {'unit':<10}{'openssl / n7q':>14}")
for k in ("sha1", "rsa1024", "rsa2048"):
    unit, scale = units[k]
    print(f"{k:10}{ossl[k] / scale:>12.1f}{ours[k] / scale:>14.1f}  {unit:<10}{ossl[k] / ours[k]:>13.2f}x")
PY
