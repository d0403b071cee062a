// Window classes, windows, their z-order and the foreground window. A window belongs to the
// thread that made it; its procedure always runs on that thread (messages.cpp carries the
// messages of other threads there), and with the layer lock released.

#include "device_share.h"
#include "layer_internal.h"
#include "display_internal.h"
#include "windows_internal.h"
#include "wince_control.h"

namespace wce {

// Keeps one table of window classes and one of windows behind the Win32 window calls. A handle is
// computed from the window's index in the table, so WindowOf turns it back into a record, or null
// once the window is destroyed. Creation, showing and destruction meet in Activate and
// ActivateNext, which reorder the top-level list and tell the old and new foreground windows. The
// shared state is used under the layer lock, but CallProcedure drops it while a window procedure
// runs, so a Window pointer held across such a call may be stale and the handle has to be looked
// up again.
struct WindowClass {
  std::u16string name;
  UINT style;
  WNDPROC proc;
  int class_extra, window_extra;
  HINSTANCE instance;
  ATOM atom;
  int windows;
};

namespace {

// Plain members under the layer lock. Handles in z_order belong to live windows, because both
// destruction paths take a window out of it before its slot becomes null; the code that walks the
// list relies on this and dereferences WindowOf unchecked.
struct WindowState {
  std::vector<WindowClass*> classes;
  std::vector<Window*> windows;  // by serial; null once destroyed
  std::vector<HWND> z_order;     // top-level windows, the top first
  HWND foreground = nullptr;
  ATOM next_atom = 0xC000;
  int screen_width = 240, screen_height = 320;
};
WindowState ws;

// As an int this is the lowest value there is, so it can stand in for a coordinate or width
// meaning "choose for me".
constexpr int kUseDefault = static_cast<int>(0x80000000u);
enum : DWORD { ERROR_CANNOT_FIND_WND_CLASS = 1407, ERROR_TLW_WITH_WSCHILD = 1406, ERROR_INVALID_INDEX = 1413 };
enum : DWORD { WS_EX_TOPMOST = 0x8 };

// Names are compared through SameFolded, the same test that FindWindowW uses. A null name matches
// nothing, which callers then report as an unknown class.
WindowClass* ClassNamed(LPCWSTR name) {
  if (name == nullptr) return nullptr;
  std::u16string n(name);
  for (WindowClass* c : ws.classes) {
    if (SameFolded(c->name, n)) return c;
  }
  return nullptr;
}

void ZRemove(HWND h) {
  for (size_t i = 0; i < ws.z_order.size(); ++i) {
    if (ws.z_order[i] == h) ws.z_order.erase(ws.z_order.begin() + static_cast<long>(i));
  }
}

// The handle must name a live window, since the record is read without a null check.
bool Topmost(HWND h) { return (WindowOf(h)->ex_style & WS_EX_TOPMOST) != 0; }

// To the top of its group: topmost windows stay above the others.
void ZToTop(HWND h) {
  ZRemove(h);
  // With h already taken out, the index is counted over the other windows. From T1 T2 A B, where
  // T1 and T2 are topmost, raising B leaves T1 T2 A, skips two, and gives T1 T2 B A.
  size_t at = 0;
  if (!Topmost(h)) {
    while (at < ws.z_order.size() && Topmost(ws.z_order[at])) ++at;
  }
  ws.z_order.insert(ws.z_order.begin() + static_cast<long>(at), h);
}

void ZToBottom(HWND h) {
  ZRemove(h);
  size_t at = ws.z_order.size();
  // A topmost window sinks only to the end of the topmost group. From T1 T2 A, lowering T1 leaves
  // T2 A, stops at index 1, and gives T2 T1 A.
  if (Topmost(h)) {
    at = 0;
    while (at < ws.z_order.size() && Topmost(ws.z_order[at])) ++at;
  }
  ws.z_order.insert(ws.z_order.begin() + static_cast<long>(at), h);
}

HWND TopLevelOf(HWND h) {
  Window* w = WindowOf(h);
  while (w != nullptr && w->parent != nullptr) w = WindowOf(w->parent);
  // The record's own handle is returned rather than the argument, so flag bits in the low end of a
  // caller's handle are gone before it is stored or compared.
  return w == nullptr ? nullptr : w->handle;
}

// The foreground moves: the old window hears it is inactive, the new one that it is active.
void Activate(HWND h) {
  HWND old = ws.foreground;
  // Raising and publishing come before the equality test below, so activating the window that is
  // already in front still lifts it, but sends no messages.
  if (h != nullptr) ZToTop(h), DeviceWindowPublish(WindowOf(h), true);
  if (old == h) return;
  ws.foreground = h;
  // The old window may be gone already; a window being destroyed still has its slot at this point
  // and hears WA_INACTIVE before its WM_DESTROY.
  if (old != nullptr && WindowOf(old) != nullptr) {
    NotifyWindow(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(h));
  }
  // Looked up again because the notice to the old window may have led to this one being destroyed.
  if (h != nullptr && WindowOf(h) != nullptr) {
    NotifyWindow(h, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
  }
  // A window that activated another while hearing of its own activation is no longer in
  // front: the focus goes with the one that is.
  if (ws.foreground == h) FocusFollowActivation(h);
}

// The foreground window went away or hid: the next visible top-level window takes it.
void ActivateNext(HWND leaving) {
  // Hiding or destroying a window that is not in front leaves the foreground alone.
  if (ws.foreground != leaving) return;
  for (HWND h : ws.z_order) {
    // The list runs from the top, so the frontmost candidate wins. Returning straight away
    // matters: Activate rearranges z_order, and the loop must not go on over it.
    if (h != leaving && WindowOf(h)->visible && !WindowOf(h)->destroying) return Activate(h);
  }
  // With no candidate left, the foreground becomes null and the leaving window still hears that it
  // is inactive.
  Activate(nullptr);
}

void DestroyNow(HWND h) {
  Window* w = WindowOf(h);
  // A procedure may call DestroyWindow again from within WM_DESTROY. The flag makes that inner
  // call return here, which keeps w valid for the outer one until it deletes it.
  if (w == nullptr || w->destroying) return;
  w->destroying = true;
  w->visible = false;
  // The foreground and focus move away first, so by the time WM_DESTROY arrives another window may
  // already be active. w is marked hidden above and so cannot be chosen again.
  ActivateNext(h);
  FocusWindowGone(h);
  // The slot is still filled here, so the procedure can read its own title, longs and children by
  // handle while it cleans up.
  CallProcedure(h, WM_DESTROY, 0, 0);
  // Children and owned windows go after their parent has heard WM_DESTROY. The walk uses an index
  // and rereads the size, because the nested calls null slots and a procedure may append new
  // windows, which can move the vector's storage.
  for (size_t i = 0; i < ws.windows.size(); ++i) {
    Window* other = ws.windows[i];
    if (other != nullptr && (other->parent == h || other->owner == h)) DestroyNow(other->handle);
  }
  TimersOfWindowGone(h);
  UpdateWindowGone(w);
  ZRemove(h);
  if (w->parent == nullptr) DeviceWindowWithdraw(h);
  // UnregisterClassW refuses a class while this count is above zero, so each window has to give
  // its place back before it goes.
  w->cls->windows--;
  // The inverse of the handle formula: 0x10008 gives slot 2. The slot is nulled and not erased,
  // since erasing would shift the later windows away from their handles.
  ws.windows[(reinterpret_cast<uintptr_t>(h) - kFirstWindow) / 4] = nullptr;
  delete w;
}

// Applies one show command. Only a top-level window touches the foreground. Activation may run
// procedures, so w is not used after the call to Activate or ActivateNext.
DWORD ShowChange(Window* w, int command) {
  bool top = w->parent == nullptr;
  switch (command) {
    // The flag is cleared before the foreground moves on, so nothing that runs during the switch
    // sees this window as visible.
    case SW_HIDE: w->visible = false; if (top) ActivateNext(w->handle); return ERROR_SUCCESS;
    case SW_SHOWNORMAL: case SW_SHOW: w->visible = true; if (top) Activate(w->handle); return ERROR_SUCCESS;
    // Unlike SW_SHOW, this makes the window visible without moving the foreground or the z-order.
    case SW_SHOWNA: w->visible = true; return ERROR_SUCCESS;
    // Minimizing is modelled as hiding, with a top-level window also sent to the bottom of its
    // group before the next one is activated.
    case SW_MINIMIZE:
      w->visible = false;
      if (top) {
        ZToBottom(w->handle);
        ActivateNext(w->handle);
      }
      return ERROR_SUCCESS;
    default: return ERROR_INVALID_PARAMETER;
  }
}

// The change, which the device's other programs see too (the window may go meanwhile).
DWORD ShowState(Window* w, int command) {
  // The handle is saved because the record may be deleted during the change; the lookup afterwards
  // decides whether there is still something to publish.
  HWND h = w->handle;
  DWORD error = ShowChange(w, command);
  if (error == ERROR_SUCCESS && WindowOf(h) != nullptr) DeviceWindowPublish(WindowOf(h), false);
  return error;
}

}  // namespace

// A reference to the member itself, through which the inline WindowOf in the header reaches this
// table. It stays valid when WindowsReset assigns a new state to ws.
std::vector<Window*>& window_table = ws.windows;

DWORD WindowThread(HWND window) {
  Window* w = WindowOf(window);
  return w == nullptr ? 0 : w->thread;
}

// Call with the lock held, on the window's own thread; the lock is held again on return. The
// procedure pointer is copied first because the procedure may destroy the window, after which w
// must not be read. An unknown window answers 0.
LRESULT CallProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  Window* w = WindowOf(window);
  if (w == nullptr) return 0;
  WNDPROC proc = w->proc;
  LayerUnlock();
  LRESULT r = proc(window, message, wparam, lparam);
  LayerLock();
  return r;
}

// Lock held. Returns 0 with the last error set on a bad or duplicate class. The name is copied
// into the record, so the caller's string need not outlive the call.
ATOM RegisterClassInternal(const WNDCLASSW& c) {
  if (c.lpszClassName == nullptr || c.lpfnWndProc == nullptr || c.cbClsExtra < 0 || c.cbWndExtra < 0) {
    return SetLastError(ERROR_INVALID_PARAMETER), 0;
  }
  if (ClassNamed(c.lpszClassName) != nullptr) return SetLastError(ERROR_CLASS_ALREADY_EXISTS), 0;
  ATOM atom = ws.next_atom++;
  ws.classes.push_back(new WindowClass{c.lpszClassName, c.style, c.lpfnWndProc, c.cbClsExtra,
                                       c.cbWndExtra, c.hInstance, atom, 0});
  return atom;
}

// Lock held on entry and return, though it is released while WM_CREATE runs. The window is entered
// in the table first, then told of its creation, then made visible and published. The owner is
// kept apart from the parent: an owned window is still top-level, but is destroyed with its owner.
HWND CreateWindowInternal(DWORD ex_style, LPCWSTR class_name, LPCWSTR title, DWORD style, int x,
                          int y, int width, int height, HWND parent, HWND owner, HINSTANCE instance,
                          LPVOID create_parameter) {
  WindowClass* c = ClassNamed(class_name);
  if (c == nullptr) return SetLastError(ERROR_CANNOT_FIND_WND_CLASS), nullptr;
  // WS_CHILD demands a parent. The reverse is not demanded: a window given a parent without that
  // style is still treated as a child by the rest of this code, which tests the parent field.
  if ((style & WS_CHILD) != 0 && parent == nullptr) return SetLastError(ERROR_TLW_WITH_WSCHILD), nullptr;
  if (parent != nullptr && WindowOf(parent) == nullptr) return SetLastError(ERROR_INVALID_WINDOW_HANDLE), nullptr;
  // A default x settles both coordinates and the passed y is ignored; a default width likewise
  // sets the height too.
  if (x == kUseDefault) x = y = 0;
  if (width == kUseDefault) width = ws.screen_width, height = ws.screen_height;
  // The next free slot fixes the handle: the first window gets 0x10000, the second 0x10004. Slots
  // are not reused after destruction, so an old handle does not come to mean a newer window until
  // WindowsReset starts over.
  HWND h = reinterpret_cast<HWND>(kFirstWindow + ws.windows.size() * 4);
  Window* w = new Window{};
  w->handle = h;
  w->queue = ThisThread();
  w->thread = w->queue->id;
  w->cls = c;
  w->parent = parent;
  w->owner = owner;
  w->style = style;
  w->ex_style = ex_style;
  w->title = title != nullptr ? title : u"";
  // Kept relative to the parent for a child, and to the screen for a top-level window;
  // GetWindowRect adds up the ancestors. An x of 10 with a width of 100 gives a right edge of 110.
  w->rect = RECT{x, y, x + width, y + height};
  w->proc = c->proc;
  // Extra bytes are rounded up to whole LONGs and zeroed: 5 bytes become (5 + 3) / 4 = 2 words.
  w->extra.assign(static_cast<size_t>(c->window_extra + 3) / 4, 0);
  // This has to come before ZToTop and WM_CREATE, as both look the window up by its handle.
  ws.windows.push_back(w);
  c->windows++;
  if (parent == nullptr) ZToTop(h);
  CREATESTRUCTW cs{create_parameter, instance, nullptr, parent, height, width, y, x,
                   static_cast<LONG>(style), w->title.c_str(), c->name.c_str(), ex_style};
  // A procedure refuses creation by answering -1. The window then goes the normal way and also
  // hears WM_DESTROY.
  if (CallProcedure(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyNow(h);
    return nullptr;
  }
  // The procedure may have destroyed the window during WM_CREATE without answering -1, so w is not
  // trusted beyond this point.
  if (WindowOf(h) == nullptr) return nullptr;
  WindowOf(h)->visible = (style & WS_VISIBLE) != 0;
  DeviceWindowPublish(WindowOf(h), true);
  return h;
}

int ScreenWidth() { return ws.screen_width; }

std::u16string WindowClassName(HWND window) {
  Window* w = WindowOf(window);
  return w != nullptr ? w->cls->name : u"";
}

// Gives direct children only, leaving out those already being destroyed. The result is a copy, so
// a caller can run procedures while walking it.
std::vector<HWND> ChildrenOf(HWND parent) {
  std::vector<HWND> out;
  for (Window* w : ws.windows) {
    if (w != nullptr && !w->destroying && w->parent == parent) out.push_back(w->handle);
  }
  return out;
}

void ForegroundInternal(HWND window) {
  HWND top = TopLevelOf(window);
  if (top != nullptr) Activate(top);
}

bool ShowInternal(HWND window, int command) {
  Window* w = WindowOf(window);
  return w != nullptr && ShowState(w, command) == ERROR_SUCCESS;
}
int ScreenHeight() { return ws.screen_height; }
// Changes only the reported size and expects the lock to be held; WinceSetScreen takes the lock
// itself and reshapes the panel as well.
void ScreenMetricsSet(int width, int height) {
  ws.screen_width = width;
  ws.screen_height = height;
}
// A copy that stays as it was while windows come and go, unlike WindowList below, whose reference
// shows the live table and its null slots.
std::vector<HWND> TopLevelWindows() { return ws.z_order; }
const std::vector<Window*>& WindowList() { return ws.windows; }

void WindowsOfThreadGone(DWORD thread_id) {
  // Their procedures cannot run any more: the windows go without messages.
  for (size_t i = 0; i < ws.windows.size(); ++i) {
    Window* w = ws.windows[i];
    if (w != nullptr && w->thread == thread_id) {
      // Should anything below still reach the window's procedure, it lands in the default one and
      // not in code that belonged to the ended thread.
      w->proc = DefWindowProcW;
      w->destroying = true;
      // The foreground is simply emptied; no successor is activated here and no WM_ACTIVATE is
      // sent.
      if (ws.foreground == w->handle) ws.foreground = nullptr;
      FocusWindowGone(w->handle);
      TimersOfWindowGone(w->handle);
      UpdateWindowGone(w);
      ZRemove(w->handle);
      if (w->parent == nullptr) DeviceWindowWithdraw(w->handle);
      w->cls->windows--;
      ws.windows[i] = nullptr;
      delete w;
    }
  }
}

// Takes the lock itself and sends no messages. The fresh state also brings back the 240 by 320
// screen and the first atom, and handles start again from 0x10000.
void WindowsReset() {
  LayerLock();
  for (Window* w : ws.windows) delete w;
  for (WindowClass* c : ws.classes) delete c;
  ws = WindowState{};
  LayerUnlock();
}

void WinceSetScreen(int width, int height) {
  LayerLock();
  ws.screen_width = width;
  ws.screen_height = height;
  PanelReshape(width, height);
  LayerUnlock();
}

// The default handling of a window's text: WM_SETTEXT stores it (a null text empties it),
// WM_GETTEXT copies at most wParam - 1 units and the terminator.
LRESULT WindowTextMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  LayerLock();
  Window* w = WindowOf(window);
  LRESULT r = 0;
  if (w != nullptr && message == WM_SETTEXT) {
    LPCWSTR text = reinterpret_cast<LPCWSTR>(lparam);
    w->title = text != nullptr ? text : u"";
    // Published because a search by title from another program reads the shared facts, not this
    // record.
    DeviceWindowPublish(w, false);
    r = TRUE;
  } else if (w != nullptr && message == WM_GETTEXTLENGTH) {
    r = static_cast<LRESULT>(w->title.size());
  } else if (w != nullptr && wparam > 0 && lparam != 0) {
    WCHAR* to = reinterpret_cast<WCHAR*>(lparam);
    // wParam counts the terminator. For the title "Hello" and a wParam of 4, n is 3: "Hel" and a
    // zero are written and 3 is returned.
    size_t n = w->title.size() < wparam - 1 ? w->title.size() : wparam - 1;
    w->title.copy(to, n);
    to[n] = 0;
    r = static_cast<LRESULT>(n);
  }
  LayerUnlock();
  return r;
}

// ---- The API ---------------------------------------------------------------------------------
ATOM RegisterClassW(const WNDCLASSW* window_class) {
  // The null check comes later, so the argument list has to cope with a null class itself. When
  // CallFails answers true, the call ends with its failure value before any state is touched.
  if (CallFails("RegisterClassW", {window_class != nullptr ? window_class->style : 0})) return 0;
  if (window_class == nullptr) return SetLastError(ERROR_INVALID_PARAMETER), 0;
  LayerLock();
  ATOM atom = RegisterClassInternal(*window_class);
  LayerUnlock();
  return atom;
}

BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE instance) {
  if (CallFails("UnregisterClassW")) return FALSE;
  LayerLock();
  WindowClass* c = ClassNamed(class_name);
  // A class with live windows must stay, since each of them holds a pointer to it and reads its
  // name and count through that pointer.
  DWORD error = c == nullptr ? ERROR_CLASS_DOES_NOT_EXIST : c->windows > 0 ? ERROR_CLASS_HAS_WINDOWS : ERROR_SUCCESS;
  if (error == ERROR_SUCCESS) {
    for (size_t i = 0; i < ws.classes.size(); ++i) {
      if (ws.classes[i] == c) ws.classes.erase(ws.classes.begin() + static_cast<long>(i));
    }
    delete c;
  }
  LayerUnlock();
  if (error != ERROR_SUCCESS) return SetLastError(error), FALSE;
  return TRUE;
}

HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR title, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu,
                     HINSTANCE instance, LPVOID create_parameter) {
  if (CallFails("CreateWindowExW", {ex_style, style, static_cast<uint32_t>(width), static_cast<uint32_t>(height)})) return nullptr;
  LayerLock();
  // Windows made through the public call have no owner; an owner is given only by callers of
  // CreateWindowInternal.
  HWND h = CreateWindowInternal(ex_style, class_name, title, style, x, y, width, height, parent,
                                nullptr, instance, create_parameter);
  LayerUnlock();
  return h;
}

BOOL DestroyWindow(HWND window) {
  if (CallFails("DestroyWindow", {Arg(window)})) return FALSE;
  LayerLock();
  Window* w = WindowOf(window);
  // Only the creating thread may destroy a window, because DestroyNow runs the procedure directly
  // on the current thread.
  DWORD error = w == nullptr ? ERROR_INVALID_WINDOW_HANDLE
                : w->thread != ThisThread()->id ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
  // The record's handle is passed, as DestroyNow compares it with the parent and owner fields,
  // where stray low bits would make the match fail.
  if (error == ERROR_SUCCESS) DestroyNow(w->handle);
  LayerUnlock();
  if (error != ERROR_SUCCESS) return SetLastError(error), FALSE;
  return TRUE;
}

