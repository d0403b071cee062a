// The dialog manager: a dialog is a "Dialog" window made from a template, with "Edit" and
// "Button" children; its class procedure calls the program's dialog procedure first and does
// the default handling (focus kept across activation, WM_CLOSE as Cancel) when that answers
// FALSE. The modal loop dispatches every message of the thread, the main window's too, and
// runs the scripted user's steps whenever no message waits.

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <deque>
#include <string>
#include <vector>

#include "dialog_template.h"
#include "layer_internal.h"
#include "windows_internal.h"
#include "wince_control.h"

namespace wce {
namespace {

// The dialog font's average character: 6 x 13 pixels (4 x 8 dialog units).
constexpr int kBaseX = 6, kBaseY = 13;
// The numbers a template's class field carries after 0xFFFF; DialogTemplateRead turns them into
// class names.
constexpr WORD kClassButton = 0x0080, kClassEdit = 0x0081, kClassStatic = 0x0082;
// Byte offsets of two 4-byte LONGs, which fill the 8 extra bytes ClassesEnsure registers for
// "Edit".
constexpr int kEditPassword = 0, kEditLimit = 4;  // the edit class's window extra
constexpr LONG kEditDefaultLimit = 30000;

// Made by MakeDialog and deleted when the window's WM_DESTROY reaches DialogClassProc, or by
// DialogsReset. The program's procedure can bring that about, so after running it look the record
// up again with RecordOf before following a pointer to it.
struct DialogRecord {
  HWND window;
  DLGPROC proc;
  bool ended;
  INT_PTR result;
  HWND saved_focus;
  bool started;  // WM_INITDIALOG was sent: the procedure hears every message from then on
  bool given_up;  // cancelled because nobody is there to answer
};

enum class Act { Type, Press, Deactivate, Activate, Resize, Setting, Look };
// What a and b hold depends on act: Press keeps the control's id in a, Resize the width and
// height, Setting the wparam in a. The window serves Activate alone, look and context serve Look
// alone.
struct Step {
  Act act;
  std::u16string text;
  int a, b;
  HWND window;
  WinceUserLookFn look;
  void* context;
};

// Guarded by the layer lock. The creating record is set only while CreateWindowInternal makes the
// dialog's own window, so that the window's first message can find its record.
struct DialogState {
  std::vector<DialogRecord*> dialogs;  // every dialog that exists
  std::vector<HWND> modal;             // the running modal loops, innermost last
  DialogRecord* creating = nullptr;
  std::deque<Step> steps;
  bool scripted = false;  // steps were queued since the reset
  bool nobody = false;    // the device said nobody is there to answer
  HWND other_program = nullptr;
};
DialogState ds;

}  // namespace

// ---- Templates -------------------------------------------------------------------------------
namespace {

// Reads stop at the end of the bytes: past it every read gives 0 and the reader is spent.
struct Reader {
  const BYTE* base;
  size_t size;
  // Never passes size: Take and Skip test before they advance, so size - at cannot wrap, even with
  // a size of SIZE_MAX.
  size_t at;
  bool spent;
  bool Take(void* to, size_t n) {
    if (spent || n > size - at) {
      spent = true;
      // The zeros give Word and Dword a defined value, and a zero word also ends the loop in Text
      // when the bytes run out before a terminator.
      memset(to, 0, n);
      return false;
    }
    memcpy(to, base + at, n);
    at += n;
    return true;
  }
  WORD Word() {
    WORD w;
    Take(&w, 2);
    return w;
  }
  DWORD Dword() {
    DWORD d;
    Take(&d, 4);
    return d;
  }
  std::u16string Text() {
    std::u16string s;
    for (WORD w = Word(); w != 0; w = Word()) s.push_back(static_cast<WCHAR>(w));
    return s;
  }
  // A name field: none, a number (0xFFFF first) or a text.
  void Name(WORD* number, std::u16string* text) {
    *number = 0;
    text->clear();
    WORD first = Word();
    if (first == 0) return;
    if (first == 0xFFFF) {
      *number = Word();
      return;
    }
    // The word just read was the text's first character, so the reader steps back for Text to read
    // it again.
    at -= 2;
    *text = Text();
  }
  void Skip(size_t n) {
    if (n > size - at) spent = true;
    else at += n;
  }
  // Aligns the offset from the template's start, not the address: at 30 it skips 2 to reach 32, at
  // 32 it skips nothing.
  void AlignDword() { Skip(((at + 3) & ~size_t{3}) - at); }
};

}  // namespace

// Reads the fields strictly in the order they lie in the template, so even an unused one must be
// read to reach the next. The result is built aside and *out is written only when the whole
// template was there.
bool DialogTemplateRead(const BYTE* bytes, size_t size, DialogTemplate* out) {
  Reader r{bytes, size, 0, false};
  DialogTemplate d;
  d.style = r.Dword();
  d.ex_style = r.Dword();
  WORD count = r.Word();
  // The cast to short restores the sign: 0xFFF6 is -10, not 65526.
  d.x = static_cast<short>(r.Word()), d.y = static_cast<short>(r.Word());
  d.cx = static_cast<short>(r.Word()), d.cy = static_cast<short>(r.Word());
  WORD number;
  std::u16string text;
  r.Name(&number, &text);  // menu: dialogs here have none
  r.Name(&number, &text);  // class: always the dialog class here
  d.caption = r.Text();
  // The point size and font name are present only with this style; reading them without it would
  // take the first item's bytes for them.
  if ((d.style & DS_SETFONT) != 0) {
    r.Word();  // point size: the one font's units are fixed
    r.Text();
  }
  // Without the spent test a cut-off template with a large count would go on adding empty items,
  // up to 65535 of them.
  for (WORD i = 0; i < count && !r.spent; ++i) {
    r.AlignDword();
    DialogItemTemplate item;
    item.style = r.Dword();
    item.ex_style = r.Dword();
    item.x = static_cast<short>(r.Word()), item.y = static_cast<short>(r.Word());
    item.cx = static_cast<short>(r.Word()), item.cy = static_cast<short>(r.Word());
    item.id = r.Word();
    WORD cls;
    r.Name(&cls, &item.cls);
    // A class given by number left item.cls empty, so the name is filled in here; a number other
    // than these three leaves it empty.
    if (cls == kClassButton) item.cls = u"Button";
    if (cls == kClassEdit) item.cls = u"Edit";
    if (cls == kClassStatic) item.cls = u"Static";
    WORD text_number;
    r.Name(&text_number, &item.text);
    r.Skip(r.Word());  // creation data
    d.items.push_back(item);
  }
  if (r.spent) return false;
  *out = std::move(d);
  return true;
}

namespace {


// Null once the dialog is destroyed, which is how RunModal and DialogClassProc notice that it
// went.
DialogRecord* RecordOf(HWND h) {  // lock held
  for (DialogRecord* d : ds.dialogs) {
    if (d->window == h) return d;
  }
  return nullptr;
}

// Four units across make one 6-pixel character, so 50 units are 75 pixels; eight units down make
// 13 pixels, so 14 units are 22, the fraction dropped.
int PixelsX(int units) { return units * kBaseX / 4; }
int PixelsY(int units) { return units * kBaseY / 8; }

// The window's procedure at once on this thread, another thread's through SendMessageW.
LRESULT SendInternal(HWND h, UINT m, WPARAM w, LPARAM l) {
  LayerLock();
  if (WindowThread(h) != ThisThread()->id) {
    LayerUnlock();
    return SendMessageW(h, m, w, l);
  }
  LRESULT r = CallProcedure(h, m, w, l);
  LayerUnlock();
  return r;
}

// ---- Classes -------------------------------------------------------------------------------
LRESULT DialogClassProc(HWND h, UINT m, WPARAM w, LPARAM l);
LRESULT EditProc(HWND h, UINT m, WPARAM w, LPARAM l);
LRESULT ButtonProc(HWND h, UINT m, WPARAM w, LPARAM l);
LRESULT StaticProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

// Runs before each dialog is made, so the classes are registered again and again; the caller's
// last error is put back whatever those registrations set.
void ClassesEnsure() {  // lock held
  DWORD error = GetLastError();
  struct { LPCWSTR name; WNDPROC proc; int extra; } rows[] = {
      {u"Dialog", DialogClassProc, 0}, {u"Edit", EditProc, 8}, {u"Button", ButtonProc, 0},
      {u"Static", StaticProc, 0}};
  for (const auto& row : rows) {
    WNDCLASSW c{};
    c.lpfnWndProc = row.proc;
    c.cbWndExtra = row.extra;
    c.lpszClassName = row.name;
    RegisterClassInternal(c);
  }
  SetLastError(error);
}

// Only a window with exactly two extra LONGs is accepted, so a handle of another kind gives null.
// Offset 4 becomes index 1. The pointer is good only while the lock is held.
LONG* EditLong(HWND h, int offset) {  // lock held
  Window* w = WindowOf(h);
  return w != nullptr && w->extra.size() == 2 ? &w->extra[static_cast<size_t>(offset / 4)] : nullptr;
}

// The edit's text is the window's title, the same string WinceDialogSee copies. Typing works at
// its end only: there is no caret or selection here.
LRESULT EditProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_CHAR: {
      LayerLock();
      Window* win = WindowOf(h);
      LONG* limit = EditLong(h, kEditLimit);
      if (win != nullptr && limit != nullptr) {
        WCHAR c = static_cast<WCHAR>(w);
        // Backspace drops the last character and does nothing on an empty text. Other control
        // characters, below 0x20, are ignored, and so is a character typed once the limit is
        // reached; a limit of 0 stands for kEditDefaultLimit.
        if (c == 0x08) {
          if (!win->title.empty()) win->title.pop_back();
        } else if (c >= 0x20 && static_cast<LONG>(win->title.size()) < (*limit == 0 ? kEditDefaultLimit : *limit)) {
          win->title.push_back(c);
        }
      }
      LayerUnlock();
      return 0;
    }
    case EM_SETPASSWORDCHAR:
    case EM_LIMITTEXT: {
      LayerLock();
      LONG* p = EditLong(h, m == EM_SETPASSWORDCHAR ? kEditPassword : kEditLimit);
      if (p != nullptr) *p = static_cast<LONG>(w);
      LayerUnlock();
      return 0;
    }
    case EM_GETPASSWORDCHAR: {
      LayerLock();
      LONG* p = EditLong(h, kEditPassword);
      LRESULT r = p != nullptr ? *p : 0;
      LayerUnlock();
      return r;
    }
    default: return DefWindowProcW(h, m, w, l);
  }
}

