// The contacts store: the application object and its logon, the contacts folder and item
// collection over the seeded contacts, the contact items' property accessors by method number,
// Save and the next object id, every method failing on request, the live-object count, and
// the system code page's conversions that text crosses.

#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "layer_fixture.h"
#include "wince_api.h"

using namespace wce;

namespace {

// Drives the contacts store through its COM objects and compares the outcome with what the layer's
// own functions report about the store, the call log and the live objects. The path runs from
// application to contacts folder to item collection to contact, and the folder can't be had before
// Logon. The fixture's helpers walk that path and put each reference they obtain in one list,
// which is released before the live counts are checked at the end of each test. Contact properties
// are reached by position in the method table, and their changes stay in the item until Save. The
// last test covers the code page conversions.
typedef HRESULT (*Getter)(IContact*, BSTR*);
typedef HRESULT (*Setter)(IContact*, BSTR);

// Owns the references a test collects and checks for leaks at teardown. A test that obtains an
// interface pointer must either hand it to Keep or release it itself; otherwise the live-object
// count fails.
class ContactsStoreTest : public WinceTest {
 public:
  void SetUp() override {
    WinceTest::SetUp();
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  }
  void TearDown() override {
    // The held references have to go before the counts are taken, and the counts are taken while
    // COM is still initialised.
    ReleaseAll();
    EXPECT_EQ(WinceComLiveObjects(), 0);
    EXPECT_EQ(WinceComLiveStrings(), 0);
    CoUninitialize();
    WinceTest::TearDown();
  }
  // Takes over the caller's reference without adding one, so the caller must not release the
  // object as well. The cast works because a COM interface's method table begins with the three
  // IUnknown methods. Null is ignored, so a failed call's result can be passed straight in.
  template <typename I> void Keep(I* object) {
    if (object) held_.push_back(reinterpret_cast<IUnknown*>(object));
  }
  // Releases in the order of keeping, so an application goes before the folder and collection
  // obtained from it. Clearing the list lets a test call this midway without teardown releasing
  // the same objects again.
  void ReleaseAll() {
    for (IUnknown* u : held_) u->lpVtbl->Release(u);
    held_.clear();
  }
  // Pass false to get an application that is not logged on, either to look at that state or to
  // leave the Logon call to the test. The EXPECT checks don't stop the test, hence the null test
  // before logging on.
  IPOutlookApp* App(bool logon = true) {
    IPOutlookApp* app = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp,
                               reinterpret_cast<void**>(&app)), S_OK);
    Keep(app);
    if (app && logon) {
      EXPECT_EQ(app->lpVtbl->Logon(app, 0), S_OK);
    }
    return app;
  }
  // The application must be logged on already. Both the folder and the collection are kept, so one
  // call adds two live objects.
  IPOutlookItemCollection* Items(IPOutlookApp* app) {
    IFolder* folder = nullptr;
    EXPECT_EQ(app->lpVtbl->GetDefaultFolder(app, olFolderContacts, &folder), S_OK);
    Keep(folder);
    IPOutlookItemCollection* items = nullptr;
    if (folder) {
      EXPECT_EQ(folder->lpVtbl->get_Items(folder, &items), S_OK);
    }
    Keep(items);
    return items;
  }
  // Positions count from 1. QueryInterface hands out a reference of its own, so the IDispatch one
  // is released here and the contact's goes to the held list. Returns null when either step fails.
  IContact* At(IPOutlookItemCollection* items, int position) {
    IDispatch* item = nullptr;
    EXPECT_EQ(items->lpVtbl->Item(items, position, &item), S_OK);
    IContact* contact = nullptr;
    if (item) {
      EXPECT_EQ(item->lpVtbl->QueryInterface(item, IID_IContact, reinterpret_cast<void**>(&contact)), S_OK);
      item->lpVtbl->Release(item);
    }
    Keep(contact);
    return contact;
  }
  // The method of the contact interface at that number, counted from QueryInterface.
  static const void* Method(IContact* contact, int number) {
    // Views the method table as a plain array of pointers, which holds as long as the table has
    // nothing but method pointers in it. QueryInterface is number 0.
    return reinterpret_cast<const void* const*>(contact->lpVtbl)[number];
  }
  // Getters start at method 7, so accessor 25 is method 32. The text is copied by its stored
  // length before the string is freed, and SysFreeString accepts the null left by a failure.
  // "(failed)" keeps an error apart from an empty property.
  static std::u16string Read(IContact* contact, int accessor) {
    BSTR value = nullptr;
    HRESULT hr = reinterpret_cast<Getter>(Method(contact, 7 + accessor))(contact, &value);
    std::u16string text = hr == S_OK ? std::u16string(value, SysStringLen(value)) : u"(failed)";
    SysFreeString(value);
    return text;
  }
  // Setters start at method 57, so accessor 25 is method 82. The string stays the caller's and is
  // freed right after the call, so a setter that kept the pointer instead of the text would break
  // the reads that follow.
  static HRESULT Write(IContact* contact, int accessor, const WCHAR* text) {
    BSTR value = SysAllocString(text);
    HRESULT hr = reinterpret_cast<Setter>(Method(contact, 57 + accessor))(contact, value);
    SysFreeString(value);
    return hr;
  }
  // Asks the store directly and not through an item, which is how the tests tell a saved value
  // from one that is still pending in a contact.
  static std::u16string Stored(LONG oid, int accessor) {
    std::u16string text;
    return WinceContactGet(oid, accessor, &text) ? text : u"(none)";
  }
  // Each element stands for one reference to release; an object kept twice would need two
  // references.
  std::vector<IUnknown*> held_;
};