BOOL IsWindow(HWND window) {
  LayerLock();
  Window* w = WindowOf(window);
  DeviceWindowFacts facts;
  // A window of this program stops counting as one once its destruction begins, although its slot
  // is still filled; an unknown handle is looked for among the device's other programs.
  bool ok = w != nullptr ? !w->destroying : DeviceWindowFactsOf(window, &facts);
  LayerUnlock();
  return ok ? TRUE : FALSE;
}

BOOL IsChild(HWND parent, HWND window) {
  LayerLock();
  bool child = false;
  // Climbs from the window towards the top, so descendants at any depth count. A window is not its
  // own child, and a null parent matches nothing.
  for (Window* w = WindowOf(window); w != nullptr && !child; w = WindowOf(w->parent)) {
    child = w->parent != nullptr && w->parent == parent;
  }
  LayerUnlock();
  return child ? TRUE : FALSE;
}

HWND GetParent(HWND window) {
  LayerLock();
  Window* w = WindowOf(window);
  HWND p = w == nullptr ? nullptr : w->parent != nullptr ? w->parent : w->owner;
  LayerUnlock();
  return p;
}

HWND FindWindowW(LPCWSTR class_name, LPCWSTR title) {
  if (CallFails("FindWindowW")) return nullptr;
  LayerLock();
  HWND found = nullptr;
  // Searched from the top of the z-order, so the frontmost match is returned. A null class name or
  // title places no condition on the window.
  for (HWND h : ws.z_order) {
    Window* w = WindowOf(h);
    if (class_name != nullptr && !SameFolded(w->cls->name, class_name)) continue;
    if (title != nullptr && !SameFolded(w->title, title)) continue;
    found = h;
    break;
  }
  // Then the device's other programs' windows.
  std::vector<HWND> others = found == nullptr ? DeviceWindowsOfOthers() : std::vector<HWND>();
  // The list is empty when this program already had a match. A window that vanished after the list
  // was made gives no facts and is passed over.
  for (HWND h : others) {
    DeviceWindowFacts facts;
    if (!DeviceWindowFactsOf(h, &facts)) continue;
    if (class_name != nullptr && !SameFolded(facts.class_name, class_name)) continue;
    if (title != nullptr && !SameFolded(facts.title, title)) continue;
    found = h;
    break;
  }
  LayerUnlock();
  return found;
}

