// GUIDs, which several facilities name things by (COM classes and interfaces, input methods, networks, providers).
#pragma once

namespace wce {

struct GUID {
  DWORD Data1;
  WORD Data2, Data3;
  BYTE Data4[8];
};
typedef GUID CLSID;
static_assert(sizeof(GUID) == 16);
inline bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}

}  // namespace wce
