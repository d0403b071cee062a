// The keyboard focus, which follows activation (WM_KILLFOCUS to the window losing it, then
// WM_SETFOCUS to the one gaining it, each with the other in wParam), and window redrawing.
#pragma once

namespace wce {

// The previous focus window; the window's top-level window becomes active when it was not.
HWND SetFocus(HWND window);
HWND GetFocus();

enum : UINT {
  RDW_INVALIDATE = 0x0001, RDW_INTERNALPAINT = 0x0002, RDW_ERASE = 0x0004,
  RDW_VALIDATE = 0x0008, RDW_NOINTERNALPAINT = 0x0010, RDW_NOERASE = 0x0020,
  RDW_NOCHILDREN = 0x0040, RDW_ALLCHILDREN = 0x0080, RDW_UPDATENOW = 0x0100,
  RDW_ERASENOW = 0x0200, RDW_FRAME = 0x0400, RDW_NOFRAME = 0x0800,
};
struct HRGN__; typedef HRGN__* HRGN;
// RDW_INVALIDATE adds rect (null: the client area) to the update region, RDW_VALIDATE takes it
// off, RDW_INTERNALPAINT asks for one WM_PAINT even with nothing invalid, RDW_ALLCHILDREN does
// the same to every descendant. With RDW_UPDATENOW each of them on the calling thread with
// something to paint gets WM_PAINT before the call returns. A null window is the whole screen
// (the shell repaints it; nothing to send here).
BOOL RedrawWindow(HWND window, const RECT* rect, HRGN region, UINT flags);

}  // namespace wce