BOOL EnumWindows(WNDENUMPROC callback, LPARAM context) {
  if (CallFails("EnumWindows")) return FALSE;
  if (callback == nullptr) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  LayerLock();
  // This program's windows, then the device's other programs' windows.
  std::vector<HWND> snapshot = ws.z_order, others = DeviceWindowsOfOthers();
  snapshot.insert(snapshot.end(), others.begin(), others.end());
  for (HWND h : snapshot) {
    // The callback may destroy windows that are still ahead in the snapshot, so each is checked
    // again before it is handed out.
    if (WindowOf(h) == nullptr && !DeviceWindowForm(h)) continue;
    // The callback runs without the lock, as a window procedure does, and can call back into these
    // functions. Walking a copy keeps the loop valid when it changes the z-order.
    LayerUnlock();
    BOOL go_on = callback(h, context);
    LayerLock();
    if (!go_on) return LayerUnlock(), FALSE;
  }
  LayerUnlock();
  return TRUE;
}

BOOL ShowWindow(HWND window, int command) {
  if (CallFails("ShowWindow", {Arg(window), static_cast<uint32_t>(command)})) return FALSE;
  LayerLock();
  DeviceWindowFacts facts;
  if (WindowOf(window) == nullptr && DeviceWindowFactsOf(window, &facts)) {
    // Its own program shows it, on the window's thread.
    DeviceWindowAsk(window, DeviceAsk::Show, 0, static_cast<WPARAM>(command), 0);
    LayerUnlock();
    // The facts were read before the request was sent, so this is the earlier visibility, which is
    // what ShowWindow returns.
    return facts.visible ? TRUE : FALSE;
  }
  Window* w = WindowOf(window);
  // Read before the change, after which w may no longer exist. A bad command sets the last error,
  // yet the earlier visibility is still returned.
  bool was = w != nullptr && w->visible;
  DWORD error = w == nullptr ? ERROR_INVALID_WINDOW_HANDLE : ShowState(w, command);
  LayerUnlock();
  if (error != ERROR_SUCCESS) SetLastError(error);
  return was ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND window) {
  LayerLock();
  Window* w = WindowOf(window);
  DeviceWindowFacts facts;
  bool visible = w != nullptr ? w->visible : DeviceWindowFactsOf(window, &facts) && facts.visible;
  LayerUnlock();
  return visible ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND window) {
  if (CallFails("UpdateWindow", {Arg(window)})) return FALSE;
  LayerLock();
  Window* w = WindowOf(window);
  // A window with something to paint is painted now, past its queue; another thread's
  // window paints when that thread next looks at its queue.
  if (w != nullptr && !UpdateRegionEmpty(w) && w->thread == ThisThread()->id) CallProcedure(window, WM_PAINT, 0, 0);
  LayerUnlock();
  // The pointer is only compared with null here; the window may have been destroyed while it
  // painted.
  if (w == nullptr) return SetLastError(ERROR_INVALID_WINDOW_HANDLE), FALSE;
  return TRUE;
}

