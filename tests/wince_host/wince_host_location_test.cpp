// The location extension over the layer's GPS driver, with the Ext and Callback modules
// running: its registration, start and stop with their failures, the readings the worker
// hands to the main window and the window raises, the reads and their fill rules, the
// positioning type and the end of a run that never stopped.

#include <gtest/gtest.h>

#include <pthread.h>
#include <string.h>

#include <string>
#include <vector>

#include "callback/callback_registry.h"
#include "device/device_state.h"
#include "ext/extension_registry.h"
#include "host/host_platform.h"
#include "host/host_sleep.h"
#include "host_fixture.h"
#include "memory/memory.h"
#include "module_table.h"
#include "startup/module_rows.h"
#include "window/wince_activity.h"
#include "wince_api.h"
#include "wince_control.h"
#include "extensions/wince_location.h"

using namespace wce;

namespace {

// The extension's functions in the order n7qExtGet writes them. The table is filled as raw memory,
// so a member moved here would call another function through the wrong signature.
struct LocationTable {
  int32_t(N7Q_APPCALL* registerCallback)(int32_t, ExtCallbackFn, uintptr_t);
  int32_t(N7Q_APPCALL* unregisterCallback)(int32_t, ExtCallbackFn);
  int32_t(N7Q_APPCALL* reserved)();
  int32_t(N7Q_APPCALL* getError)();
  int32_t(N7Q_APPCALL* start)();
  int32_t(N7Q_APPCALL* stop)();
  int32_t(N7Q_APPCALL* get)(LocationRecord*);
  int32_t(N7Q_APPCALL* getInt)(int32_t);
  int32_t(N7Q_APPCALL* getGpsData)(LocationGpsData*);
  int32_t(N7Q_APPCALL* getCourse)(LocationCourse*);
};
// Ten function pointers of 4 bytes each: the tests need a 32-bit build, and n7qExtGet is given
// this size.
static_assert(sizeof(LocationTable) == 40);

constexpr uint32_t kModules = kModTimer | kModCallbacks | kModMemory | kModConfig | kModExt;
// Expected after a null output pointer or a property number that getInt does not know.
const HostRecord::Error kBadArgument{kLocationExtId, 1, 1};
// Expected when getCourse or getGpsData gets no reading, whether the device is closed or its read
// fails. A get without a valid position leaves no error.
const HostRecord::Error kNoReading{kLocationExtId, 5, 1};
using Errors = std::vector<HostRecord::Error>;
// The errors left, the extension's own among them.
Errors ErrorsLeft() { return ErrorsTaken({kLocationExtId}); }

// One callback as the application saw it: a copy of the record, and the thread it ran on, so that
// a test can tell the main thread from the worker.
struct Delivery {
  LocationRecord record;
  pthread_t thread;
};
std::vector<Delivery> deliveries;

// The record is copied out during the call, so the tests can look at it after the yield without
// relying on how long the pointer stays valid.
N7Q_APPCALL int OnPosition(uintptr_t data, uintptr_t, uintptr_t, uintptr_t) {
  Delivery d;
  memcpy(&d.record, reinterpret_cast<const void*>(data), sizeof(d.record));
  d.thread = pthread_self();
  deliveries.push_back(d);
  return 0;
}

// 2010-06-15 12:30:45.500 UTC.
const SYSTEMTIME kKnownTime = {2010, 6, 2, 15, 12, 30, 45, 500};
// kKnownTime as a FILETIME, in units of 100 ns since 1601: 12921078645 whole seconds times
// 10,000,000, plus 5,000,000 for the half second.
constexpr uint64_t kKnownFileTime = 129210786455000000ull;

// Time, position and altitude are filled in whatever the valid bits say, so a test can clear a bit
// and still see whether the value behind it was used.
GPS_POSITION Fix(DWORD valid, double latitude, double longitude, float altitude) {
  GPS_POSITION f{};
  f.dwValidFields = valid;
  f.stUTCTime = kKnownTime;
  f.dblLatitude = latitude;
  f.dblLongitude = longitude;
  f.flAltitudeWRTSeaLevel = altitude;
  return f;
}
constexpr DWORD kPosition = GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE;

// Until the worker has taken the event's signal and waits again: whatever the signal made it
// read and post has been read and posted.
void AwaitWorkerWaiting(HANDLE event) {
  // Both conditions are needed. Just after a feed the worker may still count as a waiter while the
  // signal is pending, and once it has taken the signal it is not a waiter until its read and post
  // are done.
  bool waiting = WaitUntil("the worker to take the signal and wait again", [event] {
    WinceEventRow row;
    return WinceEventOf(event, &row) && !row.signalled && row.waiters == 1;
  });
  ASSERT_TRUE(waiting) << "the worker did not take the event's signal and wait again";
}

// Runs the extension as an application would: the modules are started, the function table is
// fetched by name, and the errors are left for the test to take. Tests drive the layer's GPS
// driver and then call through the table.
class LocationTest : public WinceHostTest {
 protected:
  void SetUp() override {
    WinceHostTest::SetUp();
    deliveries.clear();
    wcscpy(WinceEntryStateGet()->baseName, u"location");
    WinceEntryStateGet()->instanceIdentity = 0x1234;
    ASSERT_EQ(HostPlatformInit(), 0);
    WinceEntryStateGet()->activity = kActivityForeground;
    ModuleRowsRegister();
    ASSERT_EQ(LoaderHeapInit(), 0);
    ASSERT_EQ(ModuleStart(kModules), 0);
    Fetch("n7qLocation");
    // Taken after the host and the modules are up, so ThreadsMade counts just the threads the
    // extension creates.
    threadsBefore_ = WinceCallsOf("CreateThread");  // the window's power thread
    ApplicationThreadEnter();  // from here on the errors stay for the application to read
  }
  void TearDown() override {
    ApplicationThreadLeave();
    DeviceStateGet()->appRunningFlag = 0;
    // The worker has to be gone before the next step empties the window's messages, or it could
    // post another reading after them. The modules and the heap go down last, since freeing a
    // reading may still need them.
    LocationTerminate();
    HostSleepSlice(0, 0);  // what the worker posted is freed
    ModuleStop(kAllModules);
    LoaderHeapTerminate();
    WinceHostTest::TearDown();
  }
  // The table by that name, as the application gets it (the run flag set afterwards).
  void Fetch(const char* name) {
    // With the run flag clear the table holds the functions' own addresses, which the address
    // comparisons in the first test rely on.
    DeviceStateGet()->appRunningFlag = 0;
    ASSERT_EQ(n7qExtGet(name, &t_, sizeof t_), 0);
    DeviceStateGet()->appRunningFlag = 1;
  }
  // A new run of the Ext and Callback modules: registered again, nothing initialised.
  void RestartExt() {
    ModuleStop(kModExt | kModCallbacks);
    ASSERT_EQ(ModuleStart(kModExt | kModCallbacks), 0);
  }
  int ThreadsMade() { return WinceCallsOf("CreateThread") - threadsBefore_; }
  // The application's next yield: the window's messages, then the queued callbacks.
  void Yield() {
    // The order matters: handling the window's messages turns the posted readings into queued
    // callbacks, and the drain then runs them. The other way round, a reading would wait for one
    // more yield.
    HostSleepSlice(0, 0);
    CallbackDrainQueue();
  }
  void StartWithCallback() {
    ASSERT_EQ(t_.registerCallback(0, OnPosition, 0), 0);
    ASSERT_EQ(t_.start(), 0);
    // Takes and drops whatever errors the setup left, so that later checks see just their own.
    ErrorsLeft();
  }
  WinceLocationState* S() { return WinceLocationStateGet(); }
  // A fix from the device, and the worker's own reading of it done: a failure injected after
  // this is the main thread's read's, never the worker's.
  void FeedRead(const GPS_POSITION& fix) {
    WinceGpsFeed(fix);
    AwaitWorkerWaiting(S()->newData);
  }

