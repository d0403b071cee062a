// The COM core: per-thread starts, the class table behind CoCreateInstance, reference counts
// and the live-object count, task memory and BSTRs.

#include <gtest/gtest.h>

#include "layer_fixture.h"
#include "wince_api.h"

using namespace wce;

namespace {

constexpr CLSID kTestClass{0x12345678, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr IID kOtherIid{0x87654321, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};

// A class made through the layer's own graph, answering IUnknown and IGraphBuilder only.
HRESULT MakeGraph(REFCLSID, REFIID iid, void** out) {
  // The result and the pointer go back as the inner creation left them, so an interface the graph
  // lacks fails here too.
  return CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, iid, out);
}

class WinceComTest : public WinceTest {};

TEST_F(WinceComTest, StartsCountPerThreadAndEachWantsItsStop) {
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  // S_FALSE is still a success: the start counts and needs a CoUninitialize of its own.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
  EXPECT_EQ(WinceComInitCount(), 2);
  int other = -1;
  HANDLE t = CreateThread(nullptr, 0, [](LPVOID p) -> DWORD {
    *static_cast<int*>(p) = WinceComInitCount();
    return 0;
  }, &other, 0, nullptr);
  // The thread writes into the local variable other, so it must have ended before the value is
  // read.
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
  EXPECT_EQ(other, 0) << "another thread has started nothing";
  CoUninitialize();
  EXPECT_EQ(WinceComInitCount(), 1);
  CoUninitialize();
  CoUninitialize();  // one too many changes nothing
  EXPECT_EQ(WinceComInitCount(), 0);
  // The reserved argument has to be null, so the address of anything is refused. Neither refused
  // start counts.
  int dummy;
  EXPECT_EQ(CoInitializeEx(&dummy, COINIT_MULTITHREADED), E_INVALIDARG);
  EXPECT_EQ(CoInitializeEx(nullptr, 0x2 /* apartment */), E_INVALIDARG);
  EXPECT_EQ(WinceComInitCount(), 0);
}

TEST_F(WinceComTest, CreationChecksInOrder) {
  // Starting from a non-null value lets the check below show that a failed creation clears the
  // pointer.
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
            CO_E_NOTINITIALIZED);
  EXPECT_EQ(object, nullptr);
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  // The zeroed outer object has a null function table, so it must be refused without a call
  // through it.
  IUnknown outer{};
  EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, 0x4 /* local server */, IID_IUnknown, &object),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
            REGDB_E_CLASSNOTREG);
  // This time the class is known and only the interface is not, so an object may be made and
  // dropped again; the live count shows none is left behind.
  EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, kOtherIid, &object),
            E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(WinceComLiveObjects(), 0) << "an object that answered no interface is gone";
  CoUninitialize();
}

TEST_F(WinceComTest, TheClassTableIsTheTestsToFillAndFail) {
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  WinceComRegisterClass(kTestClass, MakeGraph);
  IUnknown* u = nullptr;
  ASSERT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_INPROC, IID_IUnknown, reinterpret_cast<void**>(&u)), S_OK);
  EXPECT_EQ(WinceComLiveObjects(), 1);
  u->lpVtbl->Release(u);
  // The injected error becomes the HRESULT itself when it is a failure code, that is, when its top
  // bit is set. The 5 further down has that bit clear and would read as success, so the caller
  // gets E_FAIL.
  WinceFailCall("CoCreateInstance", 1, static_cast<DWORD>(E_OUTOFMEMORY));
  EXPECT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_INPROC, IID_IUnknown, reinterpret_cast<void**>(&u)),
            E_OUTOFMEMORY);
  WinceFailCall("CoCreateInstance", 1, 5);  // no failure code: E_FAIL
  EXPECT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_INPROC, IID_IUnknown, reinterpret_cast<void**>(&u)), E_FAIL);
  // After the release u still held the old address, so null here shows that a failed creation
  // cleared it.
  EXPECT_EQ(u, nullptr);
  // The filter graph is an entry of the same table as the test's classes, so it can be taken out
  // and is then unknown.
  WinceComUnregisterClass(CLSID_FilterGraph);
  EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC, IID_IUnknown, reinterpret_cast<void**>(&u)),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(WinceComLiveObjects(), 0);
  CoUninitialize();
}

