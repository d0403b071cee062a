// The small COM core: HRESULTs, IUnknown and IDispatch in their C binding (an object
// is a pointer to its method table; every method takes the object first), the per-thread
// start and stop calls, CoCreateInstance over the device's class table, task memory and
// BSTRs. Included from the end of wince_api.h.
#pragma once

#include "wce/guid.h"

namespace wce {

typedef uint32_t ULONG;
typedef int64_t LONGLONG;
typedef intptr_t LONG_PTR;
typedef DWORD LCID;
typedef LONG DISPID;
typedef WCHAR OLECHAR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
typedef OLECHAR* BSTR;  // length-prefixed: the byte count sits in the 4 bytes before the text

typedef GUID IID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;
inline bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
inline constexpr GUID GUID_NULL{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr IID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IDispatch{0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

enum : HRESULT {
  S_FALSE = 1,
  E_NOTIMPL = static_cast<HRESULT>(0x80004001u),
  E_NOINTERFACE = static_cast<HRESULT>(0x80004002u),
  E_POINTER = static_cast<HRESULT>(0x80004003u),
  E_ABORT = static_cast<HRESULT>(0x80004004u),
  E_FAIL = static_cast<HRESULT>(0x80004005u),
  E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu),
  E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu),
  E_INVALIDARG = static_cast<HRESULT>(0x80070057u),
  CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u),
  REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u),
  CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u),
};
inline bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline bool FAILED(HRESULT hr) { return hr < 0; }

// Windows CE's COM is free-threaded only.
enum : DWORD { COINIT_MULTITHREADED = 0x0 };
enum : DWORD { CLSCTX_INPROC_SERVER = 0x1, CLSCTX_INPROC_HANDLER = 0x2, CLSCTX_INPROC = 0x3 };

// Method slots every interface starts with (I is the interface's own type).
#define WCE_IUNKNOWN_METHODS(I)                                     \
  HRESULT (*QueryInterface)(I* self, REFIID iid, void** object);    \
  ULONG (*AddRef)(I* self);                                          \
  ULONG (*Release)(I* self);

struct ITypeInfo;
struct DISPPARAMS;
struct VARIANT;
struct EXCEPINFO;
#define WCE_IDISPATCH_METHODS(I)                                                                \
  WCE_IUNKNOWN_METHODS(I)                                                                       \
  HRESULT (*GetTypeInfoCount)(I* self, UINT* count);                                            \
  HRESULT (*GetTypeInfo)(I* self, UINT index, LCID locale, ITypeInfo** info);                   \
  HRESULT (*GetIDsOfNames)(I* self, REFIID reserved, LPOLESTR* names, UINT count, LCID locale,  \
                           DISPID* ids);                                                        \
  HRESULT (*Invoke)(I* self, DISPID member, REFIID reserved, LCID locale, WORD flags,           \
                    DISPPARAMS* parameters, VARIANT* result, EXCEPINFO* exception,              \
                    UINT* argument_error);

// Declares interface I over its method list: struct I { const IVtbl* lpVtbl; }.
#define WCE_INTERFACE(I, METHODS) \
  struct I;                       \
  struct I##Vtbl { METHODS };     \
  struct I { const I##Vtbl* lpVtbl; };

WCE_INTERFACE(IUnknown, WCE_IUNKNOWN_METHODS(IUnknown))
WCE_INTERFACE(IDispatch, WCE_IDISPATCH_METHODS(IDispatch))

// The calling thread's COM: S_OK the first time, S_FALSE for each further start; every
// start, successful ones included, wants its CoUninitialize. A reserved pointer or another
// model than COINIT_MULTITHREADED: E_INVALIDARG.
HRESULT CoInitializeEx(LPVOID reserved, DWORD model);
void CoUninitialize();
// An object of a class in the device's class table, asked for iid. Without COM started on the
// thread: CO_E_NOTINITIALIZED; an outer object: CLASS_E_NOAGGREGATION; no in-process context
// or an unknown class: REGDB_E_CLASSNOTREG.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                         LPVOID* object);
LPVOID CoTaskMemAlloc(DWORD size);
void CoTaskMemFree(LPVOID block);  // null is allowed

// BSTRs: null text gives an empty string (SysAllocString: null); SysFreeString(null) is allowed.
BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);
UINT SysStringByteLen(BSTR text);

}  // namespace wce
