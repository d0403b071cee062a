// Dynamic-link libraries: LoadLibraryW finds a module by its path, or by its name in the
// executable's folder and then in "\Windows" (".dll" added to a name without extension);
// each load counts, and FreeLibrary unloads at the last.
#pragma once

namespace wce {

typedef intptr_t (*FARPROC)();
enum : DWORD { ERROR_MOD_NOT_FOUND = 126, ERROR_PROC_NOT_FOUND = 127, ERROR_NOACCESS = 998 };
HMODULE LoadLibraryW(LPCWSTR name);
// Names are matched exactly; an ordinal (a "name" below 0x10000) finds nothing here.
FARPROC GetProcAddressW(HMODULE module, LPCWSTR name);
BOOL FreeLibrary(HMODULE module);

}  // namespace wce
