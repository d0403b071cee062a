// The layer's own COM objects: one record per object with a reference count, and a face per
// interface it offers (a face is what an interface pointer points at: its method table, then
// the object). Every class of the layer builds on this; the live-object count follows it.
#pragma once

#include <initializer_list>

#include "wince_api.h"

namespace wce {

struct ComObject;
struct ComFace {
  const void* vtbl;
  ComObject* object;
};
struct ComClass {
  // The face that answers iid (IUnknown included), or null for E_NOINTERFACE.
  ComFace* (*face)(ComObject* object, REFIID iid);
  // The last reference went: free the object (the layer lock is not held).
  void (*destroy)(ComObject* object);
};
struct ComObject {
  const ComClass* cls;
  LONG refs;
};

// One reference, counted live; every face of the object must be pointed at it.
void ComObjectStart(ComObject* object, const ComClass* cls);
void ComFaceStart(ComFace* face, const void* vtbl, ComObject* object);
HRESULT ComQuery(ComObject* object, REFIID iid, void** out);
ULONG ComAddRef(ComObject* object);
ULONG ComRelease(ComObject* object);
inline ComObject* ComObjectOf(const void* interface_pointer) {
  return static_cast<const ComFace*>(interface_pointer)->object;
}
// The IUnknown slots of any interface I of a layer object.
template <typename I> HRESULT FaceQueryInterface(I* self, REFIID iid, void** out) {
  return ComQuery(ComObjectOf(self), iid, out);
}
template <typename I> ULONG FaceAddRef(I* self) { return ComAddRef(ComObjectOf(self)); }
template <typename I> ULONG FaceRelease(I* self) { return ComRelease(ComObjectOf(self)); }
#define WCE_FACE_IUNKNOWN(I) \
  .QueryInterface = FaceQueryInterface<I>, .AddRef = FaceAddRef<I>, .Release = FaceRelease<I>

// A slot the layer does not serve: E_NOTIMPL, whatever its arguments.
template <typename Slot> struct NotServed;
template <typename... A> struct NotServed<HRESULT (*)(A...)> {
  static HRESULT Call(A...) { return E_NOTIMPL; }
};
#define WCE_NOT_SERVED(Vtbl, slot) .slot = NotServed<decltype(Vtbl::slot)>::Call
#define WCE_FACE_IDISPATCH(I)                                              \
  WCE_FACE_IUNKNOWN(I), WCE_NOT_SERVED(I##Vtbl, GetTypeInfoCount),        \
      WCE_NOT_SERVED(I##Vtbl, GetTypeInfo), WCE_NOT_SERVED(I##Vtbl, GetIDsOfNames), \
      WCE_NOT_SERVED(I##Vtbl, Invoke)

// Logs a COM method call; 0 when it goes ahead, else the failure a rule asks for (E_FAIL
// when the rule's error is no failure code).
HRESULT ComCallFails(const char* name, std::initializer_list<uint32_t> args = {});

// The class table (lock not held).
void ComRegisterClass(REFCLSID clsid, HRESULT (*create)(REFCLSID, REFIID, void**));

// Resets after the class table was emptied: each facility registers its classes again.

void MediaReset();
void ImagingReset();
void PoomReset();

}  // namespace wce
