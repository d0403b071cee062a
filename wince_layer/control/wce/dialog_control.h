// The user in front of the device's dialogs, and what the screen shows of them.
//
// The user's steps are queued (before a dialog opens or while it is open) and run in order by
// the modal loop of the innermost open dialog, one each time the loop finds no message to
// dispatch; what a step causes is dispatched before the next step runs. A modal loop that has
// neither a message nor a step left, while no thread of the layer runs that could send one,
// ends the process with a message (the script ended before the dialog did).
#pragma once

namespace wce {

// Types the text: one WM_CHAR per unit to the focus window (0x08 removes a character).
void WinceUserType(LPCWSTR text);
// Taps the button with that id in the open dialog (BM_CLICK).
void WinceUserPress(int id);
// Another program comes to the front (a visible window of its own, made at the first use).
void WinceUserDeactivate();
// That window (null: the open dialog) comes to the front, as the task switcher does.
void WinceUserActivate(HWND window);
// The screen takes that size (a rotation) and the open dialog is told its size (WM_SIZE).
void WinceUserResize(int width, int height);
// WM_SETTINGCHANGE with wparam to every top-level window.
void WinceUserSettingChange(WPARAM wparam);
// Runs look(dialog, context) on the dialog's thread: what the user sees at that moment.
typedef void (*WinceUserLookFn)(HWND dialog, void* context);
void WinceUserLook(WinceUserLookFn look, void* context);
int WinceUserStepsLeft();
// Nobody is there to answer: a dialog opened while no step was ever queued is cancelled at
// once (WM_COMMAND IDCANCEL, as its Cancel button gives), and the debug output says so.
void WinceUserAbsent();

// The innermost dialog whose modal loop runs, null when none.
HWND WinceOpenDialog();
// What the screen shows of a dialog: its frame, caption, buttons (in template order) and
// first edit control.
struct WinceDialogView {
  BOOL exists, visible;
  RECT rect;
  WCHAR caption[256];
  int buttons;
  WCHAR button_text[4][32];
  WCHAR password;     // the edit control's password character, 0 for none
  WCHAR text[1024];   // the edit control's text
  WCHAR shown[1024];  // the text as the edit control shows it
  BOOL edit_focused;  // the edit control has the keyboard focus
};
WinceDialogView WinceDialogSee(HWND dialog);

}  // namespace wce
