// The device's registry as a test preloads and reads it back (a reset empties it).
#pragma once

namespace wce {

// Each makes the key (and the keys above it) when missing.
void WinceRegistryAddKey(HKEY root, LPCWSTR subkey);
void WinceRegistrySetDword(HKEY root, LPCWSTR subkey, LPCWSTR name, DWORD value);
void WinceRegistrySetString(HKEY root, LPCWSTR subkey, LPCWSTR name, LPCWSTR text);
// false when the value is missing or of another type.
bool WinceRegistryGetDword(HKEY root, LPCWSTR subkey, LPCWSTR name, DWORD* value);
// The text cut to capacity - 1 units.
bool WinceRegistryGetString(HKEY root, LPCWSTR subkey, LPCWSTR name, WCHAR* text, size_t capacity);
// RegFlushKey calls that reached the root, and the keys open now.
int WinceRegistryFlushes(HKEY root);
int WinceRegistryOpenKeys();

}  // namespace wce
