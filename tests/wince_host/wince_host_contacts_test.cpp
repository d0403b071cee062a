// The contacts extension over the layer's store: init and terminate, counting and ids by
// position, deleting, the field table read and written through the property accessors, the
// buffer rules, text in the system code page, creating, a failure at each COM step, and the
// registration. The extension is registered in the real registry by the Ext module's start, as
// at the host's start, and found by name through the application's export.

#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "error_state.h"
#include "ext/extension_registry.h"
#include "host/host_upcalls.h"
#include "host_fixture.h"
#include "memory/memory.h"
#include "module_table.h"
#include "name_hash.h"
#include "startup/module_rows.h"
#include "wince_api.h"
#include "extensions/wince_contacts.h"
#include "wince_control.h"

using namespace wce;

namespace {

// The contacts' id is the hash of the name the application looks up. The same value names the
// extension's error slot and its record in the registry, so the error checks and the registration
// test both key on it.
constexpr uint32_t kId = NameHash("n7qContacts");
// Another extension the host registers, whose error slot is not the contacts'.
constexpr uint32_t kLocationId = NameHash("n7qLocation");

// The field table as the application sees it: the property behind each field, which entries
// read and which write change it.
enum Entries { kAny, kZero, kNone };
// accessor is the property number expected in get_Property and put_Property, -1 where the field
// has none. reported is what ContactsGetFieldEntryCount must answer, and it does not bound the
// entries that work: field 5 reports 2 but only entry 0 reads, while field 1 reports 1 and entry 5
// still reads.
struct FieldFacts {
  int accessor;
  Entries read, write;
  int reported;
};
// The index is the field number. Fields 0, 1 and 4 share accessor 25, and only field 1 may write
// it, so a write to field 1 also changes what 0 and 4 read. Field 14 is a field without a
// property; row 15 stands for numbers that name no field.
const FieldFacts kFieldFacts[16] = {
    {25, kAny, kNone, 1},  {25, kAny, kAny, 1},   {27, kAny, kAny, 1},   {26, kAny, kAny, 1},
    {25, kAny, kNone, 1},  {11, kZero, kZero, 2}, {6, kAny, kAny, 1},    {9, kZero, kZero, 2},
    {5, kZero, kZero, 3},  {22, kAny, kAny, 1},   {29, kZero, kZero, 3}, {30, kZero, kZero, 3},
    {32, kZero, kZero, 3}, {33, kZero, kZero, 3}, {-1, kNone, kNone, 1}, {-1, kNone, kNone, -1},
};
// kNone falls through both tests and refuses even entry 0. Entry 5 passes for kAny and fails for
// kZero.
bool Allows(Entries e, int entry) { return e == kAny || (e == kZero && entry == 0); }

// A different text for each accessor, so that a read or write through the wrong property shows.
// Accessor 25 gives "tZ", and 33 gives "tb", since 65 + 33 is 98.
std::u16string Text(int accessor) { return u"t" + std::u16string(1, static_cast<char16_t>(u'A' + accessor)); }
// The same text as bytes, as ContactsGetField should leave it in the caller's buffer. For the
// accessors in the table both characters are ASCII, so each UTF-16 unit becomes one byte. Keep it
// in step with Text.
std::string Narrow(int accessor) { return "t" + std::string(1, static_cast<char>('A' + accessor)); }

// Tests run against the real extension code, with the layer's store and COM counters behind it.
// Open fills the store and logs on; Stored and AccessorsCalled then look at the store and the call
// log directly, so that the extension's answers are checked against something other than itself.
class ContactsTest : public WinceHostTest {
 protected:
  // The Ext module started as at the host's start: the built-in extensions and the host's own
  // registered, the contacts' record among them, its error slot with it.
  void SetUp() override {
    WinceHostTest::SetUp();
    // The rows must be registered before ModuleStart can start modules from them, and the loader
    // heap is up before the modules and goes down after them in TearDown.
    ModuleRowsRegister();
    ASSERT_EQ(LoaderHeapInit(), 0);
    ASSERT_EQ(ModuleStart(kModTimer | kModCallbacks | kModConfig | kModExt), 0);
  }
  void TearDown() override {
    // Terminating here lets the counts below come to zero even when a test leaves the session
    // open. It is harmless after a test that has already terminated, because a second call finds
    // nothing to log off.
    ContactsTerminate();
    ApplicationThreadLeave();
    ModuleStop(kAllModules);
    LoaderHeapTerminate();
    // These three checks make every test of the class a leak test: an interface not released, a
    // string not freed or a CoInitializeEx without its CoUninitialize fails the test that caused
    // it.
    EXPECT_EQ(WinceComLiveObjects(), 0);
    EXPECT_EQ(WinceComLiveStrings(), 0);
    EXPECT_EQ(WinceComInitCount(), 0);
    WinceHostTest::TearDown();
  }
  // Logged on over a store of three contacts (ids 100, 101, 102), each accessor's text "t"
  // and the letter of its number.
  void Open() {
    // Set before the first add, because the tests name the contacts by the fixed ids 100 to 102.
    WinceContactSetNextOid(100);
    for (int i = 0; i < 3; ++i) {
      LONG oid = WinceContactAdd();
      for (int k = 0; k < kContactAccessors; ++k) WinceContactSet(oid, k, Text(k).c_str());
    }
    ASSERT_EQ(ContactsInit(), 0);
    // Taken after the logon, so it includes the application object that stays for the whole
    // session. An operation that gives back every interface it took returns the count to this
    // number.
    live_ = WinceComLiveObjects();
  }
  // Reads the store without going through the extension. "(none)" marks a failed lookup and
  // differs from the empty string, which is a valid stored text.
  static std::u16string Stored(LONG oid, int accessor) {
    std::u16string text;
    return WinceContactGet(oid, accessor, &text) ? text : u"(none)";
  }
  // The accessor is the first logged argument of get_Property and put_Property. The list keeps the
  // order and the repeats of the calls, so comparing it also proves how many were made.
  static std::vector<uint32_t> AccessorsCalled(const char* name) {
    std::vector<uint32_t> out;
    for (const LoggedCall& c : CallsNamed({name})) out.push_back(c.args.at(0));
    return out;
  }
  int live_ = 0;
};

TEST_F(ContactsTest, InitLogsOnWithoutWindowAndTerminateLogsOffThenReleases) {
  ASSERT_EQ(ContactsInit(), 0);
  // CallsNamed keeps only the named calls, in their order. COM has to be initialised before the
  // object can be created, and the object must exist before it can log on; the 0 given to Logon is
  // the absent window.
  EXPECT_EQ(CallsNamed({"CoInitializeEx", "CoCreateInstance", "IPOutlookApp::Logon"}),
            (std::vector<LoggedCall>{{"CoInitializeEx", {0, COINIT_MULTITHREADED}},
                                     {"CoCreateInstance", {0x05058F22, 0, CLSCTX_INPROC_SERVER, 0x05058F23}},
                                     {"IPOutlookApp::Logon", {0}}}))
      << Describe(CallsNamed({"CoInitializeEx", "CoCreateInstance", "IPOutlookApp::Logon"}));
  EXPECT_EQ(WincePoomLogons(), 1);
  EXPECT_EQ(WinceComLiveObjects(), 1) << "the application object alone stays";
  EXPECT_EQ(WinceComInitCount(), 1);
  ContactsTerminate();
  // Release before Logoff would log off a freed object.
  EXPECT_EQ(CallsNamed({"IPOutlookApp::Logoff", "CoUninitialize"}),
            (std::vector<LoggedCall>{{"IPOutlookApp::Logoff", {}}, {"CoUninitialize", {}}}));
  EXPECT_EQ(WincePoomLogons(), 0);
  EXPECT_EQ(WinceComLiveObjects(), 0);
  EXPECT_EQ(WinceComInitCount(), 0);
  ContactsTerminate();
  EXPECT_EQ(WinceCallsOf("IPOutlookApp::Logoff"), 1) << "nothing left to log off";
  EXPECT_EQ(ContactsGetNumRecords(), -1) << "no application object: a store failure";
}

// Each row breaks a later step of the start, so each has more to undo: a refused CoInitializeEx
// owes no CoUninitialize, while a refused Logon must still release the application object and
// balance the initialisation.
TEST_F(ContactsTest, AFailedInitLeavesNothingMadeOrStarted) {
  struct Row {
    const char* call;
    bool unregister;
  };
  // The unregistered class comes last because nothing in the loop registers it again, and any
  // start after it would fail for that reason instead of its own.
  for (const Row& row : {Row{"CoInitializeEx", false}, Row{"CoCreateInstance", false}, Row{"IPOutlookApp::Logon", false},
                         Row{nullptr, true}}) {
    SCOPED_TRACE(row.call ? row.call : "class not registered");
    if (row.call) WinceFailCall(row.call, 1, static_cast<DWORD>(E_FAIL));
    if (row.unregister) WinceComUnregisterClass(CLSID_Application);
    EXPECT_EQ(ContactsInit(), 1);
    EXPECT_EQ(WinceComLiveObjects(), 0);
    EXPECT_EQ(WinceComInitCount(), 0);
    EXPECT_EQ(WincePoomLogons(), 0);
    EXPECT_EQ(ContactsGetNumRecords(), -1);
  }
}

TEST_F(ContactsTest, AStoreOfThreeCountsGivesIdsByPositionAndDeletes) {
  Open();
  EXPECT_EQ(ContactsGetNumRecords(), 3);
  struct Row {
    int32_t position, id;
  };
  // Positions count from 0, so with three contacts 2 is the last valid one, and 3, equal to the
  // count, is the first refused. -1 is the failure value for an id.
  for (const Row& r : {Row{-1, -1}, Row{0, 100}, Row{2, 102}, Row{3, -1}, Row{4, -1}}) {
    EXPECT_EQ(ContactsGetUID(r.position), r.id) << "position " << r.position;
  }
  EXPECT_EQ(ContactsDelete(102), 0) << "the last of the collection";
  EXPECT_EQ(ContactsGetNumRecords(), 2);
  EXPECT_EQ(WinceContactOidAt(0), 100);
  EXPECT_EQ(WinceContactOidAt(1), 101);
  // An id that is not in the store.
  char buffer[8] = "keep";
  // The second delete of 102 fails because the id is looked up in the store each time. The read,
  // write and count that follow fail at the same lookup, which is why the buffer keeps its text
  // and nothing is saved.
  EXPECT_EQ(ContactsDelete(102), 1);
  EXPECT_EQ(ContactsGetField(102, 1, 0, buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "keep");
  EXPECT_EQ(ContactsSetField(102, 1, 0, "x"), 1);
  EXPECT_EQ(ContactsGetNumEntries(102, 1), -1);
  EXPECT_EQ(WinceCallsOf("IContact::Save"), 0);
  EXPECT_EQ(ContactsGetNumRecords(), 2);
  EXPECT_EQ(WinceComLiveObjects(), live_);
}

// Entry 0 separates the readable fields from the rest, and 1 and 5 separate kAny from kZero. For
// field 7 with entry 1 the read answers 1 and leaves the buffer alone, yet the write answers 0,
// saves once and changes nothing.
TEST_F(ContactsTest, EachFieldReadsAndWritesItsPropertyForTheEntriesItHas) {
  for (int field = 0; field < 16; ++field) {
    const FieldFacts& f = kFieldFacts[field];
    for (int entry : {0, 1, 5}) {
      SCOPED_TRACE("field " + std::to_string(field) + " entry " + std::to_string(entry));
      WinceReset();  // a fresh log and store each time
      Open();
      bool reads = Allows(f.read, entry);
      char buffer[16];
      memset(buffer, 'x', sizeof buffer);
      EXPECT_EQ(ContactsGetField(101, field, entry, buffer, sizeof buffer), reads ? 0 : 1);
      // After a successful read the buffer is compared up to its terminator; after a refused one
      // all 16 bytes must still be the fill, so even a stray terminator would show.
      EXPECT_EQ(reads ? std::string(buffer) : std::string(buffer, sizeof buffer),
                reads ? Narrow(f.accessor) : std::string(sizeof buffer, 'x'));
      EXPECT_EQ(AccessorsCalled("IContact::get_Property"),
                reads ? std::vector<uint32_t>{static_cast<uint32_t>(f.accessor)} : std::vector<uint32_t>{});

      bool writes = Allows(f.write, entry);
      // Success here means that the field number is known, not that anything was written: field 0
      // is read-only and still answers 0. Only 15, which names no field, answers 1.
      EXPECT_EQ(ContactsSetField(101, field, entry, "new"), field < 15 ? 0 : 1);
      EXPECT_EQ(AccessorsCalled("IContact::put_Property"),
                writes ? std::vector<uint32_t>{static_cast<uint32_t>(f.accessor)} : std::vector<uint32_t>{});
      EXPECT_EQ(WinceCallsOf("IContact::Save"), field < 15 ? 1 : 0) << "saved even when nothing is written";
      // Goes over every accessor of the written contact and of its neighbour, so that a write to a
      // second property or to the wrong contact is caught too.
      for (int k = 0; k < kContactAccessors; ++k) {
        EXPECT_EQ(Stored(101, k), writes && k == f.accessor ? u"new" : Text(k)) << "accessor " << k;
        EXPECT_EQ(Stored(100, k), Text(k)) << "another contact, accessor " << k;
      }
      EXPECT_EQ(WinceComLiveObjects(), live_);
      // Ends this round's session before the next Open starts another, so each start is matched by
      // one end.
      ContactsTerminate();
    }
  }
}

TEST_F(ContactsTest, TheFieldsWritableEntryCountsAndPresence) {
  Open();
  for (int field = -1; field < 16; ++field) {
    SCOPED_TRACE("field " + std::to_string(field));
    // -1 cannot index the table, so it borrows the row of 15, the other number that names no
    // field.
    const FieldFacts* f = field >= 0 ? &kFieldFacts[field] : &kFieldFacts[15];
    // Numbers that name no field (-1, 15) answer writable, as every field but 0, 4 and 14.
    EXPECT_EQ(ContactsIsFieldWritable(field), field == 0 || field == 4 || field == 14 ? 0 : 1);
    if (field >= 0 && field < 15) {
      EXPECT_EQ(ContactsIsFieldWritable(field), f->write != kNone ? 1 : 0);
    }
    EXPECT_EQ(ContactsGetFieldEntryCount(field), field >= 0 ? f->reported : -1);
    // Three answers are told apart: -1 for a number that is no field, 0 for field 14, which exists
    // but has no property, and 1 where the property can be read, even for fields that report 2 or
    // 3 entries.
    EXPECT_EQ(ContactsGetNumEntries(100, field), field < 0 || field > 14 ? -1 : field == 14 ? 0 : 1);
  }
  EXPECT_EQ(AccessorsCalled("IContact::get_Property").size(), 14u) << "fields 0 to 13 once each";
  // A property whose getter fails is not present on that contact.
  WinceFailCall("IContact::get_Property", 1, static_cast<DWORD>(E_FAIL));
  // The armed failure is used up by this one call, so the next ask finds the property present
  // again. The failure counts as an absent entry, not as -1.
  EXPECT_EQ(ContactsGetNumEntries(100, 8), 0);
  EXPECT_EQ(ContactsGetNumEntries(100, 8), 1);
  EXPECT_EQ(WinceComLiveObjects(), live_);
}

TEST_F(ContactsTest, GetIntKnowsPropertyOneAndGetErrorReadsTheExtensionsError) {
  Open();
  ApplicationThreadEnter();
  const std::vector<HostRecord::Error> kRefused{{kId, 1, 1}};
  EXPECT_EQ(ContactsGetInt(1), 1);
  EXPECT_TRUE(ErrorsTaken({kId}).empty());
  // The answer is 1 for a refused property as well as for property 1, so only the error slot tells
  // them apart.
  EXPECT_EQ(ContactsGetInt(2), 1);
  EXPECT_EQ(ErrorsTaken({kId}), kRefused);
  EXPECT_EQ(ContactsGetInt(0), 1);
  EXPECT_EQ(ErrorsTaken({kId}), kRefused);
  // The extension's own slot, read and cleared as the application reads it: not another
  // extension's, not the Ext module's.
  ExtApiSetError(kId, 7, kErrorLevelRejected);
  ExtApiSetError(kLocationId, 5, kErrorLevelRejected);
  ExtApiSetError(kErrExt, 3, kErrorLevelRejected);
  EXPECT_EQ(ContactsGetError(), 7);
  EXPECT_EQ(ContactsGetError(), 0) << "read once";
  // The contacts' slot is missing from the list because ContactsGetError cleared it, while the
  // other two still hold their codes: its read touched no slot but its own.
  EXPECT_EQ(ErrorsTaken({kId, kLocationId}), (std::vector<HostRecord::Error>{{kErrExt, 3, 1}, {kLocationId, 5, 1}}));
  // Nothing else sets an error, failures included.
  ContactsGetUID(9);
  ContactsGetField(999, 1, 0, nullptr, 0);
  EXPECT_TRUE(ErrorsTaken({kId}).empty());
}

TEST_F(ContactsTest, AReadIsCutToTheBufferAndTerminatedAndSizeZeroFails) {
  Open();
  // Field 2 is the one behind accessor 27, so the text set here is what the reads below return.
  ASSERT_TRUE(WinceContactSet(100, 27, u"abcdefgh"));
  char buffer[12];
  memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(ContactsGetField(100, 2, 0, buffer, 4), 0);
  // Compares raw bytes with an explicit length, since an ordinary string comparison would stop at
  // the terminator and miss a write past the buffer's end. Size 4 leaves room for "abc" and the
  // zero; the fifth byte must still be the fill.
  EXPECT_EQ(std::string(buffer, 5), std::string("abc\0x", 5)) << "size - 1 bytes, then the end; nothing past size";
  memset(buffer, 'x', sizeof buffer);
  ASSERT_TRUE(WinceContactSet(100, 27, u"ab"));
  EXPECT_EQ(ContactsGetField(100, 2, 0, buffer, 8), 0);
  EXPECT_EQ(std::string(buffer, 9), std::string("ab\0\0\0\0\0\0x", 9)) << "the whole buffer cleared";
  memset(buffer, 'x', sizeof buffer);
  // Size 1 is the smallest that succeeds: there is room for the terminator only, and the text is
  // cut to nothing.
  EXPECT_EQ(ContactsGetField(100, 2, 0, buffer, 1), 0);
  EXPECT_EQ(std::string(buffer, 2), std::string("\0x", 2));
  // No room even for the end: refused before the store is asked.
  memset(buffer, 'x', sizeof buffer);
  int before = WinceCallCount();
  EXPECT_EQ(ContactsGetField(100, 2, 0, buffer, 0), 1);
  EXPECT_EQ(ContactsGetField(100, 2, 0, buffer, -5), 1);
  EXPECT_EQ(ContactsGetField(100, 2, 0, nullptr, 8), 1);
  EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, 'x'));
  // An unchanged call count proves that the bad arguments were turned away before any call to the
  // layer.
  EXPECT_EQ(WinceCallCount(), before);
  // An empty property reads as the empty text.
  ASSERT_TRUE(WinceContactSet(100, 27, u""));
  EXPECT_EQ(ContactsGetField(100, 2, 0, buffer, 8), 0);
  EXPECT_STREQ(buffer, "");
}