LRESULT ButtonProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m != BM_CLICK) return DefWindowProcW(h, m, w, l);
  LayerLock();
  Window* win = WindowOf(h);
  HWND parent = win != nullptr ? win->parent : nullptr;
  // The id goes in the low word and the notification in the high one. BN_CLICKED is 0, so for a
  // button with id 2 the command is plainly 2.
  WPARAM command = win != nullptr ? static_cast<WPARAM>(win->id & 0xFFFF) | (WPARAM{BN_CLICKED} << 16) : 0;
  // Parent and command were copied under the lock because the parent's handler may destroy this
  // button; win is not touched after this.
  LayerUnlock();
  if (parent != nullptr) SendMessageW(parent, WM_COMMAND, command, reinterpret_cast<LPARAM>(h));
  return 0;
}

// Goes by style alone, in the order ChildrenOf gives; a hidden or disabled control is not passed
// over.
HWND FirstTabStop(HWND dialog) {  // lock held
  for (HWND c : ChildrenOf(dialog)) {
    if ((WindowOf(c)->style & WS_TABSTOP) != 0) return c;
  }
  return nullptr;
}

LRESULT DialogClassProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  LayerLock();
  DialogRecord* d = RecordOf(h);
  // Messages arrive while CreateWindowInternal is still running, before MakeDialog knows the
  // handle. The first of them ties the record being created to this window; the null test lets
  // that happen once.
  if (d == nullptr && ds.creating != nullptr && ds.creating->window == nullptr) {
    d = ds.creating;
    d->window = h;
  }
  if (d != nullptr && m == WM_INITDIALOG) d->started = true;
  // Before WM_INITDIALOG proc stays null, so the creation messages go straight to the defaults
  // below.
  DLGPROC proc = d != nullptr && d->started ? d->proc : nullptr;
  // The procedure runs without the lock, since it may run a modal dialog of its own or destroy
  // this one. That is why the cases below fetch d again through RecordOf.
  LayerUnlock();
  INT_PTR handled = proc != nullptr ? proc(h, m, w, l) : FALSE;
  // The answer to WM_INITDIALOG is passed on even when FALSE, because RunDialog reads it to decide
  // who sets the focus.
  if (m == WM_INITDIALOG || handled) return handled;
  switch (m) {
    case WM_ACTIVATE:
      // Leaving, the dialog remembers which control had the focus.
      if ((w & 0xFFFF) == WA_INACTIVE) {
        HWND focus = GetFocus();
        LayerLock();
        if ((d = RecordOf(h)) != nullptr && focus != nullptr && WindowOf(focus) != nullptr &&
            WindowOf(focus)->parent == h) {
          d->saved_focus = focus;
        }
        LayerUnlock();
      }
      return 0;
    case WM_SETFOCUS: {
      LayerLock();
      d = RecordOf(h);
      // A remembered control that has since been destroyed, or none remembered, falls back to the
      // first tab stop.
      HWND to = d != nullptr && WindowOf(d->saved_focus) != nullptr ? d->saved_focus : FirstTabStop(h);
      LayerUnlock();
      if (to != nullptr) SetFocus(to);
      return 0;
    }
    case WM_CLOSE: {
      HWND cancel = GetDlgItem(h, IDCANCEL);
      // Nothing is destroyed here: the program's procedure hears IDCANCEL and the dialog stays
      // open unless it ends it. Without a Cancel button the command still goes out, with a null
      // control.
      SendMessageW(h, WM_COMMAND, IDCANCEL | (WPARAM{BN_CLICKED} << 16), reinterpret_cast<LPARAM>(cancel));
      return 0;
    }
    case WM_DESTROY: {
      LayerLock();
      for (size_t i = 0; i < ds.dialogs.size(); ++i) {
        if (ds.dialogs[i]->window == h) {
          delete ds.dialogs[i];
          ds.dialogs.erase(ds.dialogs.begin() + static_cast<long>(i));
          break;
        }
      }
      LayerUnlock();
      return 0;
    }
    default: return DefWindowProcW(h, m, w, l);
  }
}

