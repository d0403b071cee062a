// The program's resources: found by type and name (or number) in the module, loaded and
// locked as read-only bytes.
#pragma once

namespace wce {

struct HRSRC__; typedef HRSRC__* HRSRC;
typedef HANDLE HGLOBAL;
// A resource number as a name: the number in the low word of a pointer, nothing above it.
inline LPCWSTR MAKEINTRESOURCEW(WORD number) {
  return reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(number));
}
inline LPCWSTR const RT_DIALOG = MAKEINTRESOURCEW(5);
enum : DWORD { ERROR_RESOURCE_DATA_NOT_FOUND = 1812, ERROR_RESOURCE_TYPE_NOT_FOUND = 1813,
               ERROR_RESOURCE_NAME_NOT_FOUND = 1814 };
// Names and types are numbers (MAKEINTRESOURCEW) or texts (case folds); a null module is
// the executable. The language-neutral entry is the one found.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
// The resource's first byte; it stays valid while the module is loaded.
LPVOID LockResource(HGLOBAL loaded);
DWORD SizeofResource(HMODULE module, HRSRC resource);

}  // namespace wce
