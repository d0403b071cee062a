// The text-input extension over the system's dialog manager and input panel.
#include "extensions/wince_text_input.h"

#include "program/wince_entry.h"
#include "window/wince_activity.h"
#include "host/host_upcalls.h"
#include "display/wince_display.h"
#include "input/wince_keyboard.h"
#include "program/wince_resources.h"
#include "program/wince_text.h"

namespace {

enum : uint32_t { kSquareTop = 70, kMargin = 5 };
enum : int32_t { kEditId = kTextInputEditId };

// The application is handed a pointer to this one buffer, so an answer lasts only until the next
// call, which wipes it first.
char result[kTextInputResultBytes];

static_assert(sizeof(void*) == sizeof(wce::LONG), "the dialog's data travels in its user data word");

// Writes that the compiler may not drop, for text the user typed in secret.
void Wipe(void* p, uint32_t bytes) {
  volatile uint8_t* b = static_cast<volatile uint8_t*>(p);
  for (uint32_t i = 0; i < bytes; ++i) b[i] = 0;
}

// Null until WM_INITDIALOG has stored the pointer; the dialog procedure leaves messages that come
// earlier unhandled.
TextInputDialog* DataOf(wce::HWND dialog) {
  return reinterpret_cast<TextInputDialog*>(static_cast<uintptr_t>(wce::GetWindowLongW(dialog, wce::GWL_USERDATA)));
}

wce::HWND MainWindow() { return WinceEntryStateGet()->mainWindow; }

// Centred; with the panel up in the visible desktop (its top, or as low as fits); otherwise
// by the screen's shape.
void DialogPlace(TextInputDialog* d) {
  // On a 240 x 320 screen a 200 x 100 dialog gets x = 20 and, without the panel, y = (160 - 100) /
  // 2 = 30, the middle of the upper half. With the panel up and 26 to 214 visible, y is 26. At
  // height 200 it would end at 226, so y becomes 14 and is raised to 26 again.
  int32_t w = wce::GetSystemMetrics(wce::SM_CXSCREEN), h = wce::GetSystemMetrics(wce::SM_CYSCREEN);
  wce::SIPINFO panel = {};
  panel.cbSize = sizeof(panel);
  bool panelShown = wce::SipGetInfo(&panel) && (panel.fdwFlags & wce::SIPF_ON) != 0;
  wce::RECT r;
  // These values stand only when the dialog's rectangle cannot be read.
  int32_t x = kMargin, y = w > h ? kMargin : kSquareTop;
  if (wce::GetWindowRect(d->dialog, &r)) {
    int32_t width = r.right - r.left, height = r.bottom - r.top;
    x = (w - width) / 2;
    if (panelShown) {
      const wce::RECT& visible = panel.rcVisibleDesktop;
      y = visible.top;
      if (y + height > visible.bottom) {
        y = visible.bottom - height;
        if (y < visible.top) y = visible.top;
      }
    } else if (h > w) {
      y = (h / 2 - height) / 2;
    } else {
      y = w == h ? kSquareTop : kMargin;
    }
  }
  wce::SetWindowPos(d->dialog, wce::HWND_NOTOPMOST, x, y, 0, 0, wce::SWP_NOSIZE);
}

void InputSwitchOn(TextInputDialog* d) {
  WinceActivityState* host = WinceActivityStateGet();
  // Activation, focus and size messages can all lead here; inputOn lets just the first of them do
  // the work until the input is put away.
  if (!d || !host->hostDialogWindow || d->inputOn) return;
  if (!host->hostDialogShown) {
    // The foreground change brings the dialog back and marks it shown.
    wce::ShowWindow(MainWindow(), wce::SW_SHOW);
    return;
  }
  // The mark is used up here, so a later switch-on goes through the main window first unless the
  // dialog has been marked shown again.
  host->hostDialogShown = 0;
  d->inputOn = 1;
  // Kept so that the dialog procedure can tell a changed screen width from other size messages.
  d->screenWidth = wce::GetSystemMetrics(wce::SM_CXSCREEN);
  wce::HIMC context = wce::ImmGetContext(MainWindow());
  if (context) {
    wce::ImmSetOpenStatus(context, wce::TRUE);
    wce::ImmReleaseContext(MainWindow(), context);
  }
  // The panel's state must be taken before the panel is raised, or InputPutAway would have only
  // the raised state to go back to. The placement comes last because it depends on the raised
  // panel.
  d->savedPanel = wce::SIPINFO{};
  d->savedPanel.cbSize = sizeof(d->savedPanel);
  d->panelSaved = wce::SipGetInfo(&d->savedPanel) ? 1 : 0;
  wce::SipShowIM(wce::SIPF_ON);
  DialogPlace(d);
}

void InputPutAway(TextInputDialog* d) {
  // DialogFinish clears hostDialogWindow before it ends the dialog, so the deactivation that
  // follows stops here and does not minimise an ending dialog.
  if (!d || !WinceActivityStateGet()->hostDialogWindow || !d->inputOn) return;
  // Cleared before the window is minimised: messages sent from inside that call then find the
  // input already off and do not start this again.
  d->inputOn = 0;
  wce::ShowWindow(d->dialog, wce::SW_MINIMIZE);
  bool restored = false;
  if (d->panelSaved) {
    wce::SIPINFO now = {};
    now.cbSize = sizeof(now);
    // The saved state is put back only when the flags differ from it. If they match, nothing was
    // saved or the call fails, the panel is switched off below.
    if (wce::SipGetInfo(&now) && now.fdwFlags != d->savedPanel.fdwFlags) restored = wce::SipSetInfo(&d->savedPanel);
  }
  if (!restored) wce::SipShowIM(wce::SIPF_OFF);
}

// After OK or Cancel: the panel goes, the main window's input context is left as key input
// wants it, and the main window comes back in front.
void DialogFinish(TextInputDialog* d, int id) {
  // The text is read while the edit control still exists, after Cancel too; the caller decides by
  // the id whether to use it. The capacity counts the terminator, so longer text is cut.
  wce::GetWindowTextW(d->edit, d->text, static_cast<int>(d->capacity));
  // Ending the dialog hands the activation to the main window at once: by then no host
  // dialog may be open, or the foreground change would bring the ending dialog back instead
  // of the application.
  WinceActivityState* host = WinceActivityStateGet();
  host->hostDialogWindow = nullptr;
  host->hostDialogActive = 0;
  wce::EndDialog(d->dialog, id);
  wce::SipShowIM(wce::SIPF_OFF);
  wce::HWND main = MainWindow();
  wce::HIMC context = wce::ImmGetContext(main);
  if (context) {
    // A half-finished composition is dropped and the context closed first, so it is open
    // afterwards only if KeyboardImeWanted says so.
    wce::ImmNotifyIME(context, wce::NI_COMPOSITIONSTR, wce::CPS_CANCEL, 0);
    wce::ImmSetOpenStatus(context, wce::FALSE);
    if (KeyboardImeWanted()) wce::ImmSetOpenStatus(context, wce::TRUE);
    wce::ImmReleaseContext(main, context);
  }
  wce::ShowWindow(main, wce::SW_SHOW);
  wce::SetForegroundWindow(main);
}

const char* Empty() {
  result[0] = 0;
  return result;
}

}  // namespace