  LocationTable t_;
  int threadsBefore_ = 0;
};

TEST_F(LocationTest, BothNamesRegisterOneTableWithATerminateAndNoGlobals) {
  LocationTable other;
  // Cleared again because Fetch set it. With the flag set the two tables might hold different
  // addresses for the same functions.
  DeviceStateGet()->appRunningFlag = 0;  // unwrapped: the functions' own addresses
  ASSERT_EQ(n7qExtGet("Location", &other, sizeof other), 0);
  EXPECT_EQ(memcmp(&other, &t_, sizeof t_), 0);
  EXPECT_EQ(t_.start, &LocationStart);
  EXPECT_EQ(t_.getCourse, &LocationGetCourse);
  // The size is checked against the table: room for an eleventh pointer is refused, not filled in
  // part.
  EXPECT_EQ(n7qExtGet("Location", &other, sizeof other + 4), 1) << "ten entries";
  for (const char* name : {"n7qLocation", "Location"}) {
    ExtensionRecord* r = ExtensionFind(NameHash(name));
    ASSERT_NE(r, nullptr) << name;
    EXPECT_EQ(r->terminate, &LocationTerminate) << name;
    EXPECT_EQ(r->init, nullptr) << name;
    EXPECT_EQ(r->globalsSize, 0u) << name;
    ASSERT_NE(r->flags, nullptr) << name;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(r->flags[i], 0u) << name << " " << i;
  }
  EXPECT_EQ(t_.reserved(), 0);
}

TEST_F(LocationTest, StartTwiceStopTwice) {
  EXPECT_EQ(t_.stop(), 1) << "not started";
  ASSERT_EQ(t_.start(), 0);
  HANDLE thread = S()->thread;
  EXPECT_NE(thread, nullptr);
  EXPECT_EQ(t_.start(), 1);
  EXPECT_EQ(S()->thread, thread) << "the second start changes nothing";
  EXPECT_EQ(WinceGpsOpens(), 1);
  EXPECT_EQ(ThreadsMade(), 1);
  // All the events exist while the extension is started, among them those for new data, for a
  // state change and for the stop. They must be gone again after the stop.
  ASSERT_EQ(WinceEventCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(WinceEventAt(i).name, u"") << "the events are unnamed";
  EXPECT_EQ(t_.stop(), 0);
  EXPECT_EQ(t_.stop(), 1);
  EXPECT_EQ(WinceGpsCloses(), 1);
  EXPECT_EQ(WinceGpsOpenDevices(), 0);
  EXPECT_EQ(WinceEventCount(), 0);
  EXPECT_EQ(WinceCallsOf("TerminateThread"), 0) << "the worker ended at the stop event";
  EXPECT_EQ(S()->thread, nullptr);
  EXPECT_TRUE(ErrorsLeft().empty());
}

TEST_F(LocationTest, AStartThatCannotOpenTheDriverLeavesNothing) {
  WinceFailCall("GPSOpenDevice", 1, ERROR_GEN_FAILURE);
  EXPECT_EQ(t_.start(), 1);
  EXPECT_EQ(WinceEventCount(), 0);
  // The driver is opened before the worker is created, so a failed open has no thread to end. The
  // next test fails a later step, when the thread already exists.
  EXPECT_EQ(ThreadsMade(), 0);
  EXPECT_EQ(S()->thread, nullptr);
  EXPECT_EQ(t_.stop(), 1) << "not started";
  EXPECT_TRUE(ErrorsLeft().empty());
  EXPECT_EQ(t_.start(), 0) << "a later start opens it";
}

TEST_F(LocationTest, AStartWhoseStateReadFailsEndsItsWorker) {
  // The device is open and the worker running by the time the state is read, so this failure has
  // to undo both: one open is matched by one close, and the thread ends by itself.
  WinceFailCall("GPSGetDeviceState", 1, ERROR_GEN_FAILURE);
  EXPECT_EQ(t_.start(), 1);
  EXPECT_EQ(ThreadsMade(), 1);
  EXPECT_EQ(S()->thread, nullptr);
  EXPECT_EQ(WinceGpsOpens(), 1);
  EXPECT_EQ(WinceGpsCloses(), 1);
  EXPECT_EQ(WinceEventCount(), 0);
  EXPECT_EQ(WinceCallsOf("TerminateThread"), 0) << "the worker ended at the stop event";
  EXPECT_EQ(t_.stop(), 1);
}

TEST_F(LocationTest, EachReadingIsRaisedOnTheMainThreadAtTheNextYield) {
  StartWithCallback();
  // The second fix has no valid bits and is still expected below: the worker hands on every
  // reading that succeeds and leaves it to others to judge the position.
  const GPS_POSITION fixes[] = {Fix(kPosition, 48.5, 9.25, 310.5f), Fix(0, -33.75, 151.125, -2.25f),
                                Fix(kPosition | GPS_VALID_UTC_TIME, 0.5, -0.5, 0.0f)};
  for (const GPS_POSITION& f : fixes) {
    WinceGpsFeed(f);
    AwaitWorkerWaiting(S()->newData);
  }
  // A failed reading and a state change post nothing.
  WinceFailCall("GPSGetPosition", 1, ERROR_GEN_FAILURE);
  WinceGpsFeed(fixes[0]);
  AwaitWorkerWaiting(S()->newData);
  WinceGpsStateChange();
  // The worker is awaited on the other event here, since a state change signals that one and not
  // the new-data event.
  AwaitWorkerWaiting(S()->stateChange);
  EXPECT_EQ(WinceGpsReads(), 3);
  EXPECT_TRUE(deliveries.empty()) << "nothing reaches the application before it yields";
  Yield();
  ASSERT_EQ(deliveries.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const LocationRecord& r = deliveries[i].record;
    EXPECT_TRUE(pthread_equal(deliveries[i].thread, pthread_self())) << i;
    EXPECT_EQ(r.fixTime, kKnownFileTime) << i;
    EXPECT_EQ(r.latitude, fixes[i].dblLatitude) << i;
    EXPECT_EQ(r.longitude, fixes[i].dblLongitude) << i;
    EXPECT_EQ(r.altitude, static_cast<double>(fixes[i].flAltitudeWRTSeaLevel)) << i;
    EXPECT_EQ(r.notProvided[0], -1.0) << i;
    EXPECT_EQ(r.notProvided[1], -1.0) << i;
  }
  for (int i = 0; i < WinceEventCount(); ++i) EXPECT_EQ(WinceEventAt(i).name, u"");
  EXPECT_EQ(t_.stop(), 0);
}

TEST_F(LocationTest, OnlyEventZeroTakesACallback) {
  EXPECT_EQ(t_.registerCallback(1, OnPosition, 0), 1);
  EXPECT_EQ(t_.registerCallback(0, OnPosition, 0), 0);
  EXPECT_EQ(t_.unregisterCallback(0, OnPosition), 0);
  // The first call removed the callback, so the second finds nothing to remove and fails.
  EXPECT_EQ(t_.unregisterCallback(0, OnPosition), 1);
}

TEST_F(LocationTest, GetAnswersOnlyAValidPositionTwice) {
  const LocationRecord kSentinel = {7, 7, 7, 7, {7, 7}};
  LocationRecord r = kSentinel;
  EXPECT_EQ(t_.get(&r), 1) << "not started";
  // Before a start the record is left untouched, whereas a started device without a valid position
  // gets it zeroed, as the rows below check.
  EXPECT_EQ(memcmp(&r, &kSentinel, sizeof r), 0);
  EXPECT_TRUE(ErrorsLeft().empty());
  ASSERT_EQ(t_.start(), 0);
  EXPECT_EQ(t_.get(nullptr), 1);
  EXPECT_EQ(ErrorsLeft(), Errors{kBadArgument});

  const LocationRecord kZero = {};
  // The column reads is the number of device reads get makes: it stops after one if the first
  // lacks latitude or longitude, and otherwise reads again and answers from the second.
  struct Row {
    const char* what;
    DWORD first, second;
    int reads, result;
  } rows[] = {
      {"latitude without longitude", GPS_VALID_LATITUDE, 0, 1, 1},
      {"longitude without latitude", GPS_VALID_LONGITUDE, 0, 1, 1},
      {"a valid first reading, an invalid second", kPosition, GPS_VALID_LATITUDE, 2, 1},
      {"both valid", kPosition, kPosition, 2, 0},
  };
  for (const Row& row : rows) {
    WinceGpsQueue(Fix(row.first, 1.5, 2.5, 3.0f));
    // Queued just for rows where get reads twice. A reading left over would be taken as the first
    // one of the next row.
    if (row.reads == 2) WinceGpsQueue(Fix(row.second, 10.5, 20.5, 30.0f));
    int before = WinceGpsReads();
    r = kSentinel;
    EXPECT_EQ(t_.get(&r), row.result) << row.what;
    EXPECT_EQ(WinceGpsReads() - before, row.reads) << row.what;
    if (row.result == 0) {
      // The first reading held 1.5, so 10.5 can come from the second alone.
      EXPECT_EQ(r.latitude, 10.5) << "from the second reading";
      EXPECT_EQ(r.longitude, 20.5);
      EXPECT_EQ(r.altitude, 30.0);
      EXPECT_EQ(r.fixTime, kKnownFileTime);
    } else {
      EXPECT_EQ(memcmp(&r, &kZero, sizeof r), 0) << row.what;
    }
  }
  FeedRead(Fix(kPosition, 1, 2, 3));
  // The 2 lets get's first read succeed and fails its second. The worker must have finished its
  // own read by now, or that would be counted as the first.
  WinceFailCall("GPSGetPosition", 2, ERROR_GEN_FAILURE);
  EXPECT_EQ(t_.get(&r), 1) << "a second reading that fails";
  EXPECT_TRUE(ErrorsLeft().empty()) << "no valid position is no error";
}

// The time flag follows the UTC bit alone, and the position flag needs latitude and longitude
// together. Other bits, such as the speed bit in the last row, change neither.
TEST_F(LocationTest, GetIntFollowsTheValidBits) {
  EXPECT_EQ(t_.getInt(kLocationPropTimeValid), 0) << "not started: no reading";
  ASSERT_EQ(t_.start(), 0);
  struct Row {
    DWORD valid;
    int time, position;
  } rows[] = {
      {0, 0, 0},
      {GPS_VALID_UTC_TIME, 1, 0},
      {GPS_VALID_LATITUDE, 0, 0},
      {GPS_VALID_LONGITUDE, 0, 0},
      {kPosition, 0, 1},
      {kPosition | GPS_VALID_UTC_TIME | GPS_VALID_SPEED, 1, 1},
  };
  for (const Row& row : rows) {
    WinceGpsFeed(Fix(row.valid, 1, 2, 3));
    EXPECT_EQ(t_.getInt(kLocationPropTimeValid), row.time) << row.valid;
    EXPECT_EQ(t_.getInt(kLocationPropPositionValid), row.position) << row.valid;
  }
  EXPECT_TRUE(ErrorsLeft().empty());
  // An unknown property answers -1, which callers can tell from the 0 of a known flag that is not
  // set, and it leaves an error as well.
  EXPECT_EQ(t_.getInt(3), -1);
  EXPECT_EQ(ErrorsLeft(), Errors{kBadArgument});
  EXPECT_EQ(t_.getInt(-1), -1);
  EXPECT_EQ(ErrorsLeft(), Errors{kBadArgument});
}

TEST_F(LocationTest, CourseWritesOnlyItsValidFields) {
  ASSERT_EQ(t_.start(), 0);
  GPS_POSITION f = Fix(GPS_VALID_SPEED, 0, 0, 0);
  f.flSpeed = 10.0f;
  f.flHeading = 270.0f;
  FeedRead(f);
  LocationCourse c;
  // A byte pattern that no expected value has, so a field the call did not write can be recognised
  // by comparing its bytes.
  memset(&c, 0x5A, sizeof c);
  LocationCourse sentinel = c;
  ASSERT_EQ(t_.getCourse(&c), 0);
  // The driver gives speed in knots and the record holds metres per second: 10 * 1852 / 3600 =
  // 5.1444.
  EXPECT_NEAR(c.speed, 5.14444444, 1e-9);
  EXPECT_EQ(memcmp(&c.heading, &sentinel.heading, sizeof c.heading), 0) << "heading bit clear";
  for (double d : c.notProvided) EXPECT_EQ(d, -1.0);
  // Replaces the speed bit instead of adding to it. flSpeed still holds 10, so an unchanged speed
  // field shows that the bit decides, not the value.
  f.dwValidFields = GPS_VALID_HEADING;
  FeedRead(f);
  c = sentinel;
  ASSERT_EQ(t_.getCourse(&c), 0);
  EXPECT_EQ(c.heading, 270.0);
  EXPECT_EQ(memcmp(&c.speed, &sentinel.speed, sizeof c.speed), 0);

  WinceFailCall("GPSGetPosition", 1, ERROR_GEN_FAILURE);
  c = sentinel;
  EXPECT_EQ(t_.getCourse(&c), 1);
  // A failed read leaves the caller's record as it was and reports an error, unlike get, which
  // clears its record and reports none.
  EXPECT_EQ(memcmp(&c, &sentinel, sizeof c), 0);
  EXPECT_EQ(ErrorsLeft(), Errors{kNoReading});
  EXPECT_EQ(t_.getCourse(nullptr), 1);
  EXPECT_EQ(ErrorsLeft(), Errors{kBadArgument});
}

TEST_F(LocationTest, SatelliteDataFillsOnlyValidFieldsAndTheSatellitesInView) {
  ASSERT_EQ(t_.start(), 0);
  struct Row {
    const char* what;
    DWORD inView;
    uint32_t filled;
  } rows[] = {{"eight in view", 8, 8}, {"fifteen in view: the reading holds twelve", 15, 12}};
  for (const Row& row : rows) {
    // The bits for vertical dilution and azimuth are left out on purpose, although both values are
    // set below, so that the checks can show those fields stay unwritten.
    GPS_POSITION f = Fix(GPS_VALID_SATELLITES_IN_VIEW_PRNS | GPS_VALID_SATELLITE_COUNT |
                             GPS_VALID_HORIZONTAL_DILUTION_OF_PRECISION | GPS_VALID_SATELLITES_IN_VIEW_ELEVATION |
                             GPS_VALID_SATELLITES_IN_VIEW_SIGNAL_TO_NOISE_RATIO,
                         0, 0, 0);
    f.dwSatellitesInView = row.inView;
    f.dwSatelliteCount = 5;
    f.flHorizontalDilutionOfPrecision = 1.5f;
    f.flVerticalDilutionOfPrecision = 2.5f;
    for (uint32_t i = 0; i < GPS_MAX_SATELLITES; ++i) {
      f.rgdwSatellitesInViewPRNs[i] = 100 + i;
      f.rgdwSatellitesInViewElevation[i] = 10 + i;
      f.rgdwSatellitesInViewAzimuth[i] = 200 + i;
      f.rgdwSatellitesInViewSignalToNoiseRatio[i] = 30 + i;
    }
    FeedRead(f);
    LocationGpsData g;
    memset(&g, 0x5A, sizeof g);
    const LocationGpsData sentinel = g;
    ASSERT_EQ(t_.getGpsData(&g), 0) << row.what;
    // The count is passed on as the driver gave it, 15 even when twelve entries are filled, so a
    // reader of the table must limit its own loop.
    EXPECT_EQ(g.inView, row.inView) << row.what;
    EXPECT_EQ(g.used, 5u);
    EXPECT_EQ(g.notProvided[0], -1);
    EXPECT_EQ(g.notProvided[1], -1);
    EXPECT_EQ(g.horizontalDilution, 1.5);
    EXPECT_EQ(memcmp(&g.verticalDilution, &sentinel.verticalDilution, 8), 0) << "its bit is clear";
    EXPECT_EQ(g.notProvidedDouble, -1.0);
    for (uint32_t i = 0; i < kLocationSatellites; ++i) {
      const LocationSatellite& s = g.satellites[i];
      const LocationSatellite& before = sentinel.satellites[i];
      if (i >= row.filled) {
        EXPECT_EQ(memcmp(&s, &before, sizeof s), 0) << row.what << ": entry " << i << " left as it was";
        continue;
      }
      EXPECT_EQ(s.number, 100 + i);
      EXPECT_EQ(s.elevation, 10.0 + i);
      EXPECT_EQ(memcmp(&s.azimuth, &before.azimuth, 8), 0) << "azimuth bit clear";
      // Expected as 1 for every filled entry, although the reading says that 5 are used and does
      // not list which.
      EXPECT_EQ(s.inUse, 1);
      EXPECT_EQ(s.signalToNoise, 30 + i);
      // The unused members must keep the caller's bytes, so the entry has to be written field by
      // field and not cleared or copied whole.
      EXPECT_EQ(s.unused, before.unused);
      EXPECT_EQ(memcmp(s.unused2, before.unused2, 3), 0);
    }
  }
  WinceFailCall("GPSGetPosition", 1, ERROR_GEN_FAILURE);
  LocationGpsData g;
  memset(&g, 0x5A, sizeof g);
  const LocationGpsData sentinel = g;
  EXPECT_EQ(t_.getGpsData(&g), 1);
  EXPECT_EQ(memcmp(&g, &sentinel, sizeof g), 0);
  EXPECT_EQ(ErrorsLeft(), Errors{kNoReading});
  EXPECT_EQ(t_.getGpsData(nullptr), 1);
  EXPECT_EQ(ErrorsLeft(), Errors{kBadArgument});
}

TEST_F(LocationTest, ReadsFailWhileTheDeviceIsClosed) {
  // Nothing has been started here. Unlike get, which fails silently in that state, getCourse
  // reports that it has no reading.
  LocationCourse c = {};
  EXPECT_EQ(t_.getCourse(&c), 1);
  EXPECT_EQ(ErrorsLeft(), Errors{kNoReading});
}

// The type comes from the registry alone, so no start is needed: CurrentDriver names a subkey, and
// its InterfaceType decides. Exactly "COMM" gives 1; other text, lower case or a missing key or
// value gives 5.
TEST_F(LocationTest, PositioningTypeIsCommOnlyForExactlyComm) {
  const std::u16string drivers = u"System\\CurrentControlSet\\GPS Intermediate Driver\\Drivers";
  EXPECT_EQ(t_.getInt(kLocationPropType), 5) << "no key at all";
  WinceRegistryAddKey(HKEY_LOCAL_MACHINE, drivers.c_str());
  EXPECT_EQ(t_.getInt(kLocationPropType), 5) << "no current driver";
  struct Row {
    const WCHAR* driver;
    const WCHAR* interface;  // null: no "InterfaceType"
    bool key;                // the driver's key exists
    int type;
  } rows[] = {
      {u"SiRF", u"COMM", true, 1},
      {u"Lower", u"comm", true, 5},
      {u"Usb", u"USB", true, 5},
      {u"Bare", nullptr, true, 5},
      {u"Gone", nullptr, false, 5},
  };
  for (const Row& row : rows) {
    std::u16string key = drivers + u"\\" + row.driver;
    if (row.key) WinceRegistryAddKey(HKEY_LOCAL_MACHINE, key.c_str());
    if (row.interface) WinceRegistrySetString(HKEY_LOCAL_MACHINE, key.c_str(), u"InterfaceType", row.interface);
    // Each row overwrites CurrentDriver, so the earlier drivers' keys stay behind without being
    // looked at.
    WinceRegistrySetString(HKEY_LOCAL_MACHINE, drivers.c_str(), u"CurrentDriver", row.driver);
    std::string what(row.driver, row.driver + std::char_traits<char16_t>::length(row.driver));
    EXPECT_EQ(t_.getInt(kLocationPropType), row.type) << what;
  }
  EXPECT_TRUE(ErrorsLeft().empty());
}

TEST_F(LocationTest, OnlyLocationAskedFor) {
  // Drops what SetUp fetched under the other name, so the start and stop below depend on
  // "Location" alone.
  RestartExt();
  Fetch("Location");
  EXPECT_EQ(ExtApiIsInitialised(kLocationExtId), 0) << "n7qLocation was not asked for";
  EXPECT_EQ(t_.start(), 0);
  EXPECT_EQ(t_.stop(), 0);
  EXPECT_EQ(WinceGpsCloses(), 1);
}

TEST_F(LocationTest, AWorkerStuckPastTheStopWaitIsTerminated) {
  StartWithCallback();
  // Both handles are taken before the stop, which clears the stored thread, and in the 32-bit form
  // that the call log uses for its arguments.
  uint32_t thread = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(S()->thread));
  uint32_t device = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(S()->device));
  WinceGpsHold("GPSGetPosition");
  WinceGpsFeed(Fix(kPosition, 1, 2, 3));
  // The stop must find the worker inside the held read. A worker still waiting would see the stop
  // event and end by itself, and nothing would be terminated.
  ASSERT_TRUE(WaitUntil("the worker's read to be held", [] { return WinceGpsHeldCalls() == 1; })) << "the worker's read was never held";
  EXPECT_EQ(t_.stop(), 0);
  std::vector<LoggedCall> calls;
  for (const LoggedCall& c : CallsNamed({"WaitForSingleObject", "TerminateThread", "GPSCloseDevice"})) {
    // Other waits are logged too, so just the calls on this thread or this device are kept for the
    // comparison.
    if (!c.args.empty() && (c.args[0] == thread || c.args[0] == device)) calls.push_back(c);
  }
  std::vector<LoggedCall> expected = {
      {"WaitForSingleObject", {thread, 1000}},
      {"TerminateThread", {thread, 0}},
      {"WaitForSingleObject", {thread, 1000}},
      {"GPSCloseDevice", {device}},
  };
  EXPECT_EQ(calls, expected) << Describe(calls);
  EXPECT_EQ(WinceEventCount(), 0);
  EXPECT_EQ(WinceGpsOpenDevices(), 0);
  WinceGpsRelease("GPSGetPosition");
  Yield();
  EXPECT_TRUE(deliveries.empty());
  // The held read did not complete, so it is not counted even after the release, and no reading
  // was posted.
  EXPECT_EQ(WinceGpsReads(), 0);
}