TEST_F(ContactsStoreTest, TheFoldersOpenOnlyAfterLogon) {
  IPOutlookApp* app = App(false);
  ASSERT_NE(app, nullptr);
  // Starts as a non-null dummy so that the null checked below proves the failing call cleared its
  // output.
  IFolder* folder = reinterpret_cast<IFolder*>(1);
  EXPECT_EQ(app->lpVtbl->GetDefaultFolder(app, olFolderContacts, &folder), E_FAIL);
  EXPECT_EQ(folder, nullptr);
  EXPECT_EQ(WincePoomLogons(), 0);
  ASSERT_EQ(app->lpVtbl->Logon(app, 0), S_OK);
  EXPECT_EQ(WincePoomLogons(), 1);
  EXPECT_EQ(app->lpVtbl->GetDefaultFolder(app, olFolderCalendar, &folder), E_INVALIDARG) << "contacts only";
  ASSERT_EQ(app->lpVtbl->GetDefaultFolder(app, olFolderContacts, &folder), S_OK);
  Keep(folder);
  int kind = 0;
  EXPECT_EQ(folder->lpVtbl->get_DefaultItemType(folder, &kind), S_OK);
  EXPECT_EQ(kind, olContactItem);
  EXPECT_EQ(app->lpVtbl->Logoff(app), S_OK);
  EXPECT_EQ(WincePoomLogons(), 0);
  // After Logoff the folder is refused again. The variable may be overwritten here because the
  // earlier folder is already in the held list.
  EXPECT_EQ(app->lpVtbl->GetDefaultFolder(app, olFolderContacts, &folder), E_FAIL);
  // An object released while logged on is logged off with it.
  App();
  EXPECT_EQ(WincePoomLogons(), 1);
  // Releases both applications, the one logged off explicitly and the one still logged on; the
  // count must drop from 1 to 0 without a Logoff call.
  ReleaseAll();
  EXPECT_EQ(WincePoomLogons(), 0);
}

