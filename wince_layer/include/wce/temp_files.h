// The temporary folder and file attributes. Included from the end of wince_api.h.
#pragma once

namespace wce {

// "\Temp\" (the device keeps that folder): its length without the terminator, or, when n
// units cannot hold it, the units it needs with the terminator (nothing written).
DWORD GetTempPathW(DWORD n, LPWSTR path);
// FILE_ATTRIBUTE_READONLY is the one attribute a file keeps here; FILE_ATTRIBUTE_NORMAL (or
// any set without it) makes the file writable again. Folders are refused.
BOOL SetFileAttributesW(LPCWSTR name, DWORD attributes);

}  // namespace wce