// ---- Making and running a dialog -------------------------------------------------------------
HWND MakeDialog(HINSTANCE instance, const DLGTEMPLATE* t, size_t size, HWND parent, DLGPROC proc,
                DialogRecord** out) {
  DialogTemplate d;
  if (!DialogTemplateRead(reinterpret_cast<const BYTE*>(t), size, &d)) return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
  int width = PixelsX(d.cx), height = PixelsY(d.cy);
  LayerLock();
  ClassesEnsure();
  int x = PixelsX(d.x), y = PixelsY(d.y);
  // On a screen 240 wide, a dialog of 100 units is 150 pixels, so x is (240 - 150) / 2 = 45. The
  // template's own position is then ignored.
  if ((d.style & DS_CENTER) != 0) {
    x = (ScreenWidth() - width) / 2;
    y = (ScreenHeight() - height) / 2;
  }
  DialogRecord* record = new DialogRecord{nullptr, proc, false, 0, nullptr, false, false};
  ds.dialogs.push_back(record);
  ds.creating = record;
  // WS_VISIBLE is held back so that the dialog is not seen before its controls exist and
  // WM_INITDIALOG has run; RunDialog shows it afterwards.
  HWND h = CreateWindowInternal(d.ex_style, u"Dialog", d.caption.c_str(), d.style & ~WS_VISIBLE, x, y, width,
                                height, nullptr, parent, instance, nullptr);
  ds.creating = nullptr;
  for (const DialogItemTemplate& item : d.items) {
    if (h == nullptr) break;
    HWND c = CreateWindowInternal(item.ex_style, item.cls.c_str(), item.text.c_str(), item.style | WS_CHILD,
                                  PixelsX(item.x), PixelsY(item.y), PixelsX(item.cx), PixelsY(item.cy), h,
                                  nullptr, instance, nullptr);
    // One control that cannot be made fails the whole dialog. WM_DESTROY frees the record, and the
    // error is saved because destroying the window may change it.
    if (c == nullptr) {
      DWORD error = GetLastError();
      LayerUnlock();
      DestroyWindow(h);
      SetLastError(error);
      return nullptr;
    }
    // The id is set only after creation, so GetDlgItem cannot find a control by it while the
    // control handles its creation messages.
    WindowOf(c)->id = item.id;
  }
  if (h == nullptr) {
    for (size_t i = 0; i < ds.dialogs.size(); ++i) {
      if (ds.dialogs[i] == record) ds.dialogs.erase(ds.dialogs.begin() + static_cast<long>(i));
    }
    delete record;
  }
  LayerUnlock();
  *out = record;
  return h;
}

