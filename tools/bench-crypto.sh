#!/usr/bin/env bash
# SHA-1 and RSA verification of the loader (host build) beside `openssl speed` for the same
# algorithms: prints openssl's figures, ours, and openssl / ours. SHA-1: the median of
# interleaved rounds (BENCH_ROUNDS, 7 by default) with its spread, against openssl as it
# runs here and with its SHA instructions masked.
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

# openssl: verifications per second. SHA-1 runs in interleaved rounds inside crypto_bench.
ossl_rsa=$(openssl speed -seconds "$seconds" rsa1024 rsa2048 2>/dev/null |
  awk '/^rsa +[0-9]+ bits/{print $2, $7}')
ours=$(ASAN_OPTIONS=detect_leaks=0 build/host/bin/crypto_bench "$dir" "$seconds" "${BENCH_ROUNDS:-7}")

python3 - "$ossl_rsa" "$ours" <<'PY'
import sys
ossl = {f"rsa{b}": float(v) for b, v in (l.split() for l in sys.argv[1].splitlines())}
ours, rounds = {}, []
for line in sys.argv[2].splitlines():
    words = line.split()
    if words[0] == "sha1-ratio":
        rounds.append((words[1], float(words[2]), " ".join(words[3:])))
    else:
        ours[words[0]] = float(words[1])
print(f"{'':22}{'openssl':>12}{'n7q (host)':>14}  {'unit':<10}{'openssl / n7q'}")
for name, rate, ratio in rounds:
    print(f"{'sha1 ' + name:22}{rate / 1e6:>12.1f}{ours['sha1'] / 1e6:>14.1f}  {'MB/s':<10}{ratio}")
for k in ("rsa1024", "rsa2048"):
    print(f"{k:22}{ossl[k]:>12.1f}{ours[k]:>14.1f}  {'verify/s':<10}{ossl[k] / ours[k]:.2f}x")
PY