BOOL SetForegroundWindow(HWND window) {
  if (CallFails("SetForegroundWindow", {Arg(window)})) return FALSE;
  LayerLock();
  // The low bit asks that the owned windows come along; they follow their owner here anyway.
  HWND top = TopLevelOf(window);
  // A child's handle brings its top-level window to the front, not the child itself.
  if (top != nullptr) Activate(top);
  // Another program's window: its program brings it to the front, on the window's thread.
  bool away = top == nullptr && DeviceWindowForm(window) &&
              DeviceWindowAsk(window, DeviceAsk::Foreground, 0, 0, 0);
  LayerUnlock();
  if (top == nullptr && !away) return SetLastError(ERROR_INVALID_WINDOW_HANDLE), FALSE;
  return TRUE;
}

HWND GetForegroundWindowLocked() { return ws.foreground; }

HWND GetForegroundWindow() {
  LayerLock();
  HWND h = ws.foreground;
  LayerUnlock();
  return h;
}

BOOL SetWindowPos(HWND window, HWND insert_after, int x, int y, int width, int height,
                  UINT flags) {
  if (CallFails("SetWindowPos", {Arg(window), Arg(insert_after), flags})) return FALSE;
  LayerLock();
  Window* w = WindowOf(window);
  if (w == nullptr) return LayerUnlock(), SetLastError(ERROR_INVALID_WINDOW_HANDLE), FALSE;
  if ((flags & SWP_NOMOVE) == 0) {
    // Moving shifts all four edges and so keeps the size: a rect of 10,20,110,70 moved to 30,20
    // has dx 20 and becomes 30,20,130,70.
    LONG dx = x - w->rect.left, dy = y - w->rect.top;
    w->rect = RECT{w->rect.left + dx, w->rect.top + dy, w->rect.right + dx, w->rect.bottom + dy};
  }
  // Runs after the move, so the new size is measured from the new corner.
  if ((flags & SWP_NOSIZE) == 0) w->rect = RECT{w->rect.left, w->rect.top, w->rect.left + width, w->rect.top + height};
  if ((flags & SWP_NOZORDER) == 0 && w->parent == nullptr) {
    // The style bit has to change before the placing below, since ZToTop reads it to choose the
    // group. HWND_TOPMOST and HWND_NOTOPMOST are no window's handle, so both end up in that last
    // branch.
    if (insert_after == HWND_TOPMOST) w->ex_style |= WS_EX_TOPMOST;
    if (insert_after == HWND_NOTOPMOST) w->ex_style &= ~DWORD{WS_EX_TOPMOST};
    if (insert_after == HWND_BOTTOM) {
      ZToBottom(w->handle);
    } else if (WindowOf(insert_after) != nullptr && insert_after != w->handle) {
      ZRemove(w->handle);
      size_t at = 0;
      while (at < ws.z_order.size() && ws.z_order[at] != insert_after) ++at;
      // Goes directly below insert_after: with A B C, placing C after A first leaves A B and then
      // gives A C B. If insert_after is not in the list, as for a child window, the window goes to
      // the end.
      ws.z_order.insert(ws.z_order.begin() + static_cast<long>(at < ws.z_order.size() ? at + 1 : at), w->handle);
    } else {
      ZToTop(w->handle);
    }
  }
  if ((flags & SWP_NOACTIVATE) == 0 && w->parent == nullptr) Activate(w->handle);
  // Activation may have run procedures that destroyed the window, so w is dropped and the record
  // fetched again.
  if (WindowOf(window) != nullptr) {
    Window* now = WindowOf(window);
    WINDOWPOS pos{window, insert_after, now->rect.left, now->rect.top, now->rect.right - now->rect.left,
                  now->rect.bottom - now->rect.top, flags};
    CallProcedure(window, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  }
  LayerUnlock();
  return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
  if (!SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE)) return FALSE;
  if (repaint) {
    // The whole client area is to be painted again; its WM_PAINT comes through the queue, once
    // nothing else waits there, as this system places it.
    LayerLock();
    // SetWindowPos released the lock at its end and ran a procedure, so the window is looked up
    // afresh and may be gone.
    if (Window* w = WindowOf(window)) UpdateInvalidate(w, nullptr, true);
    LayerUnlock();
  }
  return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
  if (CallFails("GetWindowRect", {Arg(window)})) return FALSE;
  LayerLock();
  Window* w = WindowOf(window);
  if (w != nullptr && rect != nullptr) {
    *rect = w->rect;
    // Each ancestor's offset is added in turn: a child at 5,5 in a parent at 100,50 comes out at
    // 105,55.
    for (Window* p = WindowOf(w->parent); p != nullptr; p = WindowOf(p->parent)) {
      rect->left += p->rect.left, rect->right += p->rect.left;
      rect->top += p->rect.top, rect->bottom += p->rect.top;
    }
  }
  LayerUnlock();
  if (w == nullptr || rect == nullptr) return SetLastError(ERROR_INVALID_WINDOW_HANDLE), FALSE;
  return TRUE;
}