// Ends the program with a message, where the modal loop would otherwise sleep forever.
[[noreturn]] void ScriptEnded() {
  static const char kMessage[] = "the scripted user has no step left while a dialog waits for input\n";
  (void)!write(2, kMessage, sizeof kMessage - 1);
  abort();
}

// Called by RunModal on the dialog's thread with the lock not held, since most steps run window
// procedures.
void UserStepRun(HWND dialog, const Step& s) {
  switch (s.act) {
    case Act::Type:
      // The characters are posted, not sent: the modal loop empties its queue before it takes
      // another step, so a Press queued next finds the whole text typed.
      for (WCHAR c : s.text) PostMessageW(GetFocus(), WM_CHAR, c, 1);
      break;
    case Act::Press:
      // A dialog without that button uses the step up and nothing happens.
      if (HWND button = GetDlgItem(dialog, s.a)) PostMessageW(button, BM_CLICK, 0, 0);
      break;
    case Act::Deactivate: {
      LayerLock();
      if (WindowOf(ds.other_program) == nullptr) {
        DWORD error = GetLastError();
        WNDCLASSW c{};
        c.lpfnWndProc = DefWindowProcW;
        c.lpszClassName = u"OtherProgram";
        RegisterClassInternal(c);
        ds.other_program = CreateWindowInternal(0, u"OtherProgram", u"", WS_VISIBLE, 0, 0, ScreenWidth(),
                                                ScreenHeight(), nullptr, nullptr, nullptr, nullptr);
        SetLastError(error);
      }
      HWND other = ds.other_program;
      LayerUnlock();
      SetForegroundWindow(other);
      break;
    }
    case Act::Activate: SetForegroundWindow(s.window != nullptr ? s.window : dialog); break;
    case Act::Resize: {
      WinceSetScreen(s.a, s.b);
      RECT r{};
      GetWindowRect(dialog, &r);
      // Carries the dialog's own size, read after the screen changed, not the screen's: 150 by 130
      // gives 150 | 130 << 16 = 8519830.
      SendMessageW(dialog, WM_SIZE, 0, static_cast<LPARAM>(((r.right - r.left) & 0xFFFF) | ((r.bottom - r.top) << 16)));
      break;
    }
    case Act::Setting: {
      // The handles are collected first and messaged afterwards, because a procedure that hears
      // the change may create or destroy windows during the enumeration.
      std::vector<HWND> tops;
      EnumWindows([](HWND h, LPARAM c) -> BOOL { reinterpret_cast<std::vector<HWND>*>(c)->push_back(h); return TRUE; },
                  reinterpret_cast<LPARAM>(&tops));
      for (HWND h : tops) SendMessageW(h, WM_SETTINGCHANGE, static_cast<WPARAM>(s.a), 0);
      break;
    }
    case Act::Look: s.look(dialog, s.context); break;
  }
}