TEST_F(ContactsStoreTest, TheCollectionCountsFromOneOverTheSeededContacts) {
  // Ids are handed out upwards from the number set here, so the three contacts get 70, 71 and 72.
  WinceContactSetNextOid(70);
  LONG a = WinceContactAdd(), b = WinceContactAdd(), c = WinceContactAdd();
  EXPECT_EQ(a, 70);
  EXPECT_EQ(c, 72);
  ASSERT_TRUE(WinceContactSet(b, 25, u"Bea"));
  EXPECT_FALSE(WinceContactSet(99, 25, u"x")) << "unknown contact";
  EXPECT_FALSE(WinceContactSet(b, kContactAccessors, u"x")) << "unknown accessor";
  IPOutlookItemCollection* items = Items(App());
  int count = 0;
  ASSERT_EQ(items->lpVtbl->get_Count(items, &count), S_OK);
  EXPECT_EQ(count, 3);
  // Position 2 of three is the contact with id 71, the one that was given a text.
  IContact* second = At(items, 2);
  LONG oid = 0;
  ASSERT_EQ(second->lpVtbl->get_Oid(second, &oid), S_OK);
  EXPECT_EQ(oid, b);
  EXPECT_EQ(Read(second, 25), u"Bea");
  EXPECT_EQ(Read(second, 26), u"") << "a property never set reads empty";
  IDispatch* item = reinterpret_cast<IDispatch*>(1);
  // With three contacts the valid positions are 1 to 3, so 0 and 4 are the nearest ones outside on
  // either side.
  EXPECT_EQ(items->lpVtbl->Item(items, 0, &item), E_INVALIDARG);
  EXPECT_EQ(items->lpVtbl->Item(items, 4, &item), E_INVALIDARG);
  EXPECT_EQ(item, nullptr);
  EXPECT_EQ(items->lpVtbl->Remove(items, 4), E_INVALIDARG);
  // The last position goes first, so the other positions don't shift: removing 3 and then 1 leaves
  // the middle contact.
  ASSERT_EQ(items->lpVtbl->Remove(items, 3), S_OK) << "the last position is in the collection";
  ASSERT_EQ(items->lpVtbl->Remove(items, 1), S_OK);
  EXPECT_EQ(WinceContactCount(), 1);
  // The layer's own lookup counts from 0, unlike the collection, and answers 0 for a position past
  // the end.
  EXPECT_EQ(WinceContactOidAt(0), b);
  EXPECT_EQ(WinceContactOidAt(1), 0);
}

TEST_F(ContactsStoreTest, AccessorKIsGetterSevenPlusKAndSetterFiftySevenPlusK) {
  LONG oid = WinceContactAdd();
  std::vector<std::u16string> texts;
  for (int k = 0; k < kContactAccessors; ++k) {
    // Gives each accessor a text of its own, such as "vA" for 0 and "vJ" for 9, so that a getter
    // wired to its neighbour's property is noticed.
    texts.push_back(u"v" + std::u16string(1, static_cast<char16_t>(u'A' + k)));
    ASSERT_TRUE(WinceContactSet(oid, k, texts.back().c_str()));
  }
  IContact* contact = At(Items(App()), 1);
  ASSERT_NE(contact, nullptr);
  // Reading and writing alternate on purpose: a setter that hit a later accessor would make that
  // accessor read "new" when its turn comes.
  for (int k = 0; k < kContactAccessors; ++k) {
    EXPECT_EQ(Read(contact, k), texts[static_cast<size_t>(k)]) << "accessor " << k;
    EXPECT_EQ(Write(contact, k, u"new"), S_OK);
  }
  EXPECT_EQ(Stored(oid, 9), u"vJ") << "a change is the item's own until Save";
  EXPECT_EQ(Read(contact, 9), u"new");
  ASSERT_EQ(contact->lpVtbl->Save(contact), S_OK);
  for (int k = 0; k < kContactAccessors; ++k) EXPECT_EQ(Stored(oid, k), u"new") << "accessor " << k;
  // Every property call is logged with its accessor, by the method's name.
  EXPECT_EQ(WinceCallsOf("IContact::get_Property"), kContactAccessors + 1);
  // The getter count above is one higher than this because accessor 9 was read once more after the
  // loop; each setter has run exactly once so far.
  EXPECT_EQ(WinceCallsOf("IContact::put_Property"), kContactAccessors);
  bool seen = false;
  for (int i = 0; i < WinceCallCount(); ++i) {
    WinceCall call = WinceCallAt(i);
    // The first logged argument of a property call is the accessor, not the method number: 33 here
    // stands for method 90.
    if (strcmp(call.name, "IContact::put_Property") == 0 && call.args[0] == 33) seen = true;
  }
  EXPECT_TRUE(seen);
  // A null text is the empty one.
  EXPECT_EQ(reinterpret_cast<Setter>(Method(contact, 57 + 5))(contact, nullptr), S_OK);
  EXPECT_EQ(Read(contact, 5), u"");
}

