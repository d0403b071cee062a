// The input panel's full state: its flags, where it sits and what of the screen it leaves.
#pragma once

namespace wce {

struct SIPINFO {
  DWORD cbSize;            // sizeof(SIPINFO), or the call is refused
  DWORD fdwFlags;          // SIPF_ON, SIPF_DOCKED, SIPF_LOCKED
  RECT rcVisibleDesktop;   // the screen below the task bar and above the panel (or menu bar)
  RECT rcSipRect;          // the panel, in screen coordinates
  DWORD dwImDataSize;
  void* pvImData;
};
static_assert(sizeof(SIPINFO) == 48, "the shell's input panel record is 48 bytes");
BOOL SipGetInfo(SIPINFO* info);
// Takes the flags (showing or hiding the panel) and a non-empty panel rectangle; the visible
// desktop follows from them.
BOOL SipSetInfo(SIPINFO* info);

}  // namespace wce
