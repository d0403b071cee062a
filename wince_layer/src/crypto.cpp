// CryptoAPI's objects and the RSA verification behind CryptVerifySignatureW. The arithmetic
// is this file's own: little-endian 32-bit limbs, modular products by doubling and adding,
// which is slow but plainly right for public exponents of at most 32 bits.

#include <errno.h>
#include <string.h>
#include <sys/random.h>

#include <memory>
#include <vector>

#include "layer_internal.h"
#include "wince_control.h"

namespace wce {
namespace {

// Keeps providers, hashes and keys in one list and checks RSA signatures over SHA-1 values. A
// caller acquires a provider, creates a hash and sets its value, imports a public key, and then
// verifies; a handle is the address of its object. The layer lock guards the list, while the long
// arithmetic runs on copies outside it. Verification raises the signature to the public exponent
// and compares the result with the complete padded block it expects.
constexpr DWORD kSha1Bytes = 20;
// DER of SHA-1's DigestInfo up to the hash: SEQUENCE { SEQUENCE { OID 1.3.14.3.2.26, NULL },
// OCTET STRING (20) }.
constexpr BYTE kSha1DigestInfo[] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E,
                                    0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14};

enum class CryptKind { Provider, Hash, Key };
// One type for all three kinds; the fields after kind have a meaning only for a hash or a key, as
// noted at each.
struct CryptObject {
  CryptKind kind;
  BYTE value[kSha1Bytes];  // a hash's value
  // False until CryptSetHashParam succeeds; verification refuses the hash while it is.
  bool value_set;
  std::vector<BYTE> modulus;  // a key's, little-endian
  DWORD exponent;
};
struct CryptState {
  std::vector<std::unique_ptr<CryptObject>> objects;
};
CryptState crypt;

// The object of that kind a handle names, or null. Lock held.
CryptObject* Find(uintptr_t handle, CryptKind kind) {
  // The handle is compared with the addresses in the list and not dereferenced, so a stale or
  // made-up value, or a handle of another kind, gives null.
  for (const auto& o : crypt.objects) {
    if (reinterpret_cast<uintptr_t>(o.get()) == handle && o->kind == kind) return o.get();
  }
  return nullptr;
}

// Lock held. The list holds pointers, so an object keeps its address, and its handle stays good,
// when the vector grows or loses other entries.
uintptr_t Make(CryptKind kind) {
  // make_unique value-initialises the object, so value_set starts false and exponent 0.
  crypt.objects.push_back(std::make_unique<CryptObject>());
  crypt.objects.back()->kind = kind;
  return reinterpret_cast<uintptr_t>(crypt.objects.back().get());
}

// Lock held. The kind must match too: a hash handle given to CryptDestroyKey finds nothing and the
// hash stays.
bool Destroy(uintptr_t handle, CryptKind kind) {
  for (size_t i = 0; i < crypt.objects.size(); ++i) {
    CryptObject* o = crypt.objects[i].get();
    if (reinterpret_cast<uintptr_t>(o) != handle || o->kind != kind) continue;
    crypt.objects.erase(crypt.objects.begin() + static_cast<long>(i));
    return true;
  }
  return false;
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// ---- Numbers: little-endian limbs, all of one length ------------------------------------
typedef std::vector<uint32_t> Number;

// Bytes 01 02 03 04 05 become limbs 0x04030201 and 0x00000005, with zeros above. The caller must
// ask for enough limbs to hold n bytes.
Number FromLittleEndian(const BYTE* bytes, size_t n, size_t limbs) {
  Number x(limbs, 0);
  for (size_t i = 0; i < n; ++i) x[i / 4] |= static_cast<uint32_t>(bytes[i]) << (8 * (i % 4));
  return x;
}

int Compare(const Number& a, const Number& b) {
  // The highest limb that differs decides; both numbers must have the same length.
  for (size_t i = a.size(); i-- > 0;) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

// a -= b (a >= b).
void Subtract(Number& a, const Number& b) {
  uint64_t borrow = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    // A negative difference wraps in 64 bits: 0 - 1 leaves 0xFFFFFFFF in the limb and sets bit 32,
    // which is the borrow for the next one.
    uint64_t d = static_cast<uint64_t>(a[i]) - b[i] - borrow;
    a[i] = static_cast<uint32_t>(d);
    borrow = (d >> 32) & 1;
  }
}

// a = (a + b) mod n, for a, b < n; one limb more than n holds the sum's carry.
void AddMod(Number& a, const Number& b, const Number& n) {
  // The operands may be the same number, as when MulMod doubles r, because each limb is read
  // before it is written.
  uint64_t carry = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    uint64_t s = static_cast<uint64_t>(a[i]) + b[i] + carry;
    a[i] = static_cast<uint32_t>(s);
    carry = s >> 32;
  }
  // The sum is below 2n, so one subtraction is enough: for n = 7, 5 + 6 = 11 becomes 4.
  if (Compare(a, n) >= 0) Subtract(a, n);
}

// a * b mod n, for a, b < n (limbs of n's length plus one, the top one 0).
Number MulMod(const Number& a, const Number& b, const Number& n) {
  Number r(n.size(), 0);
  // From the top bit down, r is doubled and b added where a has a one. For 5 * 3 mod 7, r goes 3,
  // then 6, then 12 - 7 = 5 and 5 + 3 - 7 = 1.
  for (size_t bit = a.size() * 32; bit-- > 0;) {
    AddMod(r, r, n);
    if ((a[bit / 32] >> (bit % 32)) & 1) AddMod(r, b, n);
  }
  return r;
}

// Squares for each of the 32 exponent bits and multiplies where a bit is one; leading zeros just
// square 1. For 65537 the base comes in at bits 16 and 0. The base must be below n, as MulMod
// requires.
Number PowMod(const Number& base, uint32_t exponent, const Number& n) {
  Number r(n.size(), 0);
  r[0] = 1;
  // Matters for n = 1 only, where 1 itself has to be reduced to 0.
  if (Compare(r, n) >= 0) Subtract(r, n);
  for (int bit = 31; bit >= 0; --bit) {
    r = MulMod(r, r, n);
    if ((exponent >> bit) & 1) r = MulMod(r, base, n);
  }
  return r;
}

// m's k bytes, most significant first.
std::vector<BYTE> BigEndian(const Number& m, size_t k) {
  std::vector<BYTE> out(k);
  // 0x00010203 with k = 3 gives 01 02 03; bytes of m above k are left out.
  for (size_t i = 0; i < k; ++i) out[k - 1 - i] = static_cast<BYTE>(m[i / 4] >> (8 * (i % 4)));
  return out;
}

}  // namespace