TEST_F(ContactsStoreTest, AnAddedItemEntersTheStoreAtSaveWithTheNextObjectId) {
  IPOutlookItemCollection* items = Items(App());
  // Sets the id that the first Save will use; Add by itself must not take it.
  WinceContactSetNextOid(1234);
  IDispatch* item = nullptr;
  ASSERT_EQ(items->lpVtbl->Add(items, &item), S_OK);
  IContact* contact = nullptr;
  ASSERT_EQ(item->lpVtbl->QueryInterface(item, IID_IContact, reinterpret_cast<void**>(&contact)), S_OK);
  // The contact interface holds its own reference, so the item survives this release.
  item->lpVtbl->Release(item);
  Keep(contact);
  LONG oid = -1;
  ASSERT_EQ(contact->lpVtbl->get_Oid(contact, &oid), S_OK);
  // An item that was never saved has id 0. The variable starts at -1 so that the 0 must have been
  // written by the call.
  EXPECT_EQ(oid, 0);
  ASSERT_EQ(Write(contact, 25, u"_NEW_"), S_OK);
  EXPECT_EQ(WinceContactCount(), 0) << "not before Save";
  ASSERT_EQ(contact->lpVtbl->Save(contact), S_OK);
  ASSERT_EQ(contact->lpVtbl->get_Oid(contact, &oid), S_OK);
  EXPECT_EQ(oid, 1234);
  EXPECT_EQ(Stored(1234, 25), u"_NEW_");
  ASSERT_EQ(contact->lpVtbl->Save(contact), S_OK);
  EXPECT_EQ(WinceContactCount(), 1) << "a second Save writes the same contact";
  // The next id is 1235, so the second Save above didn't use one up.
  EXPECT_EQ(WinceContactAdd(), 1235);
  // Saving a contact deleted meanwhile fails.
  ASSERT_EQ(items->lpVtbl->Remove(items, 1), S_OK);
  // Position 1 was the contact with id 1234; the one just added as 1235 remains in the store. The
  // held item must fail to save and not re-create its entry.
  EXPECT_EQ(contact->lpVtbl->Save(contact), E_FAIL);
}

