// The dialog manager: modal dialogs from an in-memory template (DLGTEMPLATE followed by its
// items), their edit and button controls, the text of windows, and placement in dialog units.
#pragma once

namespace wce {

typedef intptr_t INT_PTR;
typedef INT_PTR (*DLGPROC)(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

#pragma pack(push, 2)
// A template's head; the menu, class and caption follow as WORD-aligned strings (0x0000 none,
// 0xFFFF and a number, or a text), then with DS_SETFONT the point size and the face name,
// then cdit items, each DWORD-aligned from the template's start.
struct DLGTEMPLATE {
  DWORD style;
  DWORD dwExtendedStyle;
  WORD cdit;
  short x, y, cx, cy;
};
// An item's head; its class (0xFFFF and 0x0080 button, 0x0081 edit, 0x0082 static, or a
// name), its text (a string or 0xFFFF and a number) and a WORD count of creation bytes follow.
struct DLGITEMTEMPLATE {
  DWORD style;
  DWORD dwExtendedStyle;
  short x, y, cx, cy;
  WORD id;
};
#pragma pack(pop)
static_assert(sizeof(DLGTEMPLATE) == 18 && sizeof(DLGITEMTEMPLATE) == 18);
typedef const DLGTEMPLATE* LPCDLGTEMPLATEW;

enum : DWORD {
  DS_SETFONT = 0x40, DS_MODALFRAME = 0x80, DS_SETFOREGROUND = 0x200, DS_CENTER = 0x800,
  WS_POPUP = 0x80000000u, WS_BORDER = 0x00800000, WS_CAPTION = 0x00C00000,
  WS_SYSMENU = 0x00080000, WS_TABSTOP = 0x00010000, WS_GROUP = 0x00020000,
  ES_PASSWORD = 0x0020, ES_AUTOHSCROLL = 0x0080,
  BS_PUSHBUTTON = 0x0000, BS_DEFPUSHBUTTON = 0x0001,
};
enum : int { IDOK = 1, IDCANCEL = 2 };
enum : UINT {
  WM_SETTEXT = 0x000C, WM_GETTEXT = 0x000D, WM_GETTEXTLENGTH = 0x000E,
  WM_INITDIALOG = 0x0110, WM_COMMAND = 0x0111,
  EM_LIMITTEXT = 0x00C5, EM_SETPASSWORDCHAR = 0x00CC, EM_GETPASSWORDCHAR = 0x00D2,
  BM_CLICK = 0x00F5, BN_CLICKED = 0,
};

// Creates the dialog from the template (hidden), sends WM_INITDIALOG with init_param (a TRUE
// answer puts the focus on the first WS_TABSTOP control), shows it and runs the modal loop:
// every message of the thread is dispatched, the dialog's and other windows' alike, until
// EndDialog; then the dialog goes. The EndDialog result, or -1 when it could not be made.
INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialog_template,
                                HWND parent, DLGPROC procedure, LPARAM init_param);
// The same with the template found as a dialog resource of the module.
INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR template_name, HWND parent,
                        DLGPROC procedure, LPARAM init_param);
// The modal loop ends with result once the current message has been handled.
BOOL EndDialog(HWND dialog, INT_PTR result);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND control);
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wparam, LPARAM lparam);
BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
// At most n - 1 units and the terminator; the units copied.
UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int n);
// Dialog units to pixels by the dialog's font (left and right by x, top and bottom by y).
BOOL MapDialogRect(HWND dialog, RECT* rect);

// A window's text through WM_SETTEXT / WM_GETTEXT (the caption of a top-level window).
BOOL SetWindowTextW(HWND window, LPCWSTR text);
// At most n - 1 units and the terminator; the units copied.
int GetWindowTextW(HWND window, LPWSTR text, int n);
int GetWindowTextLengthW(HWND window);

}  // namespace wce