wce::INT_PTR TextInputDialogProc(wce::HWND dialog, wce::UINT message, wce::WPARAM wparam, wce::LPARAM lparam) {
  if (message == wce::WM_INITDIALOG) {
    TextInputDialog* d = reinterpret_cast<TextInputDialog*>(lparam);
    // The pointer leads to TextInputRun's local variable. It stays valid because that function
    // does not return before the dialog has ended.
    wce::SetWindowLongW(dialog, wce::GWL_USERDATA, static_cast<wce::LONG>(reinterpret_cast<uintptr_t>(d)));
    d->dialog = dialog;
    // Replaces the kHostDialogOpening placeholder with the real handle, before InputSwitchOn tests
    // it.
    WinceActivityStateGet()->hostDialogWindow = dialog;
    wce::SetDlgItemTextW(dialog, wce::IDOK, u"OK");
    wce::SetDlgItemTextW(dialog, wce::IDCANCEL, u"CANCEL");
    wce::SetWindowTextW(dialog, d->prompt);
    d->edit = wce::GetDlgItem(dialog, kEditId);
    // Set before the text goes in, so a secret default is never shown in the clear.
    if (d->flags == kTextInputSecret) wce::SendMessageW(d->edit, wce::EM_SETPASSWORDCHAR, '*', 0);
    wce::SetWindowTextW(d->edit, d->text);
    wce::SetFocus(d->edit);
    if (!d->inputOn) InputSwitchOn(d);
    return 1;
  }
  TextInputDialog* d = DataOf(dialog);
  if (!d) return 0;
  switch (message) {
    case wce::WM_COMMAND: {
      // The low word is the control's id. Notifications from the edit control arrive here too and
      // are left unhandled.
      int id = static_cast<int>(wparam & 0xFFFF);
      if (id != wce::IDOK && id != wce::IDCANCEL) return 0;
      DialogFinish(d, id);
      return 1;
    }
    case wce::WM_ACTIVATE:
      // The low word tells whether the dialog is losing or gaining the activation.
      if ((wparam & 0xFFFF) == wce::WA_INACTIVE) {
        InputPutAway(d);
        DisplayRestoreOrientation();
      } else {
        InputSwitchOn(d);
      }
      return 0;
    case wce::WM_SETFOCUS: InputSwitchOn(d); return 0;
    case wce::WM_SETTINGCHANGE:
      if (wparam != wce::SETTINGCHANGE_RESET) return 0;
      [[fallthrough]];
    case wce::WM_SIZE:
      // A new screen width asks for a new placement above the panel.
      if (d->inputOn && wce::GetSystemMetrics(wce::SM_CXSCREEN) != d->screenWidth) {
        // InputSwitchOn returns at once while inputOn is set, so it is cleared to get a new width
        // recorded and a new placement.
        d->inputOn = 0;
        InputSwitchOn(d);
      }
      return 0;
    default: return 0;
  }
}