INT_PTR RunModal(HWND dialog, DialogRecord* record) {
  LayerLock();
  ds.modal.push_back(dialog);
  LayerUnlock();
  MSG msg;
  for (;;) {
    LayerLock();
    // The order matters: once the window is destroyed the record is deleted, and the first test
    // keeps it from being read.
    bool ended = RecordOf(dialog) == nullptr || record->ended;
    LayerUnlock();
    if (ended) break;
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {  // the thread's loop above must see it too
        PostQuitMessage(static_cast<int>(msg.wParam));
        break;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
      continue;
    }
    LayerLock();
    bool have_step = !ds.steps.empty();
    // The step is copied and removed before it runs, so if it leads to a nested dialog, that
    // dialog's loop goes on with the following step instead of repeating this one.
    Step step = have_step ? ds.steps.front() : Step{};
    if (have_step) ds.steps.pop_front();
    // Running threads or a timer of this thread may still bring a message, so only without them is
    // an exhausted script taken as a dead end.
    bool stuck = !have_step && ds.scripted && !ThreadsRunning() && ThisThread()->timers.empty();
    // Done once for each dialog: if the program ignores the cancel, the loop sleeps in GetMessageW
    // from then on rather than posting it again and again.
    bool give_up = !have_step && !ds.scripted && ds.nobody && !record->given_up;
    if (give_up) record->given_up = true;
    std::u16string caption = give_up && WindowOf(dialog) != nullptr ? WindowOf(dialog)->title : u"";
    LayerUnlock();
    if (have_step) {
      UserStepRun(dialog, step);
      continue;
    }
    if (stuck) ScriptEnded();
    if (give_up) {
      // As the Cancel button would: the program hears IDCANCEL and ends the dialog itself.
      SystemDebugOutput(u"Dialog \"" + caption + u"\" cancelled: nobody is there to answer it\n");
      HWND cancel = GetDlgItem(dialog, IDCANCEL);
      LayerLock();
      PostFromSystem(dialog, WM_COMMAND, IDCANCEL | (WPARAM{BN_CLICKED} << 16), reinterpret_cast<LPARAM>(cancel));
      LayerUnlock();
      continue;
    }
    // GetMessageW returns 0 for WM_QUIT and -1 on an error. Clearing msg gives the WM_QUIT test
    // below a defined value after an error.
    msg = MSG{};
    if (GetMessageW(&msg, nullptr, 0, 0) <= 0) {
      if (msg.message == WM_QUIT) PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  LayerLock();
  // Modal loops nest on the stack, so the last entry is this dialog's own.
  ds.modal.pop_back();
  // A dialog destroyed without EndDialog, or left because of WM_QUIT, gives 0. The result must be
  // read before DestroyWindow, which frees the record.
  INT_PTR result = RecordOf(dialog) != nullptr && record->ended ? record->result : 0;
  LayerUnlock();
  if (IsWindow(dialog)) DestroyWindow(dialog);
  return result;
}

void Queue(const Step& s) {
  LayerLock();
  ds.steps.push_back(s);
  // Stays set after the last step has run, until DialogsReset; that is how RunModal tells a script
  // that ran out from one that never was.
  ds.scripted = true;
  // A modal loop asleep for want of messages wakes to run the step.
  if (!ds.modal.empty()) PostFromSystem(ds.modal.back(), WM_NULL, 0, 0);
  LayerUnlock();
}

// n counts the terminator and must be at least 1: with n 32, a text of 40 characters is cut to 31
// and a zero.
void CopyText(WCHAR* to, size_t n, const std::u16string& from) {
  size_t k = from.size() < n - 1 ? from.size() : n - 1;
  from.copy(to, k);
  to[k] = 0;
}

}  // namespace

// Frees the records but destroys no window. Call it with no modal loop running, since RunModal
// removes its own entry from ds.modal when it ends.
void DialogsReset() {
  LayerLock();
  for (DialogRecord* d : ds.dialogs) delete d;
  ds = DialogState{};
  LayerUnlock();
}

// ---- The API ---------------------------------------------------------------------------------
namespace {

// A template in the caller's memory comes with no size: the caller vouches for it.
constexpr size_t kTemplateInCallersMemory = SIZE_MAX;

// Both ways into a dialog are one call of the device's: DialogBoxIndirectParamW.
INT_PTR RunDialog(HINSTANCE instance, LPCDLGTEMPLATEW dialog_template, size_t size, HWND parent,
                  DLGPROC procedure, LPARAM init_param) {
  if (wince_hooks.dialogOpening) wince_hooks.dialogOpening(parent);
  if (CallFails("DialogBoxIndirectParamW", {Arg(instance), Arg(dialog_template), Arg(parent), static_cast<uint32_t>(init_param)})) return -1;
  if (dialog_template == nullptr || procedure == nullptr) return SetLastError(ERROR_INVALID_PARAMETER), -1;
  if (parent != nullptr && !IsWindow(parent)) return SetLastError(ERROR_INVALID_WINDOW_HANDLE), -1;
  DialogRecord* record = nullptr;
  HWND dialog = MakeDialog(instance, dialog_template, size, parent, procedure, &record);
  if (dialog == nullptr) return -1;
  LayerLock();
  HWND first = FirstTabStop(dialog);
  LayerUnlock();
  LRESULT focus_default = SendInternal(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), init_param);
  LayerLock();
  // The procedure may have ended the dialog while handling WM_INITDIALOG. It is then never shown,
  // and RunModal returns its result on the first pass.
  bool ended = RecordOf(dialog) == nullptr || record->ended;
  LayerUnlock();
  if (!ended) {
    // An answer of FALSE means the procedure placed the focus itself, so it is left alone.
    if (focus_default && first != nullptr) SetFocus(first);
    LayerLock();
    ShowInternal(dialog, SW_SHOW);
    LayerUnlock();
  }
  return RunModal(dialog, record);
}

}  // namespace

INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialog_template, HWND parent,
                                DLGPROC procedure, LPARAM init_param) {
  return RunDialog(instance, dialog_template, kTemplateInCallersMemory, parent, procedure, init_param);
}

// A resource's template is read no further than the resource's size.
INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR template_name, HWND parent, DLGPROC procedure,
                        LPARAM init_param) {
  HRSRC found = FindResourceW(instance, template_name, RT_DIALOG);
  HGLOBAL loaded = found != nullptr ? LoadResource(instance, found) : nullptr;
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (bytes == nullptr) return -1;
  return RunDialog(instance, static_cast<LPCDLGTEMPLATEW>(bytes), SizeofResource(instance, found), parent, procedure,
                   init_param);
}

// Only marks the end and returns to the caller, normally the dialog procedure; RunModal sees the
// mark before it takes another message, then destroys the window and returns the result.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  if (CallFails("EndDialog", {Arg(dialog), static_cast<uint32_t>(result)})) return FALSE;
  LayerLock();
  DialogRecord* d = RecordOf(dialog);
  if (d != nullptr) {
    d->ended = true;
    d->result = result;
    // The dialog leaves the screen now; it goes once its modal loop sees the end.
    ShowInternal(dialog, SW_HIDE);
    LayerChanged();
  }
  LayerUnlock();
  if (d == nullptr) return SetLastError(ERROR_INVALID_WINDOW_HANDLE), FALSE;
  return TRUE;
}