TEST_F(ContactsStoreTest, EveryMethodFailsOnRequestWithoutLeavingObjects) {
  WinceContactAdd();
  // One method to check: the name it has in the call log, which failure rules use too, and a call
  // that builds whatever objects the method needs before invoking it.
  struct Row {
    const char* name;
    std::function<HRESULT(ContactsStoreTest*)> call;
  };
  // Uses an application without logon, so that a rule set for Logon hits the row's own call and
  // not the one App would make.
  auto appCall = [](std::function<HRESULT(IPOutlookApp*)> f) {
    return [f](ContactsStoreTest* t) { return f(t->App(false)); };
  };
  auto itemsCall = [](std::function<HRESULT(IPOutlookItemCollection*)> f) {
    // Logs on first, since the folder behind the collection is refused otherwise.
    return [f](ContactsStoreTest* t) { return f(t->Items(t->App())); };
  };
  auto contactCall = [](std::function<HRESULT(IContact*)> f) {
    return [f](ContactsStoreTest* t) { return f(t->At(t->Items(t->App()), 1)); };
  };
  // Shared by the Item and Add rows, which release it but don't reset it. A failing call therefore
  // has to set it to null, or the row would release an old pointer again.
  IDispatch* item = nullptr;
  const Row rows[] = {
      {"IPOutlookApp::Logon", appCall([](IPOutlookApp* a) { return a->lpVtbl->Logon(a, 0); })},
      {"IPOutlookApp::Logoff", appCall([](IPOutlookApp* a) { return a->lpVtbl->Logoff(a); })},
      {"IPOutlookApp::GetDefaultFolder", [](ContactsStoreTest* t) {
         // The folder needs a logged-on application, so this row can't use appCall. Keep ignores
         // the null that a failure leaves.
         IPOutlookApp* a = t->App();
         IFolder* f = nullptr;
         HRESULT hr = a->lpVtbl->GetDefaultFolder(a, olFolderContacts, &f);
         t->Keep(f);
         return hr;
       }},
      {"IPOutlookApp::QueryInterface", appCall([](IPOutlookApp* a) {
         IUnknown* u = nullptr;
         HRESULT hr = a->lpVtbl->QueryInterface(a, IID_IUnknown, reinterpret_cast<void**>(&u));
         // The extra reference is dropped at once; the application's original one is in the held
         // list.
         if (u) u->lpVtbl->Release(u);
         return hr;
       })},
      {"IFolder::get_Items", [](ContactsStoreTest* t) {
         IPOutlookApp* a = t->App();
         IFolder* f = nullptr;
         a->lpVtbl->GetDefaultFolder(a, olFolderContacts, &f);
         t->Keep(f);
         IPOutlookItemCollection* i = nullptr;
         HRESULT hr = f->lpVtbl->get_Items(f, &i);
         t->Keep(i);
         return hr;
       }},
      {"IPOutlookItemCollection::get_Count",
       itemsCall([](IPOutlookItemCollection* i) { int n; return i->lpVtbl->get_Count(i, &n); })},
      {"IPOutlookItemCollection::Item", itemsCall([&item](IPOutlookItemCollection* i) {
         HRESULT hr = i->lpVtbl->Item(i, 1, &item);
         if (item) item->lpVtbl->Release(item);
         return hr;
       })},
      {"IPOutlookItemCollection::Add", itemsCall([&item](IPOutlookItemCollection* i) {
         HRESULT hr = i->lpVtbl->Add(i, &item);
         if (item) item->lpVtbl->Release(item);
         return hr;
       })},
      {"IPOutlookItemCollection::Remove", itemsCall([](IPOutlookItemCollection* i) { return i->lpVtbl->Remove(i, 1); })},
      {"IContact::get_Property", contactCall([](IContact* c) {
         BSTR v = nullptr;
         // Calls the getter through the declared array member, where index 25 is the accessor
         // itself without the offset of 7.
         HRESULT hr = c->lpVtbl->get_Property[25](c, &v);
         if (FAILED(hr)) {
           EXPECT_EQ(v, nullptr) << "no string on failure";
         }
         SysFreeString(v);
         return hr;
       })},
      {"IContact::put_Property", contactCall([](IContact* c) { return c->lpVtbl->put_Property[25](c, nullptr); })},
      {"IContact::Save", contactCall([](IContact* c) { return c->lpVtbl->Save(c); })},
      {"IContact::get_Oid", contactCall([](IContact* c) { LONG o; return c->lpVtbl->get_Oid(c, &o); })},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.call(this), S_OK) << "goes ahead without a rule";
    ReleaseAll();
    // Brings the store back to one contact, so that the failing round and the following rows find
    // position 1 filled. An item from Add is never saved and so doesn't change the count.
    if (WinceContactCount() == 0) WinceContactAdd();  // after the Remove that went ahead
    // A logged call proves that the row's name is the one the layer uses. A misspelt name would
    // otherwise set a rule that matches nothing.
    int before = WinceCallsOf(row.name);
    EXPECT_GT(before, 0) << "logged";
    // The code is already an HRESULT and comes back unchanged, so the row can compare it directly.
    WinceFailCall(row.name, 1, static_cast<DWORD>(E_OUTOFMEMORY));
    EXPECT_EQ(row.call(this), E_OUTOFMEMORY);
    ReleaseAll();
    // Checks that a failed call leaves no half-made object behind once the helpers' own references
    // are gone.
    EXPECT_EQ(WinceComLiveObjects(), 0);
    EXPECT_EQ(WinceContactCount(), 1) << "a failed Remove removes nothing";
  }
  // The contact item's own QueryInterface fails the same way.
  IPOutlookItemCollection* items = Items(App());
  // Obtained by hand because At expects its QueryInterface to succeed and would report the
  // injected failure as an error.
  ASSERT_EQ(items->lpVtbl->Item(items, 1, &item), S_OK);
  WinceFailCall("IContact::QueryInterface", 1, static_cast<DWORD>(E_NOINTERFACE));
  IContact* contact = reinterpret_cast<IContact*>(1);
  EXPECT_EQ(item->lpVtbl->QueryInterface(item, IID_IContact, reinterpret_cast<void**>(&contact)), E_NOINTERFACE);
  EXPECT_EQ(contact, nullptr);
  // The refused QueryInterface gave out no reference, so the one from Item is the last to return.
  item->lpVtbl->Release(item);
}