namespace {
// The word a window long index names, or null (ERROR_INVALID_INDEX).
LONG* LongOf(Window* w, int index) {
  switch (index) {
    case GWL_STYLE: return reinterpret_cast<LONG*>(&w->style);
    case GWL_EXSTYLE: return reinterpret_cast<LONG*>(&w->ex_style);
    case GWL_USERDATA: return &w->user_data;
    case GWL_ID: return &w->id;
    default:
      // Other indexes are byte offsets into the extra words, so they must be multiples of 4: index
      // 4 is the second word. Testing for a negative first keeps the cast to size_t from wrapping.
      if (index < 0 || index % 4 != 0 || static_cast<size_t>(index / 4) >= w->extra.size()) return nullptr;
      return &w->extra[static_cast<size_t>(index / 4)];
  }
}
}  // namespace

LONG GetWindowLongW(HWND window, int index) {
  LayerLock();
  Window* w = WindowOf(window);
  DWORD error = ERROR_SUCCESS;
  // Zero is also a legitimate stored value, so a caller tells failure apart only by the last
  // error, which is set here on failure alone.
  LONG value = 0;
  if (w == nullptr) {
    error = ERROR_INVALID_WINDOW_HANDLE;
  } else if (index == GWL_WNDPROC) {
    value = static_cast<LONG>(reinterpret_cast<intptr_t>(w->proc));
  } else if (LONG* p = LongOf(w, index)) {
    value = *p;
  } else {
    error = ERROR_INVALID_INDEX;
  }
  LayerUnlock();
  if (error != ERROR_SUCCESS) SetLastError(error);
  return value;
}

