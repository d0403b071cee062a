// The contacts extension over the Pocket Outlook object model. Every operation opens its own
// contacts folder and item collection and lets go of every interface it took before it
// returns; only the logged-on application object lives from init to terminate.
#include "extensions/wince_contacts.h"

#include <string.h>

#include "name_hash.h"
#include "wince_api.h"
#include "host/host_upcalls.h"

namespace {

constexpr uint32_t kContactsExtId = NameHash("n7qContacts");
constexpr const char* kNewContactText = "_NEW_";
enum : int32_t { kNewContactField = 1, kPropertyPresent = 1 };

struct ContactsState {
  wce::IPOutlookApp* app;  // logged on, from init to terminate
  uint8_t comStarted;
};
ContactsState contacts;

// Field number -> the contact item's property accessor and what reading and writing do.
enum : uint8_t { kAnyEntry = 0, kEntryZeroOnly = 1 };
struct FieldRow {
  int32_t entries;   // reported by ContactsGetFieldEntryCount
  int32_t accessor;  // -1: the field has no property
  uint8_t entryRule;
  uint8_t written;   // 0: a write saves the contact but changes nothing
};
const FieldRow kFields[kContactsFields] = {
    {1, 25, kAnyEntry, 0},      {1, 25, kAnyEntry, 1},      {1, 27, kAnyEntry, 1},
    {1, 26, kAnyEntry, 1},      {1, 25, kAnyEntry, 0},      {2, 11, kEntryZeroOnly, 1},
    {1, 6, kAnyEntry, 1},       {2, 9, kEntryZeroOnly, 1},  {3, 5, kEntryZeroOnly, 1},
    {1, 22, kAnyEntry, 1},      {3, 29, kEntryZeroOnly, 1}, {3, 30, kEntryZeroOnly, 1},
    {3, 32, kEntryZeroOnly, 1}, {3, 33, kEntryZeroOnly, 1}, {1, -1, kAnyEntry, 0},
};

const FieldRow* FieldOf(int32_t field) { return field >= 0 && field < kContactsFields ? &kFields[field] : nullptr; }
bool EntryAllowed(const FieldRow* row, int32_t entry) { return row->entryRule == kAnyEntry || entry == 0; }

template <typename I> void ReleaseOf(I** object) {
  if (*object) (*object)->lpVtbl->Release(*object);
  *object = nullptr;
}

// The contacts folder and its item collection, opened for one operation.
struct Chain {
  wce::IFolder* folder;
  wce::IPOutlookItemCollection* items;
};

bool ChainOpen(Chain* c) {
  *c = Chain{};
  if (!contacts.app) return false;
  if (wce::FAILED(contacts.app->lpVtbl->GetDefaultFolder(contacts.app, wce::olFolderContacts, &c->folder)) ||
      !c->folder) {
    c->folder = nullptr;
    return false;
  }
  if (wce::FAILED(c->folder->lpVtbl->get_Items(c->folder, &c->items)) || !c->items) {
    c->items = nullptr;
    ReleaseOf(&c->folder);
    return false;
  }
  return true;
}

void ChainClose(Chain* c) {
  ReleaseOf(&c->items);
  ReleaseOf(&c->folder);
}

// The item's contact interface, or NULL; the item itself is let go.
wce::IContact* ContactAsked(wce::IDispatch* item) {
  wce::IContact* contact = nullptr;
  if (item && wce::FAILED(item->lpVtbl->QueryInterface(item, wce::IID_IContact, reinterpret_cast<void**>(&contact)))) {
    contact = nullptr;
  }
  ReleaseOf(&item);
  return contact;
}

// The contact at position (from 1), or NULL.
wce::IContact* ContactAt(Chain* c, int position) {
  wce::IDispatch* item = nullptr;
  if (wce::FAILED(c->items->lpVtbl->Item(c->items, position, &item))) return nullptr;
  return ContactAsked(item);
}

// The position (from 1) of the contact with id, and the contact itself when wanted; 0 when no
// item that could be fetched has that id.
int ContactFind(Chain* c, int32_t id, wce::IContact** found) {
  int count = 0;
  if (wce::FAILED(c->items->lpVtbl->get_Count(c->items, &count))) return 0;
  for (int position = 1; position <= count; ++position) {
    wce::IContact* contact = ContactAt(c, position);
    if (!contact) continue;
    wce::LONG oid = 0;
    bool match = wce::SUCCEEDED(contact->lpVtbl->get_Oid(contact, &oid)) && oid == id;
    if (match && found) {
      *found = contact;
      return position;
    }
    ReleaseOf(&contact);
    if (match) return position;
  }
  return 0;
}

// The store's text in buffer as the system code page has it: the whole buffer cleared, then
// as many whole units as fit size - 1 bytes.
bool TextStore(wce::BSTR text, char* buffer, int32_t size) {
  memset(buffer, 0, static_cast<size_t>(size));
  int units = static_cast<int>(wce::SysStringLen(text));
  int room = size - 1;
  if (units > room) units = room;
  while (units > 0) {
    int bytes = wce::WideCharToMultiByte(wce::CP_ACP, 0, text, units, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return false;
    if (bytes <= room) {
      return wce::WideCharToMultiByte(wce::CP_ACP, 0, text, units, buffer, room, nullptr, nullptr) == bytes;
    }
    --units;
  }
  return true;
}

// The application's text (its whole length) as a new string of the store; NULL on failure.
wce::BSTR TextMake(const char* text) {
  int bytes = static_cast<int>(strlen(text));
  if (bytes == 0) return wce::SysAllocStringLen(nullptr, 0);
  int units = wce::MultiByteToWideChar(wce::CP_ACP, 0, text, bytes, nullptr, 0);
  if (units <= 0) return nullptr;
  wce::BSTR made = wce::SysAllocStringLen(nullptr, static_cast<wce::UINT>(units));
  if (made && wce::MultiByteToWideChar(wce::CP_ACP, 0, text, bytes, made, units) != units) {
    wce::SysFreeString(made);
    made = nullptr;
  }
  return made;
}

wce::HRESULT PropertyGet(wce::IContact* contact, int32_t accessor, wce::BSTR* value) {
  return contact->lpVtbl->get_Property[accessor](contact, value);
}

}  // namespace

N7Q_APPCALL int32_t ContactsReserved() { return 0; }

N7Q_APPCALL int32_t ContactsGetError() { return ExtApiGetError(kContactsExtId); }

N7Q_APPCALL int32_t ContactsGetInt(int32_t property) {
  if (property == kPropertyPresent) return 1;
  ExtApiSetError(kContactsExtId, 1, kErrorLevelRejected);
  return 1;
}

N7Q_APPCALL int32_t ContactsGetNumRecords() {
  Chain c;
  if (!ChainOpen(&c)) return -1;
  int count = 0;
  bool ok = wce::SUCCEEDED(c.items->lpVtbl->get_Count(c.items, &count));
  ChainClose(&c);
  return ok ? count : -1;
}

N7Q_APPCALL int32_t ContactsGetUID(int32_t position) {
  if (position < 0) return -1;
  Chain c;
  if (!ChainOpen(&c)) return -1;
  int count = 0;
  int32_t id = -1;
  if (wce::SUCCEEDED(c.items->lpVtbl->get_Count(c.items, &count)) && position < count) {
    wce::IContact* contact = ContactAt(&c, position + 1);
    wce::LONG oid = 0;
    if (contact && wce::SUCCEEDED(contact->lpVtbl->get_Oid(contact, &oid))) id = oid;
    ReleaseOf(&contact);
  }
  ChainClose(&c);
  return id;
}

// Only the fields that are read but never written say no; a number that names no field says
// yes (a write to it then fails).
N7Q_APPCALL int32_t ContactsIsFieldWritable(int32_t field) {
  const FieldRow* row = FieldOf(field);
  return row && !row->written ? 0 : 1;
}

N7Q_APPCALL int32_t ContactsGetNumEntries(int32_t id, int32_t field) {
  const FieldRow* row = FieldOf(field);
  if (!row) return -1;
  Chain c;
  if (!ChainOpen(&c)) return -1;
  wce::IContact* contact = nullptr;
  int32_t result = -1;
  if (ContactFind(&c, id, &contact)) {
    wce::BSTR value = nullptr;
    result = row->accessor >= 0 && wce::SUCCEEDED(PropertyGet(contact, row->accessor, &value)) ? 1 : 0;
    wce::SysFreeString(value);
  }
  ReleaseOf(&contact);
  ChainClose(&c);
  return result;
}

N7Q_APPCALL int32_t ContactsGetFieldEntryCount(int32_t field) {
  const FieldRow* row = FieldOf(field);
  return row ? row->entries : -1;
}

N7Q_APPCALL int32_t ContactsGetField(int32_t id, int32_t field, int32_t entry, char* buffer, int32_t size) {
  const FieldRow* row = FieldOf(field);
  // A size of 0 has no room even for the terminator.
  if (!buffer || size < 1 || !row || row->accessor < 0 || !EntryAllowed(row, entry)) return 1;
  Chain c;
  if (!ChainOpen(&c)) return 1;
  wce::IContact* contact = nullptr;
  int32_t result = 1;
  if (ContactFind(&c, id, &contact)) {
    wce::BSTR value = nullptr;
    if (wce::SUCCEEDED(PropertyGet(contact, row->accessor, &value)) && TextStore(value, buffer, size)) result = 0;
    wce::SysFreeString(value);
  }
  ReleaseOf(&contact);
  ChainClose(&c);
  return result;
}

N7Q_APPCALL int32_t ContactsSetField(int32_t id, int32_t field, int32_t entry, const char* text) {
  const FieldRow* row = FieldOf(field);
  if (!text || !row) return 1;
  Chain c;
  if (!ChainOpen(&c)) return 1;
  wce::IContact* contact = nullptr;
  int32_t result = 1;
  if (ContactFind(&c, id, &contact)) {
    wce::BSTR value = TextMake(text);
    bool ok = value != nullptr;
    if (ok && row->written && EntryAllowed(row, entry)) {
      ok = wce::SUCCEEDED(contact->lpVtbl->put_Property[row->accessor](contact, value));
    }
    if (ok && wce::SUCCEEDED(contact->lpVtbl->Save(contact))) result = 0;
    wce::SysFreeString(value);
  }
  ReleaseOf(&contact);
  ChainClose(&c);
  return result;
}

N7Q_APPCALL int32_t ContactsCreate() {
  Chain c;
  if (!ChainOpen(&c)) return 1;
  wce::IDispatch* item = nullptr;
  wce::IContact* contact = nullptr;
  if (wce::SUCCEEDED(c.items->lpVtbl->Add(c.items, &item))) contact = ContactAsked(item);
  int32_t result = 1;
  wce::BSTR value = contact ? TextMake(kNewContactText) : nullptr;
  wce::LONG oid = 0;
  if (value && wce::SUCCEEDED(contact->lpVtbl->put_Property[kFields[kNewContactField].accessor](contact, value)) &&
      wce::SUCCEEDED(contact->lpVtbl->Save(contact)) && wce::SUCCEEDED(contact->lpVtbl->get_Oid(contact, &oid))) {
    result = oid;
  }
  wce::SysFreeString(value);
  ReleaseOf(&contact);
  ChainClose(&c);
  return result;
}

N7Q_APPCALL int32_t ContactsDelete(int32_t id) {
  Chain c;
  if (!ChainOpen(&c)) return 1;
  int position = ContactFind(&c, id, nullptr);
  int32_t result = position && wce::SUCCEEDED(c.items->lpVtbl->Remove(c.items, position)) ? 0 : 1;
  ChainClose(&c);
  return result;
}

int ContactsInit() {
  if (contacts.app) return 0;
  if (wce::FAILED(wce::CoInitializeEx(nullptr, wce::COINIT_MULTITHREADED))) return 1;
  contacts.comStarted = 1;
  wce::IPOutlookApp* app = nullptr;
  if (wce::SUCCEEDED(wce::CoCreateInstance(wce::CLSID_Application, nullptr, wce::CLSCTX_INPROC_SERVER,
                                           wce::IID_IPOutlookApp, reinterpret_cast<void**>(&app))) &&
      app && wce::SUCCEEDED(app->lpVtbl->Logon(app, 0))) {
    contacts.app = app;
    return 0;
  }
  ReleaseOf(&app);
  ContactsTerminate();
  return 1;
}

void ContactsTerminate() {
  if (contacts.app) {
    contacts.app->lpVtbl->Logoff(contacts.app);
    ReleaseOf(&contacts.app);
  }
  if (contacts.comStarted) wce::CoUninitialize();
  contacts.comStarted = 0;
}

#define N7Q_CONTACTS_EXT_ENTRIES(X)                                                              \
  X(ContactsReserved, 0) X(ContactsGetError, 0) X(ContactsGetInt, 0) X(ContactsReserved, 0)      \
  X(ContactsGetNumRecords, 0) X(ContactsGetUID, 0) X(ContactsIsFieldWritable, 0)                 \
  X(ContactsGetNumEntries, 0) X(ContactsGetFieldEntryCount, 0) X(ContactsGetField, 0)           \
  X(ContactsSetField, 0) X(ContactsCreate, 0) X(ContactsDelete, 0)
N7Q_EXT_TABLE(kContactsExtTable, N7Q_CONTACTS_EXT_ENTRIES);
static_assert(sizeof(kContactsExtTable) == 13 * sizeof(uintptr_t), "thirteen slots");

void ExtRegisterContacts() {
  ExtApiRegister("n7qContacts", kContactsExtTable, kContactsExtTableBytes, kContactsExtTableFlags,
                                ContactsInit, ContactsTerminate, 1);
}