// Looks at direct children only, and the first one wins when two share an id.
HWND GetDlgItem(HWND dialog, int id) {
  LayerLock();
  HWND found = nullptr;
  for (HWND c : ChildrenOf(dialog)) {
    if (WindowOf(c)->id == id) {
      found = c;
      break;
    }
  }
  LayerUnlock();
  if (found == nullptr) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return found;
}

// A top-level window gives 0, the same as an unknown handle or a control whose id is 0.
int GetDlgCtrlID(HWND control) {
  LayerLock();
  Window* w = WindowOf(control);
  int id = w != nullptr && w->parent != nullptr ? w->id : 0;
  LayerUnlock();
  return id;
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wparam, LPARAM lparam) {
  HWND item = GetDlgItem(dialog, id);
  if (item == nullptr) return 0;
  return SendMessageW(item, message, wparam, lparam);
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
  if (CallFails("SetDlgItemTextW", {Arg(dialog), static_cast<uint32_t>(id)})) return FALSE;
  HWND item = GetDlgItem(dialog, id);
  return item != nullptr && SetWindowTextW(item, text) ? TRUE : FALSE;
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int n) {
  if (CallFails("GetDlgItemTextW", {Arg(dialog), static_cast<uint32_t>(id), static_cast<uint32_t>(n)})) return 0;
  HWND item = GetDlgItem(dialog, id);
  if (item == nullptr) {
    // The buffer is emptied so that a caller who ignores the 0 does not read what was there
    // before.
    if (text != nullptr && n > 0) text[0] = 0;
    return 0;
  }
  return static_cast<UINT>(GetWindowTextW(item, text, n));
}

