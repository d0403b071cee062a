// The executable's resources. No resource compiler exists here: the program's start hands the
// layer the table of what would have been linked into its image.
#pragma once

namespace wce {

struct WinceResource {
  LPCWSTR type;  // MAKEINTRESOURCEW(n) or a name
  LPCWSTR name;
  WORD language; // 0: language neutral
  const void* bytes;
  DWORD size;
};
// The executable's table from now until the reset (the bytes are not copied; number names
// and types are kept as numbers, text ones copied).
void WinceResourcesRegister(const WinceResource* table, int count);

}  // namespace wce
