// The SDK header's tables of the extensions only loader_wince has, against the tables the
// Windows CE host registers under the header's names: the same size, each member at the
// place of the host function it reaches, and the records those functions fill laid out alike.

#include <gtest/gtest.h>
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace app {
#include "../../demo/sdk/n7q_app.h"
}

#include "ext/extension_registry.h"
#include "host_fixture.h"
#include "memory/memory.h"
#include "module_table.h"
#include "name_hash.h"
#include "startup/module_rows.h"
#include "extensions/wince_contacts.h"
#include "extensions/wince_location.h"
#include "extensions/wince_text_input.h"

namespace {

// One table entry as the test expects it: the text printed on a failure, the entry's byte offset
// in the SDK header's struct, and the address of the host function that should sit there.
struct Member {
  const char* what;
  size_t offset;
  uintptr_t function;
};
// The text and the offset both come from the same two macro arguments, so they can't drift apart.
// The offset is taken from the header's copy in namespace app, the function from the host's own
// declarations. The cast to uintptr_t lets functions of different signatures share one column.
#define N7Q_MEMBER(table, member, function) \
  Member{#table "." #member, offsetof(app::table, member), reinterpret_cast<uintptr_t>(&function)}

// What the header declares for one extension. The name finds the host's registration, and bytes
// and members are then held against that record.
struct Declared {
  const char* name;
  size_t bytes;
  std::vector<Member> members;
};

class SdkTablesTest : public WinceHostTest {
 protected:
  void SetUp() override {
    WinceHostTest::SetUp();
    // The rows come first, then the heap, then the modules. A fatal ASSERT here keeps the test
    // body from running on a half-started host.
    ModuleRowsRegister();
    ASSERT_EQ(LoaderHeapInit(), 0);
    ASSERT_EQ(ModuleStart(kModTimer | kModCallbacks | kModMemory | kModConfig | kModExt), 0);
  }
  void TearDown() override {
    // Undoes SetUp in reverse: the modules stop while the loader's heap still exists.
    ModuleStop(kAllModules);
    LoaderHeapTerminate();
    WinceHostTest::TearDown();
  }
};

// For each extension the record is found by name, then the struct size, the number of entries and
// each entry's function are compared. A member added, dropped or moved on one side alone shows up
// in one of these three checks.
TEST_F(SdkTablesTest, TheHeadersTablesAreTheHostsTables) {
  const Declared tables[] = {
      {N7Q_EXT_OS_READ_STRING, sizeof(app::OSReadStringExtTable),
       {N7Q_MEMBER(OSReadStringExtTable, read, OSReadStringUTF8),
        N7Q_MEMBER(OSReadStringExtTable, readWithDefault, OSReadStringUTF8WithDefault)}},
      {N7Q_EXT_CONTACTS, sizeof(app::ContactsExtTable),
       {N7Q_MEMBER(ContactsExtTable, reserved0, ContactsReserved), N7Q_MEMBER(ContactsExtTable, getError, ContactsGetError),
        N7Q_MEMBER(ContactsExtTable, getInt, ContactsGetInt), N7Q_MEMBER(ContactsExtTable, reserved3, ContactsReserved),
        N7Q_MEMBER(ContactsExtTable, getNumRecords, ContactsGetNumRecords),
        N7Q_MEMBER(ContactsExtTable, getUID, ContactsGetUID),
        N7Q_MEMBER(ContactsExtTable, isFieldWritable, ContactsIsFieldWritable),
        N7Q_MEMBER(ContactsExtTable, getNumEntries, ContactsGetNumEntries),
        N7Q_MEMBER(ContactsExtTable, getFieldEntryCount, ContactsGetFieldEntryCount),
        N7Q_MEMBER(ContactsExtTable, getField, ContactsGetField), N7Q_MEMBER(ContactsExtTable, setField, ContactsSetField),
        N7Q_MEMBER(ContactsExtTable, create, ContactsCreate), N7Q_MEMBER(ContactsExtTable, remove, ContactsDelete)}},
      {N7Q_EXT_LOCATION, sizeof(app::LocationExtTable),
       {N7Q_MEMBER(LocationExtTable, registerCallback, LocationRegisterCallback),
        N7Q_MEMBER(LocationExtTable, unregisterCallback, LocationUnregisterCallback),
        N7Q_MEMBER(LocationExtTable, reserved, LocationReserved), N7Q_MEMBER(LocationExtTable, getError, LocationGetError),
        N7Q_MEMBER(LocationExtTable, start, LocationStart), N7Q_MEMBER(LocationExtTable, stop, LocationStop),
        N7Q_MEMBER(LocationExtTable, get, LocationGet), N7Q_MEMBER(LocationExtTable, getInt, LocationGetInt),
        N7Q_MEMBER(LocationExtTable, getGPSData, LocationGetGPSData),
        N7Q_MEMBER(LocationExtTable, getCourse, LocationGetCourse)}},
  };
  for (const Declared& t : tables) {
    // The registry is looked up by the hash of the name, not by its text.
    ExtensionRecord* r = ExtensionFind(NameHash(t.name));
    // Fatal, because the lines below read through r. A missing extension therefore also ends the
    // checks of the tables after it.
    ASSERT_NE(r, nullptr) << t.name << " is not registered";
    EXPECT_EQ(t.bytes, r->tableBytes) << t.name;
    // Each entry is one pointer-sized word, so the size gives the number of entries: the 13
    // contacts members make 52 bytes where a pointer has 4. A header member without a row above
    // fails here.
    EXPECT_EQ(t.bytes, t.members.size() * sizeof(uintptr_t)) << t.name << ": every entry declared";
    for (const Member& m : t.members) {
      // The byte offset becomes a word index: with 4-byte pointers offset 12 is entry 3, which for
      // contacts is reserved3. EXPECT rather than ASSERT, so one run names each wrong entry.
      EXPECT_EQ(r->table[m.offset / sizeof(uintptr_t)], m.function) << m.what << ": entry of another function";
    }
  }
}

// Needs no running host, since sizes and offsets are fixed when the test is compiled. The app::
// types come from the SDK header and the plain ones from the host. The offsets are those of chosen
// members; a change before one of them moves it.
TEST(SdkRecords, TheLocationRecordsAreTheHosts) {
  struct Row {
    const char* what;
    size_t app, host;
  } rows[] = {
      {"LocationRecord", sizeof(app::LocationRecord), sizeof(LocationRecord)},
      {"LocationRecord.latitude", offsetof(app::LocationRecord, latitude), offsetof(LocationRecord, latitude)},
      {"LocationRecord.altitude", offsetof(app::LocationRecord, altitude), offsetof(LocationRecord, altitude)},
      {"LocationRecord.notProvided", offsetof(app::LocationRecord, notProvided), offsetof(LocationRecord, notProvided)},
      {"LocationCourse", sizeof(app::LocationCourse), sizeof(LocationCourse)},
      {"LocationCourse.heading", offsetof(app::LocationCourse, heading), offsetof(LocationCourse, heading)},
      {"LocationSatellite", sizeof(app::LocationSatellite), sizeof(LocationSatellite)},
      {"LocationSatellite.elevation", offsetof(app::LocationSatellite, elevation), offsetof(LocationSatellite, elevation)},
      {"LocationSatellite.signalToNoise", offsetof(app::LocationSatellite, signalToNoise),
       offsetof(LocationSatellite, signalToNoise)},
      {"LocationGpsData", sizeof(app::LocationGpsData), sizeof(LocationGpsData)},
      {"LocationGpsData.verticalDilution", offsetof(app::LocationGpsData, verticalDilution),
       offsetof(LocationGpsData, verticalDilution)},
      {"LocationGpsData.satellites", offsetof(app::LocationGpsData, satellites), offsetof(LocationGpsData, satellites)},
  };
  for (const Row& r : rows) EXPECT_EQ(r.app, r.host) << r.what;
  EXPECT_EQ(app::N7Q_LOCATION_POSITION_VALID, kLocationPropPositionValid);
  EXPECT_EQ(app::N7Q_LOCATION_TIME_VALID, kLocationPropTimeValid);
  // Both sides are cast to uint32_t so that the comparison is made in one unsigned type.
  EXPECT_EQ(static_cast<uint32_t>(app::N7Q_READ_STRING_SECRET), static_cast<uint32_t>(kTextInputSecret));
}

}  // namespace
