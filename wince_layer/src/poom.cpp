// The contacts store: the application object (made from the class table, logged on before its
// folders open), the contacts folder, its item collection and contact items that carry a copy
// of their texts until Save. Every method is logged under "Interface::Method" and can be
// failed by a rule.

#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "com_internal.h"
#include "layer_internal.h"
#include "wince_control.h"

namespace wce {
namespace {

// Serves a contacts store through COM objects built by hand: C-style method tables over a shared
// object and face layout. Control runs from the application object to the folder, to its item
// collection, to single items. Folder and collection hold no data and read the one global store,
// while an item holds its own copy of the texts, written back by Save. The oid links an item to
// its stored contact, and positions in the collection follow the order of the store. The store is
// touched under the layer lock, and the Wince functions at the end reach it without COM.
struct StoredContact {
  LONG oid;
  std::u16string text[kContactAccessors];
};

struct PoomState {
  // Kept in order of adding; the collection's positions and WinceContactOidAt both index this
  // order, so an erase shifts every later contact down by one.
  std::vector<StoredContact> contacts;
  LONG next_oid = 1;
  // Number of application objects now logged on, not of Logon calls.
  int logons = 0;
};
PoomState poom;

// Index of oid in the store, -1 when absent (lock held).
int IndexOf(LONG oid) {
  for (size_t i = 0; i < poom.contacts.size(); ++i) {
    if (poom.contacts[i].oid == oid) return static_cast<int>(i);
  }
  return -1;
}

// Every face of these objects serves IUnknown and IDispatch as well as its own interface.
struct Single {
  // Must stay the first member: the code casts a ComObject pointer straight to Single, which works
  // only while both share one address.
  ComObject object;
  ComFace face;
  const IID* iid;
};
struct App : Single {
  bool logged_on = false;
};
struct Item : Single {
  LONG oid = 0;  // 0 until a new item is saved
  std::u16string text[kContactAccessors];
};

// One face answers for all three ids because each method table begins with the IUnknown entries,
// followed by those of IDispatch.
ComFace* SingleFace(ComObject* object, REFIID iid) {
  Single* s = reinterpret_cast<Single*>(object);
  return iid == IID_IUnknown || iid == IID_IDispatch || iid == *s->iid ? &s->face : nullptr;
}
void AppDestroy(ComObject* object) {
  App* a = static_cast<App*>(reinterpret_cast<Single*>(object));
  // An object released without Logoff still gives its logon back, so the count does not stay
  // raised.
  if (a->logged_on) {
    LayerLock();
    --poom.logons;
    LayerUnlock();
  }
  delete a;
}
void SingleDestroy(ComObject* object) { delete reinterpret_cast<Single*>(object); }
// Single has no virtual destructor, so the item is deleted as its real type; otherwise its texts
// would not be destroyed.
void ItemDestroy(ComObject* object) { delete static_cast<Item*>(reinterpret_cast<Single*>(object)); }
const ComClass kAppClass = {SingleFace, AppDestroy};
// Shared by the folder and the collection, which add nothing to Single and differ only in method
// table and interface id.
const ComClass kSingleClass = {SingleFace, SingleDestroy};
const ComClass kItemClass = {SingleFace, ItemDestroy};

// Takes a freshly allocated object and sets up its count, face and interface id. The functions
// that hand out FaceOf of the result add no reference: the one from here passes to the caller.
template <typename T> T* Start(T* s, const ComClass* cls, const void* vtbl, const IID* iid) {
  ComObjectStart(&s->object, cls);
  ComFaceStart(&s->face, vtbl, &s->object);
  s->iid = iid;
  return s;
}
template <typename I> I* FaceOf(Single* s) { return reinterpret_cast<I*>(&s->face); }
App* AppOf(const void* face) { return static_cast<App*>(reinterpret_cast<Single*>(ComObjectOf(face))); }
Item* ItemOf(const void* face) { return static_cast<Item*>(reinterpret_cast<Single*>(ComObjectOf(face))); }

// QueryInterface, logged and failable under the interface's name.
#define WCE_POOM_QUERY(I)                                                      \
  HRESULT I##Query(I* self, REFIID iid, void** out) {                          \
    if (out != nullptr) *out = nullptr;                                        \
    if (HRESULT hr = ComCallFails(#I "::QueryInterface", {iid.Data1})) return hr; \
    return ComQuery(ComObjectOf(self), iid, out);                              \
  }
// Fills the seven entries that each table starts with. It has to come first in an initializer,
// since designated initializers must follow the order of declaration.
#define WCE_POOM_DISPATCH(I)                                                   \
  .QueryInterface = I##Query, .AddRef = FaceAddRef<I>, .Release = FaceRelease<I>, \
  WCE_NOT_SERVED(I##Vtbl, GetTypeInfoCount), WCE_NOT_SERVED(I##Vtbl, GetTypeInfo), \
  WCE_NOT_SERVED(I##Vtbl, GetIDsOfNames), WCE_NOT_SERVED(I##Vtbl, Invoke)

WCE_POOM_QUERY(IPOutlookApp)
WCE_POOM_QUERY(IFolder)
WCE_POOM_QUERY(IPOutlookItemCollection)
WCE_POOM_QUERY(IContact)

// ---- Contact items ----

const IContactVtbl* ContactVtbl();
Item* NewItem() { return Start(new Item, &kItemClass, ContactVtbl(), &IID_IContact); }

// A new item holding the stored contact at index (lock held).
IDispatch* ItemFromStore(size_t index) {
  // The item is a snapshot: two items made from one contact do not see each other's edits, and the
  // later Save overwrites all the texts, not just the changed ones.
  Item* item = NewItem();
  item->oid = poom.contacts[index].oid;
  for (int k = 0; k < kContactAccessors; ++k) item->text[k] = poom.contacts[index].text[k];
  return FaceOf<IDispatch>(item);
}

// K is fixed at compile time, one function per accessor, as the call itself carries no index. The
// out value is cleared first, so a call failed by a rule leaves null there. On success the caller
// owns the string and frees it.
template <int K> HRESULT GetProperty(IContact* self, BSTR* value) {
  if (value != nullptr) *value = nullptr;
  if (HRESULT hr = ComCallFails("IContact::get_Property", {static_cast<uint32_t>(K)})) return hr;
  if (value == nullptr) return E_POINTER;
  const std::u16string& text = ItemOf(self)->text[K];
  *value = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *value == nullptr ? E_OUTOFMEMORY : HRESULT{S_OK};
}

// Changes only the item's copy; the store sees it at Save. The length comes from the BSTR, so
// embedded zero units are kept.
template <int K> HRESULT PutProperty(IContact* self, BSTR value) {
  if (HRESULT hr = ComCallFails("IContact::put_Property", {static_cast<uint32_t>(K)})) return hr;
  // A null BSTR is the empty text.
  ItemOf(self)->text[K].assign(value == nullptr ? u"" : value, SysStringLen(value));
  return S_OK;
}

HRESULT ContactSave(IContact* self) {
  if (HRESULT hr = ComCallFails("IContact::Save")) return hr;
  Item* item = ItemOf(self);
  HRESULT hr = S_OK;
  LayerLock();
  // The first Save adds a contact and later ones overwrite it. With next_oid 1, a new item gets
  // oid 1 and next_oid becomes 2; its second Save finds oid 1 and replaces the texts in place.
  if (item->oid == 0) {
    StoredContact c;
    c.oid = poom.next_oid++;
    for (int k = 0; k < kContactAccessors; ++k) c.text[k] = item->text[k];
    poom.contacts.push_back(std::move(c));
    // Read back from the store because c has been moved from.
    item->oid = poom.contacts.back().oid;
  } else if (int i = IndexOf(item->oid); i >= 0) {
    for (int k = 0; k < kContactAccessors; ++k) poom.contacts[static_cast<size_t>(i)].text[k] = item->text[k];
  } else {
    hr = E_FAIL;  // deleted meanwhile
  }
  LayerUnlock();
  return hr;
}

HRESULT ContactDelete(IContact* self) {
  if (HRESULT hr = ComCallFails("IContact::Delete")) return hr;
  Item* item = ItemOf(self);
  LayerLock();
  // An unsaved item has nothing to delete and gives E_FAIL. After a delete the item keeps its oid,
  // so a later Save fails rather than adding the contact again.
  int i = item->oid == 0 ? -1 : IndexOf(item->oid);
  if (i >= 0) poom.contacts.erase(poom.contacts.begin() + i);
  LayerUnlock();
  return i >= 0 ? HRESULT{S_OK} : E_FAIL;
}

HRESULT ContactGetOid(IContact* self, LONG* oid) {
  if (HRESULT hr = ComCallFails("IContact::get_Oid")) return hr;
  if (oid == nullptr) return E_POINTER;
  *oid = ItemOf(self)->oid;
  return S_OK;
}

// Expands K over 0 to kContactAccessors - 1, which puts the getter and setter for accessor K in
// slot K of their arrays.
template <size_t... K> constexpr IContactVtbl MakeContactVtbl(std::index_sequence<K...>) {
  return IContactVtbl{
      WCE_POOM_DISPATCH(IContact),
      .get_Property = {GetProperty<static_cast<int>(K)>...},
      .put_Property = {PutProperty<static_cast<int>(K)>...},
      .Save = ContactSave,
      .Delete = ContactDelete,
      WCE_NOT_SERVED(IContactVtbl, Copy),
      WCE_NOT_SERVED(IContactVtbl, Display),
      .get_Oid = ContactGetOid,
  };
}
const IContactVtbl kContactVtbl = MakeContactVtbl(std::make_index_sequence<kContactAccessors>());
// NewItem needs the table before it can be defined, since the table names the functions above;
// this accessor, declared early, breaks the circle.
const IContactVtbl* ContactVtbl() { return &kContactVtbl; }

// ---- The item collection and the folder ----

bool InCollection(int position) { return position >= 1 && static_cast<size_t>(position) <= poom.contacts.size(); }

// The new item is not in the store yet: get_Count stays the same until its Save.
HRESULT CollectionAdd(IPOutlookItemCollection*, IDispatch** item) {
  if (item != nullptr) *item = nullptr;
  if (HRESULT hr = ComCallFails("IPOutlookItemCollection::Add")) return hr;
  if (item == nullptr) return E_POINTER;
  *item = FaceOf<IDispatch>(NewItem());
  return S_OK;
}

HRESULT CollectionCount(IPOutlookItemCollection*, int* count) {
  if (HRESULT hr = ComCallFails("IPOutlookItemCollection::get_Count")) return hr;
  if (count == nullptr) return E_POINTER;
  LayerLock();
  *count = static_cast<int>(poom.contacts.size());
  LayerUnlock();
  return S_OK;
}

HRESULT CollectionItem(IPOutlookItemCollection*, int position, IDispatch** item) {
  if (item != nullptr) *item = nullptr;
  if (HRESULT hr = ComCallFails("IPOutlookItemCollection::Item", {static_cast<uint32_t>(position)})) return hr;
  if (item == nullptr) return E_POINTER;
  LayerLock();
  bool in = InCollection(position);
  // Positions start at 1, so position 1 is index 0; position 0 and anything above the count give
  // E_INVALIDARG.
  if (in) *item = ItemFromStore(static_cast<size_t>(position - 1));
  LayerUnlock();
  return in ? HRESULT{S_OK} : E_INVALIDARG;
}

HRESULT CollectionRemove(IPOutlookItemCollection*, int position) {
  if (HRESULT hr = ComCallFails("IPOutlookItemCollection::Remove", {static_cast<uint32_t>(position)})) return hr;
  LayerLock();
  bool in = InCollection(position);
  // Later contacts move down: after removing position 1 of 3, the old position 2 is position 1.
  // Removing all by position therefore means taking 1 repeatedly or counting down.
  if (in) poom.contacts.erase(poom.contacts.begin() + (position - 1));
  LayerUnlock();
  return in ? HRESULT{S_OK} : E_INVALIDARG;
}

const IPOutlookItemCollectionVtbl kCollectionVtbl = {
    WCE_POOM_DISPATCH(IPOutlookItemCollection),
    .Add = CollectionAdd,
    .get_Count = CollectionCount,
    WCE_NOT_SERVED(IPOutlookItemCollectionVtbl, Find),
    WCE_NOT_SERVED(IPOutlookItemCollectionVtbl, FindNext),
    .Item = CollectionItem,
    .Remove = CollectionRemove,
};

HRESULT FolderItems(IFolder*, IPOutlookItemCollection** items) {
  if (items != nullptr) *items = nullptr;
  if (HRESULT hr = ComCallFails("IFolder::get_Items")) return hr;
  if (items == nullptr) return E_POINTER;
  Single* c = Start(new Single, &kSingleClass, &kCollectionVtbl, &IID_IPOutlookItemCollection);
  *items = FaceOf<IPOutlookItemCollection>(c);
  return S_OK;
}

HRESULT FolderItemType(IFolder*, int* kind) {
  if (HRESULT hr = ComCallFails("IFolder::get_DefaultItemType")) return hr;
  if (kind == nullptr) return E_POINTER;
  *kind = olContactItem;
  return S_OK;
}

const IFolderVtbl kFolderVtbl = {
    WCE_POOM_DISPATCH(IFolder),
    .get_Items = FolderItems,
    .get_DefaultItemType = FolderItemType,
    WCE_NOT_SERVED(IFolderVtbl, get_Application),
};

// ---- The application object ----

HRESULT AppLogon(IPOutlookApp* self, LONG window) {
  if (HRESULT hr = ComCallFails("IPOutlookApp::Logon", {static_cast<uint32_t>(window)})) return hr;
  App* a = AppOf(self);
  LayerLock();
  // Counted once per object: two Logon calls raise the count by one, and a single Logoff takes it
  // back.
  if (!a->logged_on) ++poom.logons;
  a->logged_on = true;
  LayerUnlock();
  return S_OK;
}

HRESULT AppLogoff(IPOutlookApp* self) {
  if (HRESULT hr = ComCallFails("IPOutlookApp::Logoff")) return hr;
  App* a = AppOf(self);
  LayerLock();
  if (a->logged_on) --poom.logons;
  a->logged_on = false;
  LayerUnlock();
  return S_OK;
}

// This device's store keeps contacts only; its folders open once the object is logged on.
HRESULT AppDefaultFolder(IPOutlookApp* self, int kind, IFolder** folder) {
  if (folder != nullptr) *folder = nullptr;
  if (HRESULT hr = ComCallFails("IPOutlookApp::GetDefaultFolder", {static_cast<uint32_t>(kind)})) return hr;
  if (folder == nullptr) return E_POINTER;
  // The logon is checked before the kind, so an object not logged on gets E_FAIL even for a folder
  // that does not exist.
  if (!AppOf(self)->logged_on) return E_FAIL;
  if (kind != olFolderContacts) return E_INVALIDARG;
  Single* f = Start(new Single, &kSingleClass, &kFolderVtbl, &IID_IFolder);
  *folder = FaceOf<IFolder>(f);
  return S_OK;
}

HRESULT AppItemFromOid(IPOutlookApp* self, LONG oid, IDispatch** item) {
  if (item != nullptr) *item = nullptr;
  if (HRESULT hr = ComCallFails("IPOutlookApp::GetItemFromOid", {static_cast<uint32_t>(oid)})) return hr;
  if (item == nullptr) return E_POINTER;
  if (!AppOf(self)->logged_on) return E_FAIL;
  LayerLock();
  int i = IndexOf(oid);
  if (i >= 0) *item = ItemFromStore(static_cast<size_t>(i));
  LayerUnlock();
  return i >= 0 ? HRESULT{S_OK} : E_INVALIDARG;
}

const IPOutlookAppVtbl kAppVtbl = {
    WCE_POOM_DISPATCH(IPOutlookApp),
    .Logon = AppLogon,
    .Logoff = AppLogoff,
    WCE_NOT_SERVED(IPOutlookAppVtbl, get_Version),
    .GetDefaultFolder = AppDefaultFolder,
    WCE_NOT_SERVED(IPOutlookAppVtbl, CreateItem),
    .GetItemFromOid = AppItemFromOid,
};

HRESULT AppCreate(REFCLSID, REFIID iid, void** out) {
  App* a = Start(new App, &kAppClass, &kAppVtbl, &IID_IPOutlookApp);
  HRESULT hr = ComQuery(&a->object, iid, out);
  // Drops the reference from Start. After a successful query the caller's reference keeps the
  // object alive; after a failed one this destroys it.
  ComRelease(&a->object);
  return hr;
}

}  // namespace

void PoomReset() {
  LayerLock();
  poom.contacts.clear();
  poom.next_oid = 1;
  poom.logons = 0;
  LayerUnlock();
  // Puts AppCreate in the class table under CLSID_Application, which is how a program comes to the
  // application object.
  ComRegisterClass(CLSID_Application, AppCreate);
}

// Adds a contact with empty texts, visible to the collection at once, unlike an item from
// CollectionAdd.
LONG WinceContactAdd() {
  LayerLock();
  StoredContact c;
  c.oid = poom.next_oid++;
  poom.contacts.push_back(std::move(c));
  LONG oid = poom.contacts.back().oid;
  LayerUnlock();
  return oid;
}

bool WinceContactSet(LONG oid, int accessor, const WCHAR* text) {
  if (accessor < 0 || accessor >= kContactAccessors) return false;
  LayerLock();
  int i = IndexOf(oid);
  if (i >= 0) poom.contacts[static_cast<size_t>(i)].text[accessor] = text == nullptr ? u"" : text;
  LayerUnlock();
  return i >= 0;
}

// On false the text is left untouched; when the contact is found, text must not be null.
bool WinceContactGet(LONG oid, int accessor, std::u16string* text) {
  if (accessor < 0 || accessor >= kContactAccessors) return false;
  LayerLock();
  int i = IndexOf(oid);
  if (i >= 0) *text = poom.contacts[static_cast<size_t>(i)].text[accessor];
  LayerUnlock();
  return i >= 0;
}

int WinceContactCount() {
  LayerLock();
  int n = static_cast<int>(poom.contacts.size());
  LayerUnlock();
  return n;
}

// Counts from 0, unlike the collection's positions, and gives 0 when out of range, the value an
// unsaved item carries as its oid.
LONG WinceContactOidAt(int index) {
  LayerLock();
  LONG oid = index >= 0 && static_cast<size_t>(index) < poom.contacts.size()
                 ? poom.contacts[static_cast<size_t>(index)].oid : 0;
  LayerUnlock();
  return oid;
}

// Sets the oid for the next contact added: after 50, the next one gets 50 and the one after it 51.
void WinceContactSetNextOid(LONG oid) {
  LayerLock();
  poom.next_oid = oid;
  LayerUnlock();
}

int WincePoomLogons() {
  LayerLock();
  int n = poom.logons;
  LayerUnlock();
  return n;
}

}  // namespace wce