// The buffer goes both ways: it brings the default in and takes the typed text out. The result is
// IDOK, IDCANCEL or 0 when no dialog ran.
int TextInputRun(const wce::WCHAR* prompt, int32_t flags, wce::WCHAR* text, uint32_t capacity, wce::HWND mainWindow) {
  if (!prompt || !text || capacity == 0 || !mainWindow) return 0;
  TextInputDialog d = {};
  d.prompt = prompt;
  d.flags = flags;
  d.text = text;
  d.capacity = capacity;
  d.module = wce::GetModuleHandleW(nullptr);
  wce::HRSRC found = wce::FindResourceW(d.module, wce::MAKEINTRESOURCEW(kTextInputDialogId), wce::RT_DIALOG);
  wce::HGLOBAL loaded = found ? wce::LoadResource(d.module, found) : nullptr;
  const void* bytes = loaded ? wce::LockResource(loaded) : nullptr;
  if (!bytes) return 0;
  wce::INT_PTR r = wce::DialogBoxIndirectParamW(d.module, static_cast<wce::LPCDLGTEMPLATEW>(bytes), nullptr,
                                                TextInputDialogProc, reinterpret_cast<wce::LPARAM>(&d));
  // The dialog manager reports its own failures with other values, which are folded into 0.
  return r == wce::IDOK || r == wce::IDCANCEL ? static_cast<int>(r) : 0;
}

N7Q_APPCALL const char* OSReadStringUTF8WithDefault(const char* prompt, const char* defaultText, int32_t flags) {
  // The last answer goes first: it may have been typed in secret.
  Wipe(result, sizeof(result));
  // Comes after the wipe, so even a refused call removes the previous answer.
  if (DeviceRunStateGet() != kRunRunning || !prompt) return Empty();
  wce::WCHAR widePrompt[kTextInputUnits];
  wce::WCHAR text[kTextInputUnits];
  if (Utf8ToUtf16(prompt, -1, widePrompt, kTextInputUnits) < 0) return Empty();
  if (Utf8ToUtf16(defaultText ? defaultText : "", -1, text, kTextInputUnits) < 0) {
    // A failed conversion may have left part of the default behind.
    Wipe(text, sizeof(text));
    return Empty();
  }
  WinceActivityState* host = WinceActivityStateGet();
  // Set before the dialog exists: the placeholder marks one as opening, and hostDialogShown lets
  // the first InputSwitchOn go straight to raising the panel.
  host->hostDialogWindow = kHostDialogOpening;
  host->hostDialogShown = 1;
  int ended = TextInputRun(widePrompt, flags, text, kTextInputUnits, MainWindow());
  // Repeated here because TextInputRun can return without DialogFinish having run, for instance
  // when the template is not found.
  host->hostDialogWindow = nullptr;
  host->hostDialogActive = 0;
  // Cancel, a failed dialog and an answer that does not convert all end as an empty string, which
  // the caller cannot tell from an empty answer.
  bool ok = ended == wce::IDOK && Utf16ToUtf8(text, -1, result, sizeof(result)) >= 0;
  // The wide copy on the stack would otherwise outlive the call; it is wiped after Cancel as well.
  if (flags == kTextInputSecret) Wipe(text, sizeof(text));
  if (!ok) {
    Wipe(result, sizeof(result));
    return Empty();
  }
  return result;
}

N7Q_APPCALL const char* OSReadStringUTF8(const char* prompt, int32_t flags) {
  return OSReadStringUTF8WithDefault(prompt, "", flags);
}

#define N7Q_OS_READ_STRING_EXT_ENTRIES(X) X(OSReadStringUTF8, 0) X(OSReadStringUTF8WithDefault, 0)
N7Q_EXT_TABLE(kOSReadStringExtTable, N7Q_OS_READ_STRING_EXT_ENTRIES);

void ExtRegisterOSReadString() {
  ExtApiRegister("n7qOSReadString", kOSReadStringExtTable, kOSReadStringExtTableBytes,
                                kOSReadStringExtTableFlags, nullptr, nullptr, 0);
}
