#!/usr/bin/env python3
"""Makes RSA signature cases for crypto_rsa_test with openssl, fresh on every run.

Usage: rsa_cases.py OUTPUT_DIR. Writes OUTPUT_DIR/cases.txt, one case a line:
    name expected signature hash modulus exponent
with expected "valid" or "invalid" and the four numbers as big-endian hex ("-" for none).
Keys and the ordinary signatures come from openssl; the few signatures that need a chosen
property (a leading zero byte, s + n still k bytes long) are made from openssl's private key
with Python's integers.
"""
import hashlib
import os
import random
import subprocess
import sys

DIGEST_INFO = bytes.fromhex("3021300906052b0e03021a05000414")
rng = random.Random()


def openssl(*args, data=None):
    done = subprocess.run(["openssl", *args], input=data, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE)
    if done.returncode != 0:
        raise SystemExit("openssl " + " ".join(args) + " failed: " + done.stderr.decode())
    return done.stdout


class Key:
    def __init__(self, folder, name, bits, exponent):
        self.path = os.path.join(folder, name + ".pem")
        openssl("genpkey", "-algorithm", "RSA", "-pkeyopt", f"rsa_keygen_bits:{bits}",
                "-pkeyopt", f"rsa_keygen_pubexp:{exponent}", "-out", self.path)
        fields, field = {}, None
        for line in openssl("rsa", "-in", self.path, "-noout", "-text").decode().splitlines():
            if line.startswith(" ") and field:
                fields[field] += line.strip().replace(":", "")
            elif line.startswith("publicExponent:"):
                fields["e"] = line.split()[1]
                field = None
            elif line.endswith(":"):
                field = line[:-1]
                fields[field] = ""
            else:
                field = None
        self.n = int(fields["modulus"], 16)
        self.d = int(fields["privateExponent"], 16)
        self.p, self.q = int(fields["prime1"], 16), int(fields["prime2"], 16)
        self.e = int(fields["e"])
        assert self.e == exponent
        self.k = (self.n.bit_length() + 7) // 8
        self.modulus = self.n.to_bytes(self.k, "big")
        self.exponent = self.e.to_bytes((self.e.bit_length() + 7) // 8, "big")

    def sign_digest_info(self, digest):
        return openssl("pkeyutl", "-sign", "-inkey", self.path, "-pkeyopt", "digest:sha1",
                       data=digest)

    def sign_plain(self, data):
        return openssl("pkeyutl", "-sign", "-inkey", self.path, data=data)

    def sign_raw(self, block):
        assert len(block) == self.k
        # pkeyutl refuses inputs longer than a digest; rsautl signs any block below n.
        return openssl("rsautl", "-sign", "-raw", "-inkey", self.path, data=block)

    def sign_message(self, message):
        return openssl("dgst", "-sha1", "-sign", self.path, data=message)

    def block(self, payload, padding=None):
        if padding is None:
            padding = self.k - 3 - len(payload)
        return b"\x00\x01" + b"\xff" * padding + b"\x00" + payload

    def python_sign(self, block):
        # Chinese remainders: four times faster than one power mod n.
        c = int.from_bytes(block, "big")
        sp = pow(c, self.d % (self.p - 1), self.p)
        sq = pow(c, self.d % (self.q - 1), self.q)
        return sq + self.q * ((sp - sq) * pow(self.q, -1, self.p) % self.p)


def flip(b, at):
    b = bytearray(b)
    b[at] ^= 0x01
    return bytes(b)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    rows = []

    def row(name, valid, sig, digest, key, modulus=None, exponent=None):
        modulus = key.modulus if modulus is None else modulus
        exponent = key.exponent if exponent is None else exponent
        rows.append(" ".join([name, "valid" if valid else "invalid"] +
                             [x.hex() or "-" for x in (sig, digest, modulus, exponent)]))

    keys = [Key(folder, "k512", 512, 65537), Key(folder, "k1024", 1024, 65537),
            Key(folder, "k2048", 2048, 65537), Key(folder, "k1024e3", 1024, 3),
            Key(folder, "k1024e4", 1024, 0x01000001)]
    other = Key(folder, "other1024", 1024, 65537)

    for key in keys:
        name = os.path.basename(key.path)[:-4]
        message = rng.randbytes(300)
        digest = hashlib.sha1(message).digest()
        with_info = key.sign_digest_info(digest)
        row(f"{name}.digest-info", True, with_info, digest, key)
        row(f"{name}.dgst-sign", True, key.sign_message(message), digest, key)
        row(f"{name}.plain", True, key.sign_plain(digest), digest, key)
        row(f"{name}.digest-flipped", False, with_info, flip(digest, 7), key)
        row(f"{name}.signature-flipped", False, flip(with_info, key.k // 2), digest, key)
        row(f"{name}.modulus-flipped", False, with_info, digest, key, flip(key.modulus, key.k - 9))

    key = keys[1]  # 1024 bits, exponent 65537
    digest = hashlib.sha1(b"the image").digest()
    sig = key.sign_digest_info(digest)
    plain = key.sign_plain(digest)
    k = key.k
    for at in (0, 19):
        row(f"digest-byte-{at}-flipped", False, sig, flip(digest, at), key)
        row(f"plain-digest-byte-{at}-flipped", False, plain, flip(digest, at), key)
    for at in (0, 1, k - 1):
        row(f"signature-byte-{at}-flipped", False, flip(sig, at), digest, key)
    for at in (0, k // 2, k - 1):
        row(f"modulus-byte-{at}-flipped", False, sig, digest, key, flip(key.modulus, at))
    row("exponent-changed", False, sig, digest, key, None, (65539).to_bytes(3, "big"))
    row("exponent-with-leading-zero", True, sig, digest, key, None, b"\x00\x01\x00\x01")
    row("wrong-key", False, sig, digest, key, other.modulus, other.exponent)
    row("signature-of-other-key", False, other.sign_digest_info(digest), digest, key)
    row("hash-truncated", False, sig, digest[:19], key)
    row("signature-last-byte-dropped", False, sig[:-1], digest, key)
    row("signature-zero-byte-appended", False, sig + b"\x00", digest, key)
    # Numerically right, but longer than the modulus.
    row("signature-zero-byte-prepended", False, b"\x00" + sig, digest, key)
    row("signature-is-modulus", False, key.modulus, digest, key)
    row("signature-zero", False, bytes(k), digest, key)
    s = int.from_bytes(sig, "big")
    row("signature-plus-modulus-long", False, (s + key.n).to_bytes(k + 1, "big"), digest, key)

    # s + n, still k bytes: the same value mod n, so only the range check rejects it.
    for _ in range(100000):
        d2 = rng.randbytes(20)
        s2 = key.python_sign(key.block(DIGEST_INFO + d2))
        if s2 + key.n < 1 << (8 * k):
            row("signature-plus-modulus-k-bytes-control", True, s2.to_bytes(k, "big"), d2, key)
            row("signature-plus-modulus-k-bytes", False, (s2 + key.n).to_bytes(k, "big"), d2, key)
            break
    else:
        raise SystemExit("no digest gave s + n below 2^(8k)")
    # A valid signature with a leading zero byte, also given without it (same number).
    for _ in range(100000):
        d2 = rng.randbytes(20)
        s2 = key.python_sign(key.block(DIGEST_INFO + d2))
        if s2 < 1 << (8 * (k - 1)):
            row("leading-zero-signature-full-length", True, s2.to_bytes(k, "big"), d2, key)
            row("leading-zero-signature-stripped", True, s2.to_bytes(k - 1, "big"), d2, key)
            break
    else:
        raise SystemExit("no digest gave a signature with a leading zero byte")

    # Blocks signed raw by openssl.
    extra = key.block(DIGEST_INFO + digest + b"\xde\xad\xbe\xef")
    row("extra-bytes-after-hash", False, key.sign_raw(extra), digest, key)
    row("extra-bytes-after-plain-hash", False,
        key.sign_raw(key.block(digest + b"\xde\xad\xbe\xef")), digest, key)
    block_two = b"\x00\x02" + key.block(DIGEST_INFO + digest)[2:]
    row("block-type-2", False, key.sign_raw(block_two), digest, key)
    zeros = bytearray(key.block(DIGEST_INFO + digest))
    zeros[5] = 0x00
    row("zero-in-padding", False, key.sign_raw(bytes(zeros)), digest, key)
    long_hash = rng.randbytes(k - 3 - 8)
    row("eight-padding-bytes", True, key.sign_raw(key.block(long_hash)), long_hash, key)
    longer_hash = rng.randbytes(k - 3 - 7)
    row("seven-padding-bytes", False, key.sign_raw(key.block(longer_hash)), longer_hash, key)
    sha256 = hashlib.sha256(b"the image").digest()
    row("plain-32-byte-hash", True, key.sign_plain(sha256), sha256, key)

    # Moduli that leave no room for either block, or no number at all.
    row("modulus-too-short", False, sig[:30], digest, key, key.modulus[:30])
    row("modulus-one-byte", False, b"\x00", digest, key, b"\x01")
    row("modulus-zero", False, sig, digest, key, bytes(k))
    row("signature-longer-than-short-modulus", False, sig, digest, key, key.modulus[:40])

    with open(os.path.join(folder, "cases.txt"), "w") as out:
        out.write("\n".join(rows) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