TEST_F(LocationTest, ARunThatEndsWithoutAStopLeavesNoWorker) {
  StartWithCallback();
  WinceGpsFeed(Fix(kPosition, 1, 2, 3));
  AwaitWorkerWaiting(S()->newData);  // its reading waits in the window's queue
  // Stopping the Ext module has to end the worker, since the application did not call stop. The
  // reading already posted is still in the window's queue at this point.
  RestartExt();
  EXPECT_EQ(S()->started, 0);
  EXPECT_EQ(S()->thread, nullptr);
  EXPECT_EQ(WinceGpsCloses(), 1);
  EXPECT_EQ(WinceEventCount(), 0);
  EXPECT_EQ(WinceCallsOf("TerminateThread"), 0) << "the worker ended at the stop event";
  Fetch("n7qLocation");
  // The callback is registered again before the yield, because without it the old reading would
  // have no listener and the empty list would prove nothing.
  ASSERT_EQ(t_.registerCallback(0, OnPosition, 0), 0);
  EXPECT_EQ(t_.start(), 0) << "the next run starts afresh";
  EXPECT_EQ(WinceGpsOpens(), 2);
  // Handles the message the last run left behind. It has to be recognised as stale and dropped,
  // even though the extension is started again.
  Yield();
  EXPECT_TRUE(deliveries.empty()) << "the last run's reading is not the next run's event";
  EXPECT_EQ(t_.stop(), 0);
}

}  // namespace