TEST_F(ContactsTest, TextCrossesInTheSystemCodePage) {
  Open();
  const char latin[] = "Caf\xe9 \xfc\xdf \xa9";
  EXPECT_EQ(ContactsSetField(101, 3, 0, latin), 0);
  // Each byte above 0x7f becomes one UTF-16 unit, such as 0xe9 to U+00E9, and the read below must
  // bring back the same bytes.
  EXPECT_EQ(Stored(101, 26), u"Caf\u00e9 \u00fc\u00df \u00a9");
  char buffer[32];
  EXPECT_EQ(ContactsGetField(101, 3, 0, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, latin);
  // A unit the code page has no byte for.
  ASSERT_TRUE(WinceContactSet(101, 26, u"1\u20ac"));
  EXPECT_EQ(ContactsGetField(101, 3, 0, buffer, sizeof buffer), 0);
  // The euro sign is replaced by a question mark and the read still succeeds, so a caller that
  // writes this text back would lose the original character.
  EXPECT_STREQ(buffer, "1?");
  EXPECT_EQ(ContactsSetField(101, 3, 0, ""), 0);
  EXPECT_EQ(Stored(101, 26), u"");
  // An empty text is a valid value and clears the property, whereas a null pointer is refused.
  EXPECT_EQ(ContactsSetField(101, 3, 0, nullptr), 1) << "no text";
  EXPECT_EQ(WinceComLiveObjects(), live_);
}

TEST_F(ContactsTest, CreateWritesThePlaceholderSavesAndAnswersTheNewId) {
  Open();
  WinceContactSetNextOid(500);
  int before = WinceCallCount();
  EXPECT_EQ(ContactsCreate(), 500);
  EXPECT_EQ(ContactsGetNumRecords(), 4);
  EXPECT_EQ(Stored(500, 25), u"_NEW_");
  EXPECT_EQ(Stored(500, 27), u"") << "nothing else written";
  std::vector<std::string> order;
  // Starts at the count taken before the create, which leaves out the calls made by Open. The
  // record count read in between adds calls to the log as well, but none that pass the name
  // filter.
  for (int i = before; i < WinceCallCount(); ++i) {
    std::string name = WinceCallAt(i).name;
    if (name.rfind("IContact::", 0) == 0 || name == "IPOutlookItemCollection::Add") order.push_back(name);
  }
  // The id is read only after the save. A failure in that last step therefore leaves the new
  // contact in the store although the create reports failure.
  EXPECT_EQ(order, (std::vector<std::string>{"IPOutlookItemCollection::Add", "IContact::QueryInterface",
                                             "IContact::put_Property", "IContact::Save", "IContact::get_Oid"}));
  EXPECT_EQ(AccessorsCalled("IContact::put_Property"), std::vector<uint32_t>{25});
  char buffer[8];
  EXPECT_EQ(ContactsGetField(500, 1, 0, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "_NEW_");
  // A contact given id 1 cannot be told from a failure.
  WinceContactSetNextOid(1);
  EXPECT_EQ(ContactsCreate(), 1);
  EXPECT_EQ(ContactsGetNumRecords(), 5);
  EXPECT_EQ(WinceComLiveObjects(), live_);
}

// Each operation with one COM step failing: its failure value, every interface it took given
// back and every string freed. Steps are named by the call and which one of that name fails.
TEST_F(ContactsTest, AFailureAtEachComStepGivesItsFailureValue) {
  // nth picks which call of that name fails, counting from 1. contactsAfter is 3 for all rows but
  // the create whose id cannot be read.
  struct Row {
    const char* operation;
    std::function<int32_t()> run;
    const char* call;
    int nth;
    int32_t expected;
    int contactsAfter = 3;
  };
  char buffer[16];
  // Contact 101 is the second in the store, and the search passes 100 on its way. So the first
  // Item or get_Oid belongs to 100, and its failure is skipped; the second belongs to 101, and its
  // failure makes the read answer 1.
  auto read = [&buffer] { return ContactsGetField(101, 2, 0, buffer, sizeof buffer); };
  auto write = [] { return ContactsSetField(101, 2, 0, "w"); };
  auto entries = [] { return ContactsGetNumEntries(101, 2); };
  const Row rows[] = {
      {"count", ContactsGetNumRecords, "IPOutlookApp::GetDefaultFolder", 1, -1},
      {"count", ContactsGetNumRecords, "IFolder::get_Items", 1, -1},
      {"count", ContactsGetNumRecords, "IPOutlookItemCollection::get_Count", 1, -1},
      {"id", [] { return ContactsGetUID(1); }, "IPOutlookApp::GetDefaultFolder", 1, -1},
      {"id", [] { return ContactsGetUID(1); }, "IFolder::get_Items", 1, -1},
      {"id", [] { return ContactsGetUID(1); }, "IPOutlookItemCollection::get_Count", 1, -1},
      {"id", [] { return ContactsGetUID(1); }, "IPOutlookItemCollection::Item", 1, -1},
      {"id", [] { return ContactsGetUID(1); }, "IContact::QueryInterface", 1, -1},
      {"id", [] { return ContactsGetUID(1); }, "IContact::get_Oid", 1, -1},
      {"read", read, "IPOutlookApp::GetDefaultFolder", 1, 1},
      {"read", read, "IFolder::get_Items", 1, 1},
      {"read", read, "IPOutlookItemCollection::get_Count", 1, 1},
      {"read", read, "IPOutlookItemCollection::Item", 2, 1},  // the contact's own item
      {"read", read, "IContact::QueryInterface", 2, 1},
      {"read", read, "IContact::get_Oid", 2, 1},
      {"read", read, "IContact::get_Property", 1, 1},
      {"read", read, "WideCharToMultiByte", 1, 1},
      {"read", read, "IPOutlookItemCollection::Item", 1, 0},  // another item: skipped
      {"read", read, "IContact::get_Oid", 1, 0},
      {"write", write, "IPOutlookApp::GetDefaultFolder", 1, 1},
      {"write", write, "IPOutlookItemCollection::get_Count", 1, 1},
      {"write", write, "IPOutlookItemCollection::Item", 2, 1},
      {"write", write, "MultiByteToWideChar", 1, 1},
      {"write", write, "IContact::put_Property", 1, 1},
      {"write", write, "IContact::Save", 1, 1},
      {"entries", entries, "IPOutlookApp::GetDefaultFolder", 1, -1},
      {"entries", entries, "IPOutlookItemCollection::Item", 2, -1},
      {"entries", entries, "IContact::get_Property", 1, 0},
      {"create", ContactsCreate, "IPOutlookApp::GetDefaultFolder", 1, 1},
      {"create", ContactsCreate, "IFolder::get_Items", 1, 1},
      {"create", ContactsCreate, "IPOutlookItemCollection::Add", 1, 1},
      {"create", ContactsCreate, "IContact::QueryInterface", 1, 1},
      {"create", ContactsCreate, "MultiByteToWideChar", 1, 1},
      {"create", ContactsCreate, "IContact::put_Property", 1, 1},
      {"create", ContactsCreate, "IContact::Save", 1, 1},
      {"create", ContactsCreate, "IContact::get_Oid", 1, 1, 4},  // saved before its id is read
      {"delete", [] { return ContactsDelete(101); }, "IPOutlookApp::GetDefaultFolder", 1, 1},
      {"delete", [] { return ContactsDelete(101); }, "IPOutlookItemCollection::get_Count", 1, 1},
      {"delete", [] { return ContactsDelete(101); }, "IContact::get_Oid", 2, 1},
      {"delete", [] { return ContactsDelete(101); }, "IPOutlookItemCollection::Remove", 1, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.operation) + ": " + row.call + " #" + std::to_string(row.nth));
    WinceReset();
    Open();
    int strings = WinceComLiveStrings();
    // Armed after Open, so that the failing step belongs to the operation under test and not to
    // the logon or the filling of the store.
    WinceFailCall(row.call, row.nth, static_cast<DWORD>(E_OUTOFMEMORY));
    EXPECT_EQ(row.run(), row.expected);
    // Guards the rows that expect success: the two reads answering 0 would pass just as well if
    // the named call had never been made.
    EXPECT_GE(WinceCallsOf(row.call), row.nth) << "the step was reached";
    EXPECT_EQ(WinceComLiveObjects(), live_);
    EXPECT_EQ(WinceComLiveStrings(), strings);
    EXPECT_EQ(WinceContactCount(), row.contactsAfter) << "nothing created or deleted";
    // Field 2 is accessor 27, the property the write rows aim at. Where only Save fails,
    // put_Property has already gone through, and the store must still hold the old text.
    EXPECT_EQ(Stored(101, 27), Text(27)) << "nothing written";
    ContactsTerminate();
  }
}

TEST_F(ContactsTest, TheHostRegistersTheExtensionLast) {
  const ExtensionRegistry* registry = ExtensionRegistryGet();
  ASSERT_GT(registry->count, 0);
  const ExtensionRecord& r = registry->records[registry->count - 1];
  EXPECT_EQ(r.id, kId);
  EXPECT_STREQ(r.name, "n7qContacts");
  // The order is the interface, because the application receives bare addresses and finds each
  // function by its place. Places 0 and 3 are filled with ContactsReserved so that the functions
  // after them keep theirs.
  const std::vector<uintptr_t> kTable{
      reinterpret_cast<uintptr_t>(&ContactsReserved),        reinterpret_cast<uintptr_t>(&ContactsGetError),
      reinterpret_cast<uintptr_t>(&ContactsGetInt),          reinterpret_cast<uintptr_t>(&ContactsReserved),
      reinterpret_cast<uintptr_t>(&ContactsGetNumRecords),   reinterpret_cast<uintptr_t>(&ContactsGetUID),
      reinterpret_cast<uintptr_t>(&ContactsIsFieldWritable), reinterpret_cast<uintptr_t>(&ContactsGetNumEntries),
      reinterpret_cast<uintptr_t>(&ContactsGetFieldEntryCount), reinterpret_cast<uintptr_t>(&ContactsGetField),
      reinterpret_cast<uintptr_t>(&ContactsSetField),        reinterpret_cast<uintptr_t>(&ContactsCreate),
      reinterpret_cast<uintptr_t>(&ContactsDelete)};
  // 13 entries of 4 bytes. This holds only where a pointer has 32 bits, and the next check ties
  // the size to the list above.
  EXPECT_EQ(r.tableBytes, 52u);
  ASSERT_EQ(r.tableBytes, kTable.size() * sizeof(uintptr_t));
  EXPECT_EQ(std::vector<uintptr_t>(r.table, r.table + kTable.size()), kTable);
  ASSERT_NE(r.flags, nullptr);
  EXPECT_EQ(std::vector<uint32_t>(r.flags, r.flags + kTable.size()), std::vector<uint32_t>(13, 0));
  EXPECT_EQ(r.init, &ContactsInit);
  EXPECT_EQ(r.terminate, &ContactsTerminate);
  EXPECT_EQ(r.globalsSize, 1u);
  int times = 0;
  // Each match adds 1, so a second registration under the same id would give 2 even though the
  // last record looks right.
  for (int i = 0; i < registry->count; ++i) times += registry->records[i].id == kId;
  EXPECT_EQ(times, 1);

  // The application finds it by name: its first lookup logs on and hands out the table.
  EXPECT_EQ(WincePoomLogons(), 0) << "nothing is initialised at the registration";
  std::vector<uintptr_t> fetched(kTable.size());
  // The addresses are copied into the caller's own array, whose size in bytes is passed along.
  // This lookup, not the registration, is what runs ContactsInit.
  ASSERT_EQ(n7qExtGet("n7qContacts", fetched.data(), r.tableBytes), 0);
  EXPECT_EQ(fetched, kTable);
  EXPECT_EQ(WincePoomLogons(), 1);
  EXPECT_EQ(ExtApiIsInitialised(kId), 1);
  EXPECT_NE(ExtApiGetGlobals(kId), nullptr) << "its one byte of globals";
  // The Ext module's stop terminates what the lookup initialised: logged off and released.
  ModuleStop(kModExt);
  // Exactly one logoff: the module's stop ends the session itself, and the ContactsTerminate in
  // TearDown then finds nothing to do.
  EXPECT_EQ(WinceCallsOf("IPOutlookApp::Logoff"), 1);
  EXPECT_EQ(WincePoomLogons(), 0);
  EXPECT_EQ(WinceComInitCount(), 0);
}

}  // namespace