LONG SetWindowLongW(HWND window, int index, LONG value) {
  if (CallFails("SetWindowLongW", {Arg(window), static_cast<uint32_t>(index), static_cast<uint32_t>(value)})) return 0;
  LayerLock();
  Window* w = WindowOf(window);
  DWORD error = ERROR_SUCCESS;
  LONG old = 0;
  if (w == nullptr) {
    error = ERROR_INVALID_WINDOW_HANDLE;
  } else if (index == GWL_WNDPROC) {
    old = static_cast<LONG>(reinterpret_cast<intptr_t>(w->proc));
    // A null procedure is refused, because CallProcedure would jump to it; the current one is
    // still returned.
    if (value == 0) error = ERROR_INVALID_PARAMETER;
    else w->proc = reinterpret_cast<WNDPROC>(static_cast<intptr_t>(value));
  } else if (LONG* p = LongOf(w, index)) {
    old = *p;
    *p = value;
    // A style written this way changes visibility directly, without activating the window or
    // moving the foreground as ShowWindow does.
    if (index == GWL_STYLE) w->visible = (static_cast<DWORD>(value) & WS_VISIBLE) != 0, DeviceWindowPublish(w, false);
  } else {
    error = ERROR_INVALID_INDEX;
  }
  LayerUnlock();
  if (error != ERROR_SUCCESS) SetLastError(error);
  return old;
}

