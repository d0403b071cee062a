// The Pocket Outlook store's object model as loader_wince reaches the address book, in the C
// binding: the application object (log on, the default folders), the contacts folder, its item
// collection and the contact items. Included from the end of wince_api.h, after wce/com.h.
#pragma once

#include <stddef.h>

namespace wce {

typedef int16_t VARIANT_BOOL;

inline constexpr CLSID CLSID_Application{0x05058F22, 0x20BE, 0x11D2, {0x8F, 0x18, 0x00, 0x00, 0xF8, 0x7A, 0x43, 0x35}};
inline constexpr IID IID_IPOutlookApp{0x05058F23, 0x20BE, 0x11D2, {0x8F, 0x18, 0x00, 0x00, 0xF8, 0x7A, 0x43, 0x35}};
inline constexpr IID IID_IFolder{0x05058F24, 0x20BE, 0x11D2, {0x8F, 0x18, 0x00, 0x00, 0xF8, 0x7A, 0x43, 0x35}};
inline constexpr IID IID_IPOutlookItemCollection{0xF06748C0, 0x21A5, 0x11D2, {0x8F, 0x18, 0x00, 0x00, 0xF8, 0x7A, 0x43, 0x35}};
inline constexpr IID IID_IContact{0x7F804E40, 0x2010, 0x11D2, {0x8F, 0x18, 0x00, 0x00, 0xF8, 0x7A, 0x43, 0x35}};

// Folder kinds of GetDefaultFolder and item kinds of a folder.
enum : int { olFolderCalendar = 9, olFolderContacts = 10, olFolderTasks = 13 };
enum : int { olAppointmentItem = 1, olContactItem = 2, olTaskItem = 3 };

struct IFolder;
struct IPOutlookItemCollection;

// Its folders open only while it is logged on; this device's store has the contacts folder alone.
#define WCE_IPOUTLOOKAPP_METHODS(I)                                        \
  WCE_IDISPATCH_METHODS(I)                                                 \
  HRESULT (*Logon)(I* self, LONG window);                                  \
  HRESULT (*Logoff)(I* self);                                              \
  HRESULT (*get_Version)(I* self, BSTR* version);                          \
  HRESULT (*GetDefaultFolder)(I* self, int kind, IFolder** folder);        \
  HRESULT (*CreateItem)(I* self, int kind, IDispatch** item);              \
  HRESULT (*GetItemFromOid)(I* self, LONG oid, IDispatch** item);
WCE_INTERFACE(IPOutlookApp, WCE_IPOUTLOOKAPP_METHODS(IPOutlookApp))

#define WCE_IFOLDER_METHODS(I)                                             \
  WCE_IDISPATCH_METHODS(I)                                                 \
  HRESULT (*get_Items)(I* self, IPOutlookItemCollection** items);          \
  HRESULT (*get_DefaultItemType)(I* self, int* kind);                      \
  HRESULT (*get_Application)(I* self, IPOutlookApp** application);
WCE_INTERFACE(IFolder, WCE_IFOLDER_METHODS(IFolder))

// Positions count from 1.
#define WCE_IPOUTLOOKITEMCOLLECTION_METHODS(I)                             \
  WCE_IDISPATCH_METHODS(I)                                                 \
  HRESULT (*Add)(I* self, IDispatch** item);                               \
  HRESULT (*get_Count)(I* self, int* count);                               \
  HRESULT (*Find)(I* self, BSTR restriction, IDispatch** item);            \
  HRESULT (*FindNext)(I* self, IDispatch** item);                          \
  HRESULT (*Item)(I* self, int position, IDispatch** item);                \
  HRESULT (*Remove)(I* self, int position);
WCE_INTERFACE(IPOutlookItemCollection, WCE_IPOUTLOOKITEMCOLLECTION_METHODS(IPOutlookItemCollection))

// A contact item's properties are reached by their accessor number k: the getter of accessor
// k is method 7 + k of the interface, its setter method 57 + k. This device's store keeps every
// property as text. Changes are the item's own until Save writes them to the store (an item
// made by Add enters the store then, and has object id 0 before).
enum : int { kContactAccessors = 50 };
#define WCE_ICONTACT_METHODS(I)                                            \
  WCE_IDISPATCH_METHODS(I)                                                 \
  HRESULT (*get_Property[kContactAccessors])(I* self, BSTR* value);        \
  HRESULT (*put_Property[kContactAccessors])(I* self, BSTR value);         \
  HRESULT (*Save)(I* self);                                                \
  HRESULT (*Delete)(I* self);                                              \
  HRESULT (*Copy)(I* self, I** copy);                                      \
  HRESULT (*Display)(I* self);                                             \
  HRESULT (*get_Oid)(I* self, LONG* oid);
WCE_INTERFACE(IContact, WCE_ICONTACT_METHODS(IContact))
static_assert(offsetof(IContactVtbl, get_Property) == 7 * sizeof(void*), "getter of accessor k: method 7 + k");
static_assert(offsetof(IContactVtbl, put_Property) == 57 * sizeof(void*), "setter of accessor k: method 57 + k");

}  // namespace wce