TEST_F(ContactsStoreTest, ObjectsAreCountedUntilTheirLastRelease) {
  WinceContactAdd();
  IPOutlookApp* app = App();
  EXPECT_EQ(WinceComLiveObjects(), 1);
  IPOutlookItemCollection* items = Items(app);
  EXPECT_EQ(WinceComLiveObjects(), 3) << "application, folder, collection";
  IContact* contact = At(items, 1);
  ASSERT_NE(contact, nullptr);
  EXPECT_EQ(WinceComLiveObjects(), 4);
  // Takes and returns an extra reference: the live count is about objects, not references, and
  // stays at 4.
  contact->lpVtbl->AddRef(contact);
  contact->lpVtbl->Release(contact);
  EXPECT_EQ(WinceComLiveObjects(), 4);
  ReleaseAll();
  EXPECT_EQ(WinceComLiveObjects(), 0);
}

// The system code page is Latin-1: each byte is the unit of its value.
TEST_F(ContactsStoreTest, CodePageConversionsCountCutAndRefuseAsDocumented) {
  // Six units and a terminator. The e with acute accent has a Latin-1 byte, E9, while the euro
  // sign has none and has to be replaced.
  const WCHAR wide[] = u"Caf\u00e9 \u20ac";
  char bytes[16];
  // The filler shows where writing stopped: after six converted bytes the seventh must still be
  // 'x'.
  memset(bytes, 'x', sizeof bytes);
  BOOL defaulted = FALSE;
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr), 7) << "with the terminator";
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, 6, bytes, 16, nullptr, &defaulted), 6);
  EXPECT_EQ(std::string(bytes, 7), "Caf\xe9 ?x") << "no terminator asked, none written";
  EXPECT_EQ(defaulted, TRUE);
  // The first four units all have a byte of their own, so the replacement is not used and the
  // flag, TRUE from the call before, must be set back to FALSE.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, 4, bytes, 16, "#", &defaulted), 4);
  EXPECT_EQ(defaulted, FALSE);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, 6, bytes, 16, "#", nullptr), 6);
  // Index 5 is the euro sign, now replaced by the caller's character instead of the default '?'.
  EXPECT_EQ(bytes[5], '#');
  SetLastError(0);
  // Seven bytes are needed and three are offered: the answer is 0 with an error, not the number of
  // bytes that fitted.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, -1, bytes, 3, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // One set of bad arguments: code page, source length, destination size, and whether a
  // destination buffer is passed at all.
  struct Refusal {
    UINT page;
    int units, size;
    bool to;
  };
  // Each row breaks one rule and keeps the rest valid: a page other than the system's, a source
  // length of 0, a length below -1, a negative destination size, and a size given without a
  // buffer.
  for (const Refusal& r : {Refusal{65001, -1, 16, true}, Refusal{CP_ACP, 0, 16, true}, Refusal{CP_ACP, -2, 16, true},
                           Refusal{CP_ACP, -1, -1, true}, Refusal{CP_ACP, -1, 16, false}}) {
    // Cleared before each call so that an error left by the previous row can't pass for this
    // one's.
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(r.page, 0, wide, r.units, r.to ? bytes : nullptr, r.size, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << r.page << " " << r.units << " " << r.size;
    SetLastError(0);
    WCHAR units[16];
    EXPECT_EQ(MultiByteToWideChar(r.page, 0, "abc", r.units, r.to ? units : nullptr, r.size), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  WCHAR units[8];
  // Two bytes and the terminator make 3. A destination size of 0 asks for the count without
  // writing.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "\xfc\xdf", -1, nullptr, 0), 3);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "\xfc\xdf", -1, units, 8), 3);
  EXPECT_EQ(std::u16string(units), u"\u00fc\u00df");
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abcd", 4, units, 2), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  WinceFailCall("MultiByteToWideChar", 1, ERROR_NOT_ENOUGH_MEMORY);
  // The arguments are valid and the buffer has room, so the 0 and the error can come from the
  // injected rule alone.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "a", 1, units, 8), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
}

}  // namespace
