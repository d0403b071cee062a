// The filter mapper and the filters it reports: a registered filter's class makes a filter
// with an input pin and then an output pin, and a file source (IFileSourceFilter) when it was
// registered as one. REGFILTER records come in task memory, as the caller frees them.

#include <string.h>

#include <string>
#include <vector>

#include "com_internal.h"
#include "dshow_internal.h"
#include "layer_internal.h"
#include "wince_control.h"

namespace wce {
namespace {

// Keeps a process-wide list of registered filters, answers mapper searches from it and creates the
// filter objects themselves. Registration adds an entry and ties its class to FilterCreate; a
// search copies the matching class ids into an enumerator, and creating one of those classes looks
// the entry up again. A filter hands out a pin enumerator, whose pins lead back to the filter, so
// PinSourceFile can get from a pin to the name given to Load. The layer lock guards the list and
// each filter's file name. Objects keep what they need alive by reference counts.
struct FilterEntry {
  CLSID clsid;
  GUID major, subtype;
  bool file_source;
};

struct MapperState {
  std::vector<FilterEntry> filters;
};
// Shared by every mapper object and by the registration functions, so it is read and changed only
// under the layer lock.
MapperState mapper;

// Call with the layer lock held. The pointer goes into the vector, so it is good only until the
// list next changes; null means the class is not registered.
const FilterEntry* EntryFor(REFCLSID clsid) {
  for (const FilterEntry& e : mapper.filters) {
    if (e.clsid == clsid) return &e;
  }
  return nullptr;
}

// ---- A filter and its pins ----------------------------------------------------------------
struct Filter {
  // Must stay the first member, here and in the other object structs: the face and destroy
  // functions cast a ComObject pointer straight to the whole struct.
  ComObject object;
  ComFace base, source;
  CLSID clsid;
  // Copied from the entry at creation, so registering the class again does not change filters that
  // already exist.
  bool file_source;
  // Empty until Load stores a name; guarded by the layer lock.
  std::u16string file;
};
struct Pin {
  ComObject object;
  ComFace pin;
  Filter* filter;  // holds a reference
  PIN_DIRECTION direction;
};
struct PinList {
  ComObject object;
  ComFace list;
  // Holds a reference, taken in EnumPins and dropped in PinListDestroy, so the enumerator may
  // outlive the caller's own hold on the filter.
  Filter* filter;
  size_t next = 0;
};

Filter* FilterOf(const void* face) { return reinterpret_cast<Filter*>(ComObjectOf(face)); }

HRESULT QueryDirection(IPin* self, PIN_DIRECTION* direction) {
  // A failure from ComCallFails ends the call before the arguments are checked or anything is
  // written; the other methods that use it do the same.
  if (HRESULT hr = ComCallFails("IPin::QueryDirection")) return hr;
  if (direction == nullptr) return E_POINTER;
  *direction = reinterpret_cast<Pin*>(ComObjectOf(self))->direction;
  return S_OK;
}

#define WCE_PIN_NOT_SERVED(slot) WCE_NOT_SERVED(IPinVtbl, slot)
const IPinVtbl kPinVtbl = {
    WCE_FACE_IUNKNOWN(IPin),
    WCE_PIN_NOT_SERVED(Connect), WCE_PIN_NOT_SERVED(ReceiveConnection),
    WCE_PIN_NOT_SERVED(Disconnect), WCE_PIN_NOT_SERVED(ConnectedTo),
    WCE_PIN_NOT_SERVED(ConnectionMediaType), WCE_PIN_NOT_SERVED(QueryPinInfo),
    .QueryDirection = QueryDirection,
    WCE_PIN_NOT_SERVED(QueryId), WCE_PIN_NOT_SERVED(QueryAccept),
    WCE_PIN_NOT_SERVED(EnumMediaTypes), WCE_PIN_NOT_SERVED(QueryInternalConnections),
    WCE_PIN_NOT_SERVED(EndOfStream), WCE_PIN_NOT_SERVED(BeginFlush),
    WCE_PIN_NOT_SERVED(EndFlush), WCE_PIN_NOT_SERVED(NewSegment),
};

ComFace* PinFace(ComObject* object, REFIID iid) {
  Pin* p = reinterpret_cast<Pin*>(object);
  return iid == IID_IUnknown || iid == IID_IPin ? &p->pin : nullptr;
}
void PinDestroy(ComObject* object) {
  Pin* p = reinterpret_cast<Pin*>(object);
  // Gives back the reference PinsNext took; this may be the filter's last one, so the pin must not
  // touch the filter afterwards.
  ComRelease(&p->filter->object);
  delete p;
}
const ComClass kPinClass = {PinFace, PinDestroy};

// Makes new pin objects on each call, so after a Reset the same filter yields different pointers;
// what the pins share lives in the filter. Asking for 3 at the start stores 2 pins, sets fetched
// to 2 and returns S_FALSE; asking for 1 at a time gives the input pin, the output pin, then
// S_FALSE with 0.
HRESULT PinsNext(IEnumPins* self, ULONG count, IPin** pins, ULONG* fetched) {
  if (HRESULT hr = ComCallFails("IEnumPins::Next", {count})) return hr;
  if (pins == nullptr) return E_POINTER;
  PinList* list = reinterpret_cast<PinList*>(ComObjectOf(self));
  ULONG n = 0;
  while (n < count && list->next < 2) {
    Pin* p = new Pin;
    ComObjectStart(&p->object, &kPinClass);
    ComFaceStart(&p->pin, &kPinVtbl, &p->object);
    p->filter = list->filter;
    ComAddRef(&p->filter->object);
    // The position alone decides the direction: 0 is the input pin, 1 the output pin.
    p->direction = list->next++ == 0 ? PINDIR_INPUT : PINDIR_OUTPUT;
    pins[n++] = reinterpret_cast<IPin*>(&p->pin);
  }
  if (fetched != nullptr) *fetched = n;
  return n == count ? HRESULT{S_OK} : S_FALSE;
}

HRESULT PinsReset(IEnumPins* self) {
  reinterpret_cast<PinList*>(ComObjectOf(self))->next = 0;
  return S_OK;
}

const IEnumPinsVtbl kPinListVtbl = {
    WCE_FACE_IUNKNOWN(IEnumPins),
    .Next = PinsNext,
    WCE_NOT_SERVED(IEnumPinsVtbl, Skip),
    .Reset = PinsReset,
    WCE_NOT_SERVED(IEnumPinsVtbl, Clone),
};

ComFace* PinListFace(ComObject* object, REFIID iid) {
  PinList* l = reinterpret_cast<PinList*>(object);
  return iid == IID_IUnknown || iid == IID_IEnumPins ? &l->list : nullptr;
}
void PinListDestroy(ComObject* object) {
  PinList* l = reinterpret_cast<PinList*>(object);
  ComRelease(&l->filter->object);
  delete l;
}
const ComClass kPinListClass = {PinListFace, PinListDestroy};

HRESULT EnumPins(IBaseFilter* self, IEnumPins** pins) {
  if (HRESULT hr = ComCallFails("IBaseFilter::EnumPins")) return hr;
  if (pins == nullptr) return E_POINTER;
  PinList* l = new PinList;
  ComObjectStart(&l->object, &kPinListClass);
  ComFaceStart(&l->list, &kPinListVtbl, &l->object);
  l->filter = FilterOf(self);
  ComAddRef(&l->filter->object);
  *pins = reinterpret_cast<IEnumPins*>(&l->list);
  return S_OK;
}

HRESULT GetClassID(IBaseFilter* self, CLSID* clsid) {
  if (clsid == nullptr) return E_POINTER;
  *clsid = FilterOf(self)->clsid;
  return S_OK;
}

#define WCE_BF_NOT_SERVED(slot) WCE_NOT_SERVED(IBaseFilterVtbl, slot)
const IBaseFilterVtbl kFilterVtbl = {
    WCE_FACE_IUNKNOWN(IBaseFilter),
    .GetClassID = GetClassID,
    WCE_BF_NOT_SERVED(Stop), WCE_BF_NOT_SERVED(Pause), WCE_BF_NOT_SERVED(Run),
    WCE_BF_NOT_SERVED(GetState), WCE_BF_NOT_SERVED(SetSyncSource), WCE_BF_NOT_SERVED(GetSyncSource),
    .EnumPins = EnumPins,
    WCE_BF_NOT_SERVED(FindPin), WCE_BF_NOT_SERVED(QueryFilterInfo),
    WCE_BF_NOT_SERVED(JoinFilterGraph), WCE_BF_NOT_SERVED(QueryVendorInfo),
};

// Only records the name and ignores the media type; the file is not opened here, so a missing file
// still gives S_OK. A second Load replaces the first name.
HRESULT Load(IFileSourceFilter* self, LPCOLESTR file, const AM_MEDIA_TYPE*) {
  if (HRESULT hr = ComCallFails("IFileSourceFilter::Load")) return hr;
  if (file == nullptr) return E_POINTER;
  LayerLock();
  FilterOf(self)->file = file;
  LayerUnlock();
  return S_OK;
}

const IFileSourceFilterVtbl kSourceVtbl = {
    WCE_FACE_IUNKNOWN(IFileSourceFilter),
    .Load = Load,
    WCE_NOT_SERVED(IFileSourceFilterVtbl, GetCurFile),
};

ComFace* FilterFace(ComObject* object, REFIID iid) {
  Filter* f = reinterpret_cast<Filter*>(object);
  if (iid == IID_IUnknown || iid == IID_IBaseFilter) return &f->base;
  // The source face is started on every filter but handed out only when the class was registered
  // as a file source; otherwise the query finds no such interface.
  if (iid == IID_IFileSourceFilter && f->file_source) return &f->source;
  return nullptr;
}
void FilterDestroy(ComObject* object) { delete reinterpret_cast<Filter*>(object); }
const ComClass kFilterClass = {FilterFace, FilterDestroy};

HRESULT FilterCreate(REFCLSID clsid, REFIID iid, void** out) {
  LayerLock();
  const FilterEntry* e = EntryFor(clsid);
  // Copied out under the lock, since the entry may move or vanish once the lock is released.
  bool known = e != nullptr, file_source = known && e->file_source;
  LayerUnlock();
  if (!known) return REGDB_E_CLASSNOTREG;
  Filter* f = new Filter;
  ComObjectStart(&f->object, &kFilterClass);
  ComFaceStart(&f->base, &kFilterVtbl, &f->object);
  ComFaceStart(&f->source, &kSourceVtbl, &f->object);
  f->clsid = clsid;
  f->file_source = file_source;
  HRESULT hr = ComQuery(&f->object, iid, out);
  // Drops the creator's reference. After a successful query the caller's reference keeps the
  // filter; after a failed one this release destroys it, so nothing leaks.
  ComRelease(&f->object);
  return hr;
}

// ---- The mapper's list of matching filters ------------------------------------------------
struct RegList {
  ComObject object;
  ComFace list;
  // A snapshot of class ids taken at the search, so RegNext needs no lock and later registrations
  // do not disturb a running enumeration.
  std::vector<CLSID> found;
  size_t next = 0;
};

// With three matches, asking for 2 returns two records and S_OK; asking for 2 again returns one
// record and S_FALSE.
HRESULT RegNext(IEnumRegFilters* self, ULONG count, REGFILTER** filters, ULONG* fetched) {
  if (HRESULT hr = ComCallFails("IEnumRegFilters::Next", {count})) return hr;
  if (filters == nullptr) return E_POINTER;
  RegList* l = reinterpret_cast<RegList*>(ComObjectOf(self));
  static const char16_t kName[] = u"Layer filter";
  ULONG n = 0;
  while (n < count && l->next < l->found.size()) {
    // One block holds the record and its name behind it, so a single CoTaskMemFree releases both.
    // The name takes 26 bytes: 12 characters and the terminator, two bytes each.
    auto* r = static_cast<REGFILTER*>(CoTaskMemAlloc(sizeof(REGFILTER) + sizeof(kName)));
    if (r == nullptr) break;
    // The position moves on only after the allocation succeeded, so a filter skipped for lack of
    // memory comes up again in the next call.
    r->Clsid = l->found[l->next++];
    r->Name = reinterpret_cast<LPWSTR>(r + 1);
    memcpy(r->Name, kName, sizeof(kName));
    filters[n++] = r;
  }
  if (fetched != nullptr) *fetched = n;
  return n == count ? HRESULT{S_OK} : S_FALSE;
}

const IEnumRegFiltersVtbl kRegListVtbl = {
    WCE_FACE_IUNKNOWN(IEnumRegFilters),
    .Next = RegNext,
    WCE_NOT_SERVED(IEnumRegFiltersVtbl, Skip),
    WCE_NOT_SERVED(IEnumRegFiltersVtbl, Reset),
    WCE_NOT_SERVED(IEnumRegFiltersVtbl, Clone),
};

ComFace* RegListFace(ComObject* object, REFIID iid) {
  RegList* l = reinterpret_cast<RegList*>(object);
  return iid == IID_IUnknown || iid == IID_IEnumRegFilters ? &l->list : nullptr;
}
void RegListDestroy(ComObject* object) { delete reinterpret_cast<RegList*>(object); }
const ComClass kRegListClass = {RegListFace, RegListDestroy};

// GUID_NULL is a wildcard only on the wanted side: a filter registered with a GUID_NULL subtype is
// not found by a search for a specific one.
bool Matches(REFGUID wanted, REFGUID offered) { return wanted == GUID_NULL || wanted == offered; }

// Only the output major type and subtype narrow the search; merit and the flags go no further than
// ComCallFails. Matches come in registration order, and no match still gives S_OK with an empty
// enumerator.
HRESULT EnumMatchingFilters(IFilterMapper*, IEnumRegFilters** out, DWORD merit, BOOL input_needed, CLSID,
                            CLSID, BOOL render, BOOL output_needed, CLSID out_major, CLSID out_sub) {
  if (HRESULT hr = ComCallFails("IFilterMapper::EnumMatchingFilters",
                                {merit, static_cast<uint32_t>(input_needed), static_cast<uint32_t>(render),
                                 static_cast<uint32_t>(output_needed)})) return hr;
  if (out == nullptr) return E_POINTER;
  RegList* l = new RegList;
  ComObjectStart(&l->object, &kRegListClass);
  ComFaceStart(&l->list, &kRegListVtbl, &l->object);
  LayerLock();
  for (const FilterEntry& e : mapper.filters) {
    if (Matches(out_major, e.major) && Matches(out_sub, e.subtype)) l->found.push_back(e.clsid);
  }
  LayerUnlock();
  *out = reinterpret_cast<IEnumRegFilters*>(&l->list);
  return S_OK;
}

#define WCE_FM_NOT_SERVED(slot) WCE_NOT_SERVED(IFilterMapperVtbl, slot)
const IFilterMapperVtbl kMapperVtbl = {
    WCE_FACE_IUNKNOWN(IFilterMapper),
    WCE_FM_NOT_SERVED(RegisterFilter), WCE_FM_NOT_SERVED(RegisterFilterInstance),
    WCE_FM_NOT_SERVED(RegisterPin), WCE_FM_NOT_SERVED(RegisterPinType),
    WCE_FM_NOT_SERVED(UnregisterFilter), WCE_FM_NOT_SERVED(UnregisterFilterInstance),
    WCE_FM_NOT_SERVED(UnregisterPin),
    .EnumMatchingFilters = EnumMatchingFilters,
};

// Has no list of its own, so all mapper objects report the same filters.
struct Mapper {
  ComObject object;
  ComFace mapper;
};
ComFace* MapperFace(ComObject* object, REFIID iid) {
  Mapper* m = reinterpret_cast<Mapper*>(object);
  return iid == IID_IUnknown || iid == IID_IFilterMapper ? &m->mapper : nullptr;
}
void MapperDestroy(ComObject* object) { delete reinterpret_cast<Mapper*>(object); }
const ComClass kMapperClass = {MapperFace, MapperDestroy};

HRESULT MapperCreate(REFCLSID, REFIID iid, void** out) {
  Mapper* m = new Mapper;
  ComObjectStart(&m->object, &kMapperClass);
  ComFaceStart(&m->mapper, &kMapperVtbl, &m->object);
  HRESULT hr = ComQuery(&m->object, iid, out);
  ComRelease(&m->object);
  return hr;
}

}  // namespace

bool PinSourceFile(IPin* pin, std::u16string* file) {
  // The class pointer proves that the object was made by PinsNext; without this check the cast to
  // Pin below would read some other object's memory.
  if (pin == nullptr || ComObjectOf(pin)->cls != &kPinClass) return false;
  Filter* f = reinterpret_cast<Pin*>(ComObjectOf(pin))->filter;
  LayerLock();
  *file = f->file;
  LayerUnlock();
  // The output string is overwritten even when the result is false for an empty name.
  return !file->empty();
}

// Also registers the mapper's own class, which WinceMediaForgetFilters does not do.
void MapperReset() {
  LayerLock();
  mapper.filters.clear();
  LayerUnlock();
  ComRegisterClass(CLSID_FilterMapper, MapperCreate);
}

// Filter classes stay registered with COM, but FilterCreate then finds no entry and returns
// REGDB_E_CLASSNOTREG. Filters already created live on.
void WinceMediaForgetFilters() {
  LayerLock();
  mapper.filters.clear();
  LayerUnlock();
}

void WinceMediaRegisterFilter(REFCLSID clsid, REFGUID major, REFGUID subtype, bool file_source) {
  LayerLock();
  bool found = false;
  for (FilterEntry& e : mapper.filters) {
    // Registering a class again replaces its entry in place, so it keeps its position in search
    // results and is never listed twice.
    if (e.clsid == clsid) e = FilterEntry{clsid, major, subtype, file_source}, found = true;
  }
  if (!found) mapper.filters.push_back(FilterEntry{clsid, major, subtype, file_source});
  LayerUnlock();
  ComRegisterClass(clsid, FilterCreate);
}

}  // namespace wce