// Converts dialog units to pixels in place: {4, 8, 40, 16} becomes {6, 13, 60, 26}.
BOOL MapDialogRect(HWND dialog, RECT* rect) {
  LayerLock();
  bool known = RecordOf(dialog) != nullptr;
  LayerUnlock();
  if (rect == nullptr || !known) return SetLastError(ERROR_INVALID_WINDOW_HANDLE), FALSE;
  *rect = RECT{PixelsX(rect->left), PixelsY(rect->top), PixelsX(rect->right), PixelsY(rect->bottom)};
  return TRUE;
}

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
  if (CallFails("SetWindowTextW", {Arg(window)})) return FALSE;
  if (!IsWindow(window)) return SetLastError(ERROR_INVALID_WINDOW_HANDLE), FALSE;
  // The text travels as WM_SETTEXT, so the window's own procedure can see or refuse it.
  return SendInternal(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetWindowTextW(HWND window, LPWSTR text, int n) {
  if (CallFails("GetWindowTextW", {Arg(window), static_cast<uint32_t>(n)})) return 0;
  if (text == nullptr || n <= 0) return SetLastError(ERROR_INVALID_PARAMETER), 0;
  // Done before the handle is checked, so a bad window leaves an empty string.
  text[0] = 0;
  if (!IsWindow(window)) return SetLastError(ERROR_INVALID_WINDOW_HANDLE), 0;
  return static_cast<int>(SendInternal(window, WM_GETTEXT, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextLengthW(HWND window) {
  if (!IsWindow(window)) return SetLastError(ERROR_INVALID_WINDOW_HANDLE), 0;
  return static_cast<int>(SendInternal(window, WM_GETTEXTLENGTH, 0, 0));
}

// ---- The device side -------------------------------------------------------------------------
void WinceUserType(LPCWSTR text) { Queue(Step{Act::Type, text != nullptr ? text : u"", 0, 0, nullptr, nullptr, nullptr}); }
// Like its neighbours it only queues and returns at once; the id is looked up when the step runs,
// in the dialog whose loop runs it.
void WinceUserPress(int id) { Queue(Step{Act::Press, u"", id, 0, nullptr, nullptr, nullptr}); }
void WinceUserDeactivate() { Queue(Step{Act::Deactivate, u"", 0, 0, nullptr, nullptr, nullptr}); }
// A null window means the dialog whose loop runs the step.
void WinceUserActivate(HWND window) { Queue(Step{Act::Activate, u"", 0, 0, window, nullptr, nullptr}); }
void WinceUserResize(int width, int height) { Queue(Step{Act::Resize, u"", width, height, nullptr, nullptr, nullptr}); }
void WinceUserSettingChange(WPARAM wparam) {
  Queue(Step{Act::Setting, u"", static_cast<int>(wparam), 0, nullptr, nullptr, nullptr});
}
// The context is kept as a bare pointer until the step runs, so it must stay valid that long.
void WinceUserLook(WinceUserLookFn look, void* context) { Queue(Step{Act::Look, u"", 0, 0, nullptr, look, context}); }

// Has no effect once a step was queued since the reset: RunModal then follows the script instead.
void WinceUserAbsent() {
  LayerLock();
  ds.nobody = true;
  LayerUnlock();
}

// A step that is running is no longer counted, as it left the queue before it started.
int WinceUserStepsLeft() {
  LayerLock();
  int n = static_cast<int>(ds.steps.size());
  LayerUnlock();
  return n;
}

// The innermost running dialog. One still handling WM_INITDIALOG does not count, because RunModal
// has not entered it yet.
HWND WinceOpenDialog() {
  LayerLock();
  HWND h = ds.modal.empty() ? nullptr : ds.modal.back();
  LayerUnlock();
  return h;
}

WinceDialogView WinceDialogSee(HWND dialog) {
  WinceDialogView v{};
  HWND focus = GetFocus();
  LayerLock();
  // A handle that is not a live dialog leaves the view all zero, with exists FALSE.
  Window* d = RecordOf(dialog) != nullptr ? WindowOf(dialog) : nullptr;
  if (d != nullptr) {
    v.exists = TRUE;
    v.visible = d->visible ? TRUE : FALSE;
    v.rect = d->rect;
    CopyText(v.caption, 256, d->title);
    bool edit_seen = false;
    for (HWND c : ChildrenOf(dialog)) {
      Window* w = WindowOf(c);
      // Only the first four buttons are recorded; further ones are neither copied nor counted.
      if (SameFolded(WindowClassName(c), u"Button") && v.buttons < 4) CopyText(v.button_text[v.buttons++], 32, w->title);
      if (SameFolded(WindowClassName(c), u"Edit") && !edit_seen) {
        edit_seen = true;
        LONG* p = EditLong(c, kEditPassword);
        v.password = p != nullptr ? static_cast<WCHAR>(*p) : 0;
        CopyText(v.text, 1024, w->title);
        // What a user would see: with '*' as the password character, "abc" is shown as "***",
        // while v.text keeps "abc".
        std::u16string shown = v.password != 0 ? std::u16string(w->title.size(), v.password) : w->title;
        CopyText(v.shown, 1024, shown);
        v.edit_focused = focus == c ? TRUE : FALSE;
      }
    }
  }
  LayerUnlock();
  return v;
}

}  // namespace wce