int GetSystemMetrics(int index) {
  LayerLock();
  int v = index == SM_CXSCREEN ? ws.screen_width : index == SM_CYSCREEN ? ws.screen_height : 0;
  LayerUnlock();
  return v;
}

// Runs without the layer lock, as CallProcedure released it, so it can use the public calls that
// take the lock themselves.
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_SETTEXT: case WM_GETTEXT: case WM_GETTEXTLENGTH: return WindowTextMessage(window, message, wparam, lparam);
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_PAINT: {
      // The default paints nothing and validates the whole window, as BeginPaint would.
      LayerLock();
      if (Window* w = WindowOf(window)) {
        // Either an update region or this flag keeps WM_PAINT coming on each fetch, so both are
        // cleared here.
        w->internal_paint = false;
        UpdateValidate(w, nullptr);
      }
      LayerUnlock();
      return 0;
    }
    case WM_WINDOWPOSCHANGED: {
      // The default turns a move and a resize into WM_MOVE and WM_SIZE.
      const WINDOWPOS* pos = reinterpret_cast<const WINDOWPOS*>(lparam);
      if ((pos->flags & SWP_NOSIZE) == 0) {
        // Width in the low half, height in the high: 240 by 320 packs to 0x014000F0. A procedure
        // that handles WM_WINDOWPOSCHANGED without passing it on here gets no WM_SIZE or WM_MOVE
        // from it.
        SendMessageW(window, WM_SIZE, 0, static_cast<LPARAM>((pos->cx & 0xFFFF) | (pos->cy << 16)));
      }
      if ((pos->flags & SWP_NOMOVE) == 0) {
        // The mask keeps a negative x from filling the high half with ones: -1 becomes 0xFFFF and
        // leaves y intact.
        SendMessageW(window, WM_MOVE, 0, static_cast<LPARAM>((pos->x & 0xFFFF) | (pos->y << 16)));
      }
      return 0;
    }
    default: return 0;
  }
}

}  // namespace wce

namespace wce {

int GetClassNameW(HWND window, LPWSTR name, int n) {
  if (CallFails("GetClassNameW", {Arg(window), static_cast<uint32_t>(n)})) return 0;
  if (name == nullptr || n <= 0) return SetLastError(ERROR_INVALID_PARAMETER), 0;
  LayerLock();
  Window* w = WindowOf(window);
  DeviceWindowFacts facts;
  bool known = w != nullptr || DeviceWindowFactsOf(window, &facts);
  // Copied while the lock is held, since the record may be gone as soon as it is released.
  std::u16string class_name = w != nullptr ? w->cls->name : known ? facts.class_name : u"";
  LayerUnlock();
  if (!known) return SetLastError(ERROR_INVALID_WINDOW_HANDLE), 0;
  // n includes the terminator: "BUTTON" with n of 4 copies "BUT", adds a zero and returns 3.
  size_t copy = class_name.size() < static_cast<size_t>(n - 1) ? class_name.size() : static_cast<size_t>(n - 1);
  class_name.copy(name, copy);
  name[copy] = 0;
  return static_cast<int>(copy);
}

}  // namespace wce