// Frees the objects whatever handles the program still holds; those handles are then no longer
// found.
void CryptReset() {
  LayerLock();
  crypt.objects.clear();
  LayerUnlock();
}

int WinceCryptOpenObjects() {
  LayerLock();
  int n = static_cast<int>(crypt.objects.size());
  LayerUnlock();
  return n;
}

BOOL CryptAcquireContextW(HCRYPTPROV* provider, LPCWSTR container, LPCWSTR provider_name, DWORD provider_type,
                          DWORD flags) {
  if (CallFails("CryptAcquireContextW", {Arg(container), Arg(provider_name), provider_type, flags})) return FALSE;
  if (provider == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (provider_type != PROV_RSA_FULL) return Fail(NTE_PROV_TYPE_NOT_DEF);
  // A null name takes the provider by its type alone.
  if (provider_name != nullptr && wcscmp(provider_name, u"Microsoft Base Cryptographic Provider v1.0") != 0 &&
      wcscmp(provider_name, u"Microsoft Enhanced Cryptographic Provider v1.0") != 0) {
    return Fail(NTE_BAD_PROVIDER);
  }
  // Only contexts without stored keys are offered, so a named container or any other flags count
  // as a missing key set.
  if (flags != CRYPT_VERIFYCONTEXT || container != nullptr) return Fail(NTE_BAD_KEYSET);
  LayerLock();
  *provider = Make(CryptKind::Provider);
  LayerUnlock();
  return TRUE;
}

// Hashes and keys created through the provider stay in the list until they are destroyed
// themselves.
BOOL CryptReleaseContext(HCRYPTPROV provider, DWORD flags) {
  if (CallFails("CryptReleaseContext", {static_cast<uint32_t>(provider), flags})) return FALSE;
  if (flags != 0) return Fail(NTE_BAD_FLAGS);
  LayerLock();
  bool done = Destroy(provider, CryptKind::Provider);
  LayerUnlock();
  return done ? TRUE : Fail(NTE_BAD_UID);
}

BOOL CryptGenRandom(HCRYPTPROV provider, DWORD length, BYTE* buffer) {
  if (CallFails("CryptGenRandom", {static_cast<uint32_t>(provider), length})) return FALSE;
  LayerLock();
  bool known = Find(provider, CryptKind::Provider) != nullptr;
  LayerUnlock();
  if (!known) return Fail(NTE_BAD_UID);
  if (buffer == nullptr && length != 0) return Fail(ERROR_INVALID_PARAMETER);
  for (DWORD done = 0; done < length;) {
    // getrandom may deliver fewer bytes than asked for, so the loop goes on from done. After a
    // failure the front of the buffer may already be filled.
    ssize_t n = getrandom(buffer + done, length - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail(NTE_BAD_DATA);
    done += static_cast<DWORD>(n);
  }
  return TRUE;
}

BOOL CryptCreateHash(HCRYPTPROV provider, ALG_ID algorithm, HCRYPTKEY key, DWORD flags, HCRYPTHASH* hash) {
  if (CallFails("CryptCreateHash", {static_cast<uint32_t>(provider), algorithm, static_cast<uint32_t>(key), flags})) {
    return FALSE;
  }
  if (hash == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (algorithm != CALG_SHA1) return Fail(NTE_BAD_ALGID);
  if (key != 0) return Fail(NTE_BAD_KEY);
  if (flags != 0) return Fail(NTE_BAD_FLAGS);
  LayerLock();
  bool known = Find(provider, CryptKind::Provider) != nullptr;
  // The handle is written only on success; with an unknown provider the caller's variable keeps
  // its value.
  if (known) *hash = Make(CryptKind::Hash);
  LayerUnlock();
  return known ? TRUE : Fail(NTE_BAD_UID);
}

BOOL CryptSetHashParam(HCRYPTHASH hash, DWORD param, const BYTE* data, DWORD flags) {
  if (CallFails("CryptSetHashParam", {static_cast<uint32_t>(hash), param, flags})) return FALSE;
  if (flags != 0) return Fail(NTE_BAD_FLAGS);
  if (param != HP_HASHVAL) return Fail(NTE_BAD_TYPE);
  if (data == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  LayerLock();
  CryptObject* h = Find(hash, CryptKind::Hash);
  if (h != nullptr) {
    // The caller computes the SHA-1 itself. No length is passed, so data must point to at least 20
    // bytes; setting the value again replaces it.
    memcpy(h->value, data, kSha1Bytes);
    h->value_set = true;
  }
  LayerUnlock();
  return h != nullptr ? TRUE : Fail(NTE_BAD_HASH);
}

BOOL CryptDestroyHash(HCRYPTHASH hash) {
  if (CallFails("CryptDestroyHash", {static_cast<uint32_t>(hash)})) return FALSE;
  LayerLock();
  bool done = Destroy(hash, CryptKind::Hash);
  LayerUnlock();
  return done ? TRUE : Fail(NTE_BAD_HASH);
}

BOOL CryptImportKey(HCRYPTPROV provider, const BYTE* data, DWORD length, HCRYPTKEY public_key, DWORD flags,
                    HCRYPTKEY* key) {
  if (CallFails("CryptImportKey", {static_cast<uint32_t>(provider), length, static_cast<uint32_t>(public_key), flags})) {
    return FALSE;
  }
  if (data == nullptr || key == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (flags != 0) return Fail(NTE_BAD_FLAGS);
  // Both fixed parts must fit before they are copied, and the subtraction in the later length
  // check cannot wrap because of this.
  if (length < sizeof(BLOBHEADER) + sizeof(RSAPUBKEY)) return Fail(NTE_BAD_DATA);
  BLOBHEADER header;
  RSAPUBKEY rsa;
  // Copied into locals because data may have any alignment.
  memcpy(&header, data, sizeof header);
  memcpy(&rsa, data + sizeof header, sizeof rsa);
  if (header.bType != PUBLICKEYBLOB) return Fail(NTE_BAD_TYPE);
  if (header.bVersion != CUR_BLOB_VERSION) return Fail(NTE_BAD_VER);
  if (header.aiKeyAlg != CALG_RSA_SIGN && header.aiKeyAlg != CALG_RSA_KEYX) return Fail(NTE_BAD_ALGID);
  if (rsa.magic != RSA1_MAGIC || rsa.bitlen == 0 || rsa.bitlen % 8 != 0 || rsa.bitlen > 16384) {
    return Fail(NTE_BAD_DATA);
  }
  // The modulus follows the two structures with its lowest byte first; a bitlen of 2048 means 256
  // bytes. Bytes after it are ignored.
  DWORD bytes = rsa.bitlen / 8;
  if (length - sizeof header - sizeof rsa < bytes) return Fail(NTE_BAD_LEN);
  const BYTE* modulus = data + sizeof header + sizeof rsa;
  // An even or zero modulus is no RSA key.
  if ((modulus[0] & 1) == 0 || rsa.pubexp == 0) return Fail(NTE_BAD_DATA);
  LayerLock();
  bool known = Find(provider, CryptKind::Provider) != nullptr;
  if (known) {
    *key = Make(CryptKind::Key);
    // Not null: the key was made just above and the lock is still held.
    CryptObject* k = Find(*key, CryptKind::Key);
    k->modulus.assign(modulus, modulus + bytes);
    k->exponent = rsa.pubexp;
  }
  LayerUnlock();
  return known ? TRUE : Fail(NTE_BAD_UID);
}

BOOL CryptDestroyKey(HCRYPTKEY key) {
  if (CallFails("CryptDestroyKey", {static_cast<uint32_t>(key)})) return FALSE;
  LayerLock();
  bool done = Destroy(key, CryptKind::Key);
  LayerUnlock();
  return done ? TRUE : Fail(NTE_BAD_KEY);
}

BOOL CryptVerifySignatureW(HCRYPTHASH hash, const BYTE* signature, DWORD length, HCRYPTKEY key,
                           LPCWSTR description, DWORD flags) {
  if (CallFails("CryptVerifySignatureW", {static_cast<uint32_t>(hash), length, static_cast<uint32_t>(key), flags})) {
    return FALSE;
  }
  if (signature == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (flags != 0) return Fail(NTE_BAD_FLAGS);
  (void)description;
  // Value, modulus and exponent are copied so that the slow arithmetic runs without the lock.
  // After the unlock another thread may destroy the objects, so h and k are then only tested for
  // null.
  LayerLock();
  CryptObject* h = Find(hash, CryptKind::Hash);
  CryptObject* k = Find(key, CryptKind::Key);
  BYTE value[kSha1Bytes];
  bool value_set = h != nullptr && h->value_set;
  if (value_set) memcpy(value, h->value, sizeof value);
  std::vector<BYTE> modulus = k != nullptr ? k->modulus : std::vector<BYTE>();
  DWORD exponent = k != nullptr ? k->exponent : 0;
  LayerUnlock();
  if (h == nullptr) return Fail(NTE_BAD_HASH);
  if (k == nullptr) return Fail(NTE_BAD_KEY);
  if (!value_set) return Fail(NTE_BAD_HASH_STATE);
  size_t bytes = modulus.size();
  // The block needs 00 01, eight bytes of FF at least, 00, the DigestInfo and the hash.
  if (length != bytes || bytes < 11 + sizeof kSha1DigestInfo + kSha1Bytes) return Fail(NTE_BAD_SIGNATURE);
  // Rounded up to whole limbs, plus the spare one AddMod needs: 256 bytes take 65.
  size_t limbs = (bytes + 3) / 4 + 1;
  Number n = FromLittleEndian(modulus.data(), bytes, limbs);
  Number s = FromLittleEndian(signature, length, limbs);
  // A signature must be below the modulus, and MulMod relies on it.
  if (Compare(s, n) >= 0) return Fail(NTE_BAD_SIGNATURE);
  std::vector<BYTE> block = BigEndian(PowMod(s, exponent, n), bytes);
  // The whole block is built and compared instead of parsing the decoded one, so each padding byte
  // counts. For 256 bytes the tail is 35: 00 at 220, FF from 2 to 219, the DigestInfo at 221 and
  // the hash at 236.
  std::vector<BYTE> expected(bytes, 0xFF);
  expected[0] = 0x00;
  expected[1] = 0x01;
  size_t tail = sizeof kSha1DigestInfo + kSha1Bytes;
  expected[bytes - tail - 1] = 0x00;
  memcpy(&expected[bytes - tail], kSha1DigestInfo, sizeof kSha1DigestInfo);
  memcpy(&expected[bytes - kSha1Bytes], value, kSha1Bytes);
  if (block != expected) return Fail(NTE_BAD_SIGNATURE);
  return TRUE;
}

}  // namespace wce
