// CryptoAPI's base provider: random bytes, SHA-1 hash objects whose value is set, RSA public
// keys imported from a PUBLICKEYBLOB, and PKCS #1 v1.5 signature verification. Numbers in
// blobs and signatures are little-endian, as CryptoAPI keeps them.
#pragma once

namespace wce {

typedef uintptr_t HCRYPTPROV;
typedef uintptr_t HCRYPTHASH;
typedef uintptr_t HCRYPTKEY;
typedef unsigned int ALG_ID;
enum : DWORD {
  PROV_RSA_FULL = 1,
  CRYPT_VERIFYCONTEXT = 0xF0000000u,
  HP_ALGID = 1, HP_HASHVAL = 2, HP_HASHSIZE = 4,
  PUBLICKEYBLOB = 6, CUR_BLOB_VERSION = 2,
  RSA1_MAGIC = 0x31415352,  // "RSA1"
};
enum : ALG_ID { CALG_SHA1 = 0x8004, CALG_RSA_SIGN = 0x2400, CALG_RSA_KEYX = 0xA400 };
// GetLastError values of a refused call.
enum : DWORD {
  NTE_BAD_UID = 0x80090001u, NTE_BAD_HASH = 0x80090002u, NTE_BAD_KEY = 0x80090003u,
  NTE_BAD_LEN = 0x80090004u, NTE_BAD_DATA = 0x80090005u, NTE_BAD_SIGNATURE = 0x80090006u,
  NTE_BAD_VER = 0x80090007u, NTE_BAD_ALGID = 0x80090008u, NTE_BAD_FLAGS = 0x80090009u,
  NTE_BAD_TYPE = 0x8009000Au, NTE_BAD_HASH_STATE = 0x8009000Cu, NTE_BAD_KEYSET = 0x80090016u,
  NTE_PROV_TYPE_NOT_DEF = 0x80090017u, NTE_BAD_PROVIDER = 0x80090018u,
};
struct BLOBHEADER {
  BYTE bType;
  BYTE bVersion;
  WORD reserved;
  ALG_ID aiKeyAlg;
};
struct RSAPUBKEY {
  DWORD magic;
  DWORD bitlen;
  DWORD pubexp;
};
static_assert(sizeof(BLOBHEADER) == 8 && sizeof(RSAPUBKEY) == 12);

// Only the verify context without a key container exists on this device.
BOOL CryptAcquireContextW(HCRYPTPROV* provider, LPCWSTR container, LPCWSTR provider_name,
                          DWORD provider_type, DWORD flags);
BOOL CryptReleaseContext(HCRYPTPROV provider, DWORD flags);
BOOL CryptGenRandom(HCRYPTPROV provider, DWORD length, BYTE* buffer);
BOOL CryptCreateHash(HCRYPTPROV provider, ALG_ID algorithm, HCRYPTKEY key, DWORD flags,
                     HCRYPTHASH* hash);
// HP_HASHVAL takes the hash's whole value (20 bytes for SHA-1).
BOOL CryptSetHashParam(HCRYPTHASH hash, DWORD param, const BYTE* data, DWORD flags);
BOOL CryptDestroyHash(HCRYPTHASH hash);
// A PUBLICKEYBLOB: BLOBHEADER, RSAPUBKEY, then the modulus of bitlen / 8 bytes.
BOOL CryptImportKey(HCRYPTPROV provider, const BYTE* data, DWORD length, HCRYPTKEY public_key,
                    DWORD flags, HCRYPTKEY* key);
BOOL CryptDestroyKey(HCRYPTKEY key);
// TRUE when signature ^ exponent mod modulus is the PKCS #1 v1.5 block of the hash's value
// with its algorithm's DigestInfo; FALSE with NTE_BAD_SIGNATURE when it is not.
BOOL CryptVerifySignatureW(HCRYPTHASH hash, const BYTE* signature, DWORD length, HCRYPTKEY key,
                           LPCWSTR description, DWORD flags);

}  // namespace wce
