// The device side of COM: the class table CoCreateInstance looks in (the platform's own
// classes are in it after a reset; tests add, replace and remove classes), and the counts a
// test compares before and after: live objects, task memory blocks and BSTRs, and the calling
// thread's COM starts. WinceFailCall("CoCreateInstance", n, hr) makes the nth creation answer
// hr (E_FAIL when hr is no failure code); the layer's COM methods fail the same way, by the
// name "Interface::Method".
#pragma once

namespace wce {

// Makes an object of clsid answering iid (one reference), as a class factory would.
typedef HRESULT (*WinceClassCreate)(REFCLSID clsid, REFIID iid, void** object);
// Adds clsid to the class table, or replaces its entry.
void WinceComRegisterClass(REFCLSID clsid, WinceClassCreate create);
void WinceComUnregisterClass(REFCLSID clsid);

// Objects made and not yet released to 0 (every class the layer serves counts).
int WinceComLiveObjects();
// CoTaskMemAlloc blocks and BSTRs not yet freed.
int WinceComLiveTaskMemory();
int WinceComLiveStrings();
// The calling thread's CoInitializeEx calls not yet matched by CoUninitialize.
int WinceComInitCount();

}  // namespace wce