TEST_F(WinceComTest, InterfacesOfOneObjectShareItsCount) {
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  IGraphBuilder* graph = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                             reinterpret_cast<void**>(&graph)), S_OK);
  IMediaControl* control = nullptr;
  ASSERT_EQ(graph->lpVtbl->QueryInterface(graph, IID_IMediaControl, reinterpret_cast<void**>(&control)), S_OK);
  // Each interface has its own function table pointer and so its own address. To tell whether two
  // pointers are one object, compare their IUnknown.
  EXPECT_NE(static_cast<void*>(control), static_cast<void*>(graph));
  IUnknown* unknown = nullptr;
  ASSERT_EQ(control->lpVtbl->QueryInterface(control, IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  EXPECT_EQ(static_cast<void*>(unknown), static_cast<void*>(graph)) << "IUnknown is the object's identity";
  // The creation and the two QueryInterface calls each took a reference, so this one is the
  // fourth. The releases go through different interfaces yet count down one number, and control
  // alone keeps the object alive at 1.
  EXPECT_EQ(graph->lpVtbl->AddRef(graph), 4u);
  EXPECT_EQ(unknown->lpVtbl->Release(unknown), 3u);
  EXPECT_EQ(graph->lpVtbl->Release(graph), 2u);
  EXPECT_EQ(graph->lpVtbl->Release(graph), 1u);
  EXPECT_EQ(WinceComLiveObjects(), 1);
  EXPECT_EQ(control->lpVtbl->Release(control), 0u);
  EXPECT_EQ(WinceComLiveObjects(), 0);
  EXPECT_EQ(WinceMediaGraph().live, 0);
  CoUninitialize();
}

TEST_F(WinceComTest, BstrsCarryTheirByteCount) {
  BSTR s = SysAllocString(u"abc");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SysStringLen(s), 3u);
  // Lengths leave out the terminator, and a character is two bytes: 3 characters are 6 bytes.
  EXPECT_EQ(SysStringByteLen(s), 6u);
  EXPECT_EQ(reinterpret_cast<uint32_t*>(s)[-1], 6u) << "the count sits before the text";
  EXPECT_EQ(s[3], 0);
  // The length is given because SysAllocString would stop at the null and keep only "a".
  BSTR t = SysAllocStringLen(u"a\0b", 3);
  EXPECT_EQ(SysStringLen(t), 3u) << "a BSTR may hold a null";
  EXPECT_EQ(t[2], u'b');
  // With no source text the length still reserves two characters, and the terminator follows them
  // at index 2.
  BSTR blank = SysAllocStringLen(nullptr, 2);
  EXPECT_EQ(blank[0], 0);
  EXPECT_EQ(blank[2], 0);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  // Only s, t and blank count; the null source above allocated nothing.
  EXPECT_EQ(WinceComLiveStrings(), 3);
  SysFreeString(s);
  SysFreeString(t);
  SysFreeString(blank);
  SysFreeString(nullptr);
  EXPECT_EQ(WinceComLiveStrings(), 0);
}

TEST_F(WinceComTest, TaskMemoryIsCounted) {
  void* a = CoTaskMemAlloc(10);
  // A request for 0 bytes still gives a block that counts as live and has to be freed.
  void* b = CoTaskMemAlloc(0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(WinceComLiveTaskMemory(), 2);
  CoTaskMemFree(a);
  // Freeing null must leave the count alone, or it would end at -1.
  CoTaskMemFree(nullptr);
  CoTaskMemFree(b);
  EXPECT_EQ(WinceComLiveTaskMemory(), 0);
  WinceFailCall("CoTaskMemAlloc", 1, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(CoTaskMemAlloc(4), nullptr);
  EXPECT_EQ(WinceComLiveTaskMemory(), 0);
}

}  // namespace
