// The registry: keys under the four roots (names fold case), DWORD and string values, and
// the shell's value functions over an open key.
#pragma once

namespace wce {

struct HKEY__; typedef HKEY__* HKEY;
inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(uintptr_t{0x80000000u});
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(uintptr_t{0x80000001u});
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(uintptr_t{0x80000002u});
inline HKEY const HKEY_USERS = reinterpret_cast<HKEY>(uintptr_t{0x80000003u});
typedef DWORD REGSAM;
enum : DWORD { REG_NONE = 0, REG_SZ = 1, REG_BINARY = 3, REG_DWORD = 4,
  ERROR_INVALID_DATA = 13, ERROR_MORE_DATA = 234 };

// Windows CE takes no options and no access mask (both 0). ERROR_FILE_NOT_FOUND for a key
// that does not exist; a null or empty subkey opens the key itself again.
LONG RegOpenKeyExW(HKEY key, LPCWSTR subkey, DWORD options, REGSAM access, HKEY* result);
LONG RegCloseKey(HKEY key);
// Writes the key's root to the store.
LONG RegFlushKey(HKEY key);
// cb_data in: the buffer's bytes, out: the value's; ERROR_MORE_DATA when it does not fit.
LONG RegQueryValueExW(HKEY key, LPCWSTR name, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* cb_data);
LONG RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD cb_data);
// Removes the named value of an open key; ERROR_FILE_NOT_FOUND when it has none.
LONG RegDeleteValueW(HKEY key, LPCWSTR name);

// The shell's value functions: subkey (null: the key itself) under key. S_OK, else a failure
// HRESULT (HRESULT_FROM_WIN32 of the registry's error).
constexpr HRESULT HRESULT_FROM_WIN32(DWORD error) {
  return error == 0 ? S_OK : static_cast<HRESULT>(0x80070000u | (error & 0xFFFF));
}
HRESULT RegistryGetDWORD(HKEY key, LPCWSTR subkey, LPCWSTR name, DWORD* data);
// The string within cch units, terminated; a longer one fails (ERROR_MORE_DATA) leaving "".
HRESULT RegistryGetString(HKEY key, LPCWSTR subkey, LPCWSTR name, LPWSTR data, UINT cch);
HRESULT RegistrySetDWORD(HKEY key, LPCWSTR subkey, LPCWSTR name, DWORD data);
HRESULT RegistrySetString(HKEY key, LPCWSTR subkey, LPCWSTR name, LPCWSTR data);

}  // namespace wce
