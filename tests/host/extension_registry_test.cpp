// Extension registry over the real dynamic-callback table (a test-owned buffer as the thunk
// space): built-in order, lookup by name and hash, sizes, lazy initialisation, the one-time
// wrapping, the extensions' error slots, the full registry and tear-down.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "bridge/bridge.h"
#include "bridge/dynamic_callback.h"
#include "bridge/stack_switch.h"
#include "debug/debug_module.h"
#include "device/device_state.h"
#include "ext/extension_builtins.h"
#include "export/export_table.h"
#include "ext/extension_registry.h"
#include "host_fake_control.h"
#include "memory/binned_heap.h"
#include "memory/memory.h"
#include "module_state.h"
#include "callback/callback_registry.h"
#include "address_space_squeeze.h"
#include "config/config.h"
#include "module_table.h"
#include "name_hash.h"
#include "thread_state_fixture.h"

// The sanitizer runtime's count of bytes the OS allocator has handed out and not taken back.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
// An impossible debug heap must come back as NULL, not end the test program.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

// The built-in extensions in registration order. A row is false while its table is not part
// of this build's list yet.
// What a built-in needs of the host's traits.
enum Needs { kAlways, kThreads, kRecording };
// A row takes part in the expected list only if registered is true and the host traits meet its
// needs; the two conditions are independent, so a table left out of the build stays out whatever
// the host offers.
struct BuiltinRow {
  const char* name;
  bool registered;
  Needs needs;
};
const BuiltinRow kBuiltinOrder[] = {
    {"n7qLibrary", true, kAlways},      {"n7qExtLoadLibaray", true, kAlways},
    {"n7qSoundRecord", true, kRecording}, {"n7qDebugHeap", true, kAlways},
    {"n7qExtDebugHeap", true, kAlways}, {"n7qOSExec", true, kAlways},
    {"n7qExtOSExec", true, kAlways},    {"n7qThread", true, kThreads},
    {"n7qSocketOpt", true, kAlways},    {"n7qExtSocketOpt", true, kAlways},
    {"n7qTest", N7Q_TEST_EXTENSION != 0, kAlways},
};

// Filters kBuiltinOrder by the traits passed in, keeping the table's order. With threads null and
// soundRecord set, for example, n7qThread drops out and n7qSocketOpt follows n7qExtOSExec
// directly.
std::vector<std::string> ExpectedBuiltins(const HostTraits& traits) {
  std::vector<std::string> names;
  for (const BuiltinRow& row : kBuiltinOrder) {
    bool offered = row.needs == kAlways || (row.needs == kThreads && traits.threads) ||
                   (row.needs == kRecording && traits.soundRecord);
    if (row.registered && offered) names.push_back(row.name);
  }
  return names;
}

// Reads the records by index instead of looking names up, so comparing the result with an expected
// list also catches a wrong order, a duplicate or an extra record.
std::vector<uint32_t> RegisteredIds() {
  std::vector<uint32_t> ids;
  ExtensionRegistry* r = ExtensionRegistryGet();
  for (int i = 0; i < r->count; ++i) ids.push_back(r->records[i].id);
  return ids;
}

// Turns names into the ids that records carry. NameHash ignores case, so the spelling's case in an
// expected list does not matter.
std::vector<uint32_t> IdsOf(const std::vector<std::string>& names) {
  std::vector<uint32_t> ids;
  for (const std::string& n : names) ids.push_back(NameHash(n.c_str()));
  return ids;
}

// A probe extension of 18 entries (72 bytes), each a distinct function.
template <int N>
N7Q_APPCALL int32_t Probe() {
  // Returning N gives each instantiation a different body, so a linker that merges identical
  // functions cannot give two table entries one address.
  return N;
}
// The single list of entry numbers, 0 to 17. Changing its length also means changing kProbeFlags,
// the 18-entry buffers in the tests and the byte sizes they ask for.
#define N7Q_PROBE_ENTRIES(X) X(0) X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15) X(16) X(17)
#define N7Q_PROBE_ENTRY(n) reinterpret_cast<uintptr_t>(&Probe<n>),
const uintptr_t kProbeTable[] = {N7Q_PROBE_ENTRIES(N7Q_PROBE_ENTRY)};
#undef N7Q_PROBE_ENTRY
// Entries 1 fast, 2 no lock, 3 both; the rest 0.
const uint32_t kProbeFlags[18] = {0, kExtFlagFast, kExtFlagNoLock, kExtFlagFast | kExtFlagNoLock};
// 18 entries of 4 bytes each: this also pins the tests to 32-bit pointers, on which the literal
// sizes 4, 8, 16, 72 and 76 below depend.
static_assert(sizeof(kProbeTable) == 72);

int init_calls = 0;
// What ProbeInit returns: 0 is success, anything else a failed initialisation. SetUp puts it back
// to 0 along with both counters.
int init_result = 0;
int terminate_calls = 0;
int ProbeInit() {
  ++init_calls;
  return init_result;
}
void ProbeTerminate() { ++terminate_calls; }

// Text of the latest message given to the debug hook. It lives at namespace scope because the hook
// is a lambda without captures.
std::string last_report;

class ExtensionRegistryTest : public ::testing::Test {
 protected:
  // ExtInit comes last because it picks the built-ins from the host traits, which must be reset by
  // then. The running flag is 0, so lookups hand out plain functions until a test raises it.
  void SetUp() override {
    n7q_test::TraitsReset();
    n7q_test::AttachTestThread();
    ThreadRuntimeStateGet()->errorSlots[kErrExt] = {0, 0};
    // Answers continue at once, so a report from the registry neither opens a dialog nor stops the
    // test; the text is kept for comparison.
    DebugSetMessageHook([](const char* text, int) {
      last_report = text;
      return static_cast<int>(kErrorContinue);
    });
    StackSwitchConfigureValues(1, 0);
    DynamicCallbackTableInit(thunks_);
    DeviceStateGet()->appRunningFlag = 0;
    init_calls = terminate_calls = init_result = 0;
    last_report.clear();
    ASSERT_EQ(0, ExtInit());
  }
  // Tests that stop the registry themselves start it again before they end, so ExtTerminate finds
  // it running here. The thunk table is then detached, because thunks_ goes away with the fixture
  // object.
  void TearDown() override {
    ExtTerminate();
    DeviceStateGet()->appRunningFlag = 0;
    DynamicCallbackTableInit(nullptr);
    DebugSetMessageHook(nullptr);
    n7q_test::TraitsReset();
  }
  // Drops the count that ExtensionRegister returns and hands back the name's hash, which is the id
  // for later lookups. globals is the size in bytes of the block the extension gets when it is
  // initialised.
  uint32_t RegisterProbe(const char* name, ExtInitFn init = nullptr, ExtTerminateFn terminate = nullptr,
                         uint32_t globals = 0, const uint32_t* flags = kProbeFlags) {
    ExtensionRegister(name, kProbeTable, sizeof(kProbeTable), flags, init, terminate, globals);
    return NameHash(name);
  }
  // The range is half open: an address just past the buffer is not a thunk. This is how tests tell
  // a wrapped entry from a plain function pointer.
  bool IsThunk(uintptr_t address) {
    uintptr_t base = reinterpret_cast<uintptr_t>(thunks_);
    return address >= base && address < base + sizeof(thunks_);
  }
  // The tests read thunks as 32-bit words, so the byte buffer needs more than its natural
  // alignment.
  alignas(16) uint8_t thunks_[kDynamicCallbackTableSize];
};

// The Ext error of the calling thread, read and cleared.
struct ExtErr {
  int32_t code, level;
};
// Clearing matters in loops: an error left by one row could otherwise pass for the result of the
// next. The slot is read directly because the level is wanted as well as the code.
ExtErr TakeExtError() {
  ThreadRuntimeState* rs = ThreadRuntimeStateGet();
  ExtErr e = {rs->errorSlots[kErrExt].code, rs->errorSlots[kErrExt].level};
  rs->errorSlots[kErrExt] = {0, 0};
  return e;
}

// Which optional built-ins a host gets follows its traits, each row by its own trait.
TEST_F(ExtensionRegistryTest, BuiltinsRegisterInOrderForEachSetOfHostTraits) {
  EXPECT_EQ(IdsOf(ExpectedBuiltins(n7q_test::host_traits)), RegisteredIds());
  EXPECT_NE(nullptr, ExtensionFind(NameHash("n7qThread")));
  EXPECT_NE(nullptr, ExtensionFind(NameHash("n7qSoundRecord")));
  // Both operation tables are saved before the loop overwrites the traits; the sets below are put
  // together from these pointers.
  const HostSoundRecordOps* capture = n7q_test::host_traits.soundRecord;
  const HostThreadOps* threads = n7q_test::host_traits.threads;
  const struct {
    const HostThreadOps* threads;
    const HostSoundRecordOps* soundRecord;
  } sets[] = {{nullptr, nullptr}, {threads, nullptr}, {nullptr, capture}, {threads, capture}};
  // The built-ins are chosen during ExtInit, so the traits change between a stop and a start. The
  // last set offers both again, which leaves the full list in place for the checks after the loop.
  for (const auto& set : sets) {
    ExtTerminate();
    n7q_test::host_traits.threads = set.threads;
    n7q_test::host_traits.soundRecord = set.soundRecord;
    ASSERT_EQ(0, ExtInit());
    EXPECT_EQ(IdsOf(ExpectedBuiltins(n7q_test::host_traits)), RegisteredIds())
        << "threads " << (set.threads != nullptr) << " capture " << (set.soundRecord != nullptr);
    EXPECT_EQ(set.threads != nullptr, ExtensionFind(NameHash("n7qThread")) != nullptr);
    EXPECT_EQ(set.soundRecord != nullptr, ExtensionFind(NameHash("n7qSoundRecord")) != nullptr);
  }
  ExtensionRegistry* r = ExtensionRegistryGet();
  ASSERT_GT(r->count, 0);
  EXPECT_STREQ("n7qLibrary", r->records[0].name);
  EXPECT_EQ(kLibraryExtTableBytes, r->records[0].tableBytes);
  // Two names of one table: two records, each with its own copy.
  EXPECT_NE(r->records[0].table, r->records[1].table);
  EXPECT_EQ(0, memcmp(r->records[0].table, r->records[1].table, kLibraryExtTableBytes));
}

TEST_F(ExtensionRegistryTest, ModuleRowStartsAndStopsTheRegistry) {
  // SetUp has already started the registry; it is stopped so that the module row does the
  // starting.
  ExtTerminate();
  ASSERT_EQ(0, ModuleStart(kModExt));
  // The claim mask has one bit per state block, numbered by kStateBlockExt here; the bit is set
  // while the module runs and clear again after its stop.
  EXPECT_TRUE(ModuleStateClaimMask() & (1u << kStateBlockExt));
  EXPECT_EQ(IdsOf(ExpectedBuiltins(n7q_test::host_traits)), RegisteredIds());
  ModuleStop(kModExt);
  EXPECT_EQ(0, ExtensionRegistryGet()->count);
  EXPECT_FALSE(ModuleStateClaimMask() & (1u << kStateBlockExt));
  // A second start registers the built-ins again, once.
  ASSERT_EQ(0, ExtInit());
  // Called twice with no stop between. Had the second call registered again, the id list would
  // hold the built-ins twice and differ from the expected one.
  ASSERT_EQ(0, ExtInit());
  EXPECT_EQ(IdsOf(ExpectedBuiltins(n7q_test::host_traits)), RegisteredIds());
}

// The host's own extensions come after the built-ins, at every start of the registry.
TEST_F(ExtensionRegistryTest, HostExtensionsRegisterAfterTheBuiltins) {
  ExtTerminate();
  // Static so that the lambda without captures can reach it. It is set to 0 separately because a
  // static's initialiser runs once per process, not once per test run.
  static int host_calls;
  host_calls = 0;
  n7q_test::on_extensions_register = [] {
    ++host_calls;
    // The built-ins are there already when the host registers.
    EXPECT_NE(nullptr, ExtensionFind(NameHash("n7qLibrary")));
    ExtensionRegister("hostProbe", kProbeTable, sizeof(kProbeTable), kProbeFlags, nullptr, nullptr, 0);
  };
  ASSERT_EQ(0, ExtInit());
  // Taken away again so that later ExtInit calls, in this test program's other tests too, do not
  // register hostProbe.
  n7q_test::on_extensions_register = nullptr;
  std::vector<std::string> names = ExpectedBuiltins(n7q_test::host_traits);
  names.push_back("hostProbe");
  EXPECT_EQ(IdsOf(names), RegisteredIds());
  EXPECT_EQ(1, host_calls);
}

TEST_F(ExtensionRegistryTest, NamesCompareWithoutCaseAndByHash) {
  uintptr_t lower[4] = {}, upper[4] = {}, misspelt[4] = {}, hashed[2] = {};
  ASSERT_EQ(0, n7qExtGet("n7qLibrary", lower, sizeof lower));
  EXPECT_EQ(0, n7qExtGet("N7QLIBRARY", upper, sizeof upper));
  EXPECT_EQ(0, memcmp(lower, upper, sizeof lower));
  // The application is not running, so the table holds the functions' own addresses and can be
  // compared with them directly.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(&LibraryLoad), lower[0]);
  EXPECT_EQ(0, n7qExtGet("n7qExtLoadLibaray", misspelt, sizeof misspelt));
  EXPECT_EQ(0, memcmp(lower, misspelt, sizeof lower));
  // The hash is taken from an all-lowercase spelling and still finds n7qDebugHeap: case is folded
  // in the hash itself, not only in the lookup by name.
  EXPECT_EQ(0, n7qExtGetHash(NameHash("n7qdebugheap"), hashed, sizeof hashed));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(&DebugHeapGet), hashed[0]);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(&DebugHeapGetSize), hashed[1]);
  EXPECT_EQ(0, TakeExtError().code);
}

// A plain TEST without the fixture: the slot bindings are there without a started registry.
TEST(ExtensionExports, SlotsBindToTheRegistry) {
  EXPECT_EQ(reinterpret_cast<void*>(&n7qExtGet), ExportSlotFunction(N7Q_SLOT_n7qExtGet));
  EXPECT_EQ(reinterpret_cast<void*>(&n7qExtGetHash), ExportSlotFunction(N7Q_SLOT_n7qExtGetHash));
}

TEST_F(ExtensionRegistryTest, BadRequestsSetTheExtError) {
  uintptr_t table[4] = {};
  struct Row {
    const char* what;
    int (*call)(uintptr_t* table);
    ExtErr expected;
  };
  // Expected errors are {code, level}: code 4 when no record matches, code 1 for an unusable
  // argument. A size of 0 is an error only together with a buffer; a null buffer with size 0 is a
  // valid request that just initialises the extension. The 20-byte request is larger than the
  // library table, and also than the 16-byte local one.
  const Row rows[] = {
      {"unknown name", [](uintptr_t* t) { return n7qExtGet("n7qNoSuchThing", t, 16); }, {4, 1}},
      {"unknown hash", [](uintptr_t* t) { return n7qExtGetHash(12345u, t, 16); }, {4, 1}},
      {"no name", [](uintptr_t* t) { return n7qExtGet(nullptr, t, 16); }, {1, 1}},
      {"buffer of size 0", [](uintptr_t* t) { return n7qExtGet("n7qLibrary", t, 0); }, {1, 1}},
      {"larger than the table", [](uintptr_t* t) { return n7qExtGet("n7qLibrary", t, 20); }, {1, 1}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(1, row.call(table)) << row.what;
    ExtErr e = TakeExtError();
    EXPECT_EQ(row.expected.code, e.code) << row.what;
    EXPECT_EQ(row.expected.level, e.level) << row.what;
  }
}

TEST_F(ExtensionRegistryTest, SizesOfASeventyTwoByteTable) {
  uint32_t id = RegisterProbe("n7qSizeProbe", ProbeInit);
  // 20 entries, two more than the table has, so a copy that runs past the requested size changes a
  // slot the test can see.
  uintptr_t buffer[20];
  memset(buffer, 0xA5, sizeof buffer);
  // A request smaller than the table is allowed: 8 bytes copy entries 0 and 1 and leave entry 2
  // with its fill pattern.
  ASSERT_EQ(0, n7qExtGetHash(id, buffer, 8));
  EXPECT_EQ(kProbeTable[0], buffer[0]);
  EXPECT_EQ(kProbeTable[1], buffer[1]);
  uintptr_t untouched;
  memset(&untouched, 0xA5, sizeof untouched);
  EXPECT_EQ(untouched, buffer[2]);
  ASSERT_EQ(0, n7qExtGetHash(id, buffer, 72));
  EXPECT_EQ(0, memcmp(kProbeTable, buffer, 72));
  EXPECT_EQ(untouched, buffer[18]);
  memset(buffer, 0xA5, sizeof buffer);
  // 76 is one entry more than the 72 bytes available. The request is refused as a whole, not cut
  // down to 72, so even buffer[0] keeps the pattern.
  EXPECT_EQ(1, n7qExtGetHash(id, buffer, 76));
  ExtErr e = TakeExtError();
  EXPECT_EQ(1, e.code);
  EXPECT_EQ(1, e.level);
  EXPECT_EQ(untouched, buffer[0]);
  // Three lookups, one initialisation: the first ran it, and neither the second nor the refused
  // one repeated it.
  EXPECT_EQ(1, init_calls);
}

TEST_F(ExtensionRegistryTest, NullBufferOnlyInitialises) {
  uint32_t id = RegisterProbe("n7qInitProbe", ProbeInit, ProbeTerminate, 40);
  // Registering alone neither runs the init function nor makes the globals; both wait for the
  // first lookup.
  EXPECT_EQ(0, ExtensionIsInitialised(id));
  EXPECT_EQ(nullptr, ExtensionGlobals(id));
  ASSERT_EQ(0, n7qExtGetHash(id, nullptr, 0));
  EXPECT_EQ(1, init_calls);
  EXPECT_EQ(1, ExtensionIsInitialised(id));
  EXPECT_EQ(1, ExtApiIsInitialised(id));
  uint8_t* globals = static_cast<uint8_t*>(ExtensionGlobals(id));
  ASSERT_NE(nullptr, globals);
  EXPECT_EQ(globals, ExtApiGetGlobals(id));
  // The extension's globals start out zeroed over the whole 40 bytes asked for at registration.
  for (int i = 0; i < 40; ++i) ASSERT_EQ(0, globals[i]) << i;
  // Initialised once per run.
  ASSERT_EQ(0, n7qExtGetHash(id, nullptr, 0));
  EXPECT_EQ(1, init_calls);
  EXPECT_EQ(0, ExtensionIsInitialised(NameHash("n7qNoSuchThing")));
  EXPECT_EQ(nullptr, ExtensionGlobals(NameHash("n7qNoSuchThing")));
  // The terminate function runs once because the initialisation succeeded; compare the failed
  // probe in the next test, which gets no such call.
  ExtTerminate();
  EXPECT_EQ(1, terminate_calls);
  ASSERT_EQ(0, ExtInit());
}

TEST_F(ExtensionRegistryTest, FailedInitIsSilentAndSticks) {
  init_result = 1;
  uint32_t id = RegisterProbe("n7qFailingProbe", ProbeInit, ProbeTerminate, 32);
  // Cleared right before the lookup, so the code read afterwards can only come from the lookup
  // itself.
  ThreadRuntimeStateGet()->errorSlots[kErrExt] = {0, 0};
  uintptr_t table[2] = {};
  EXPECT_EQ(1, n7qExtGetHash(id, table, sizeof table));
  // The lookup returns 1 but records no Ext error, unlike an unknown name, which sets code 4. A
  // caller can tell the two apart only this way.
  EXPECT_EQ(0, TakeExtError().code);
  EXPECT_EQ(nullptr, ExtensionFind(id)->globals);
  EXPECT_EQ(1, ExtensionFind(id)->initFailed);
  EXPECT_EQ(0, ExtensionIsInitialised(id));
  // ProbeInit would succeed from here on, yet init_calls stays at 1: the initFailed mark answers
  // the lookup before the init function is reached.
  init_result = 0;
  EXPECT_EQ(1, n7qExtGetHash(id, table, sizeof table));
  EXPECT_EQ(0, TakeExtError().code);
  EXPECT_EQ(1, init_calls);
  EXPECT_EQ(0u, table[0]);
  // A failed extension is never terminated.
  ExtTerminate();
  EXPECT_EQ(0, terminate_calls);
  ASSERT_EQ(0, ExtInit());
}

TEST_F(ExtensionRegistryTest, TableIsWrappedOnceWhileTheApplicationRuns) {
  uint32_t id = RegisterProbe("n7qWrapProbe");
  uintptr_t table[18];
  // Before the run: the functions themselves, and nothing is wrapped.
  ASSERT_EQ(0, n7qExtGetHash(id, table, sizeof table));
  EXPECT_EQ(0, memcmp(kProbeTable, table, sizeof table));
  EXPECT_EQ(0, ExtensionFind(id)->wrapped);
  DeviceStateGet()->appRunningFlag = 1;
  // From inside the loader: still the functions.
  {
    // Marks the thread as being inside the loader until the closing brace. Such a lookup gets
    // plain functions and leaves the record unwrapped, even with the application running.
    InternalCallScope internal;
    ASSERT_EQ(0, n7qExtGetHash(id, table, sizeof table));
  }
  EXPECT_EQ(0, memcmp(kProbeTable, table, sizeof table));
  EXPECT_EQ(0, ExtensionFind(id)->wrapped);
  ASSERT_EQ(0, n7qExtGetHash(id, table, sizeof table));
  EXPECT_EQ(1, ExtensionFind(id)->wrapped);
  for (int i = 0; i < 18; ++i) {
    ASSERT_TRUE(IsThunk(table[i])) << i;
    // Word 2 of a thunk holds the target function, word 3 the value from which BridgeIdOf tells
    // the bridge.
    const uint32_t* words = reinterpret_cast<const uint32_t*>(table[i]);
    EXPECT_EQ(kProbeTable[i], words[2]) << i;
  }
  // The flags choose the bridge: fast leaves out the stack switch, no lock leaves out the locking.
  // Entry 1 (fast) gets the fast locked bridge, entry 2 (no lock) the switching one without a
  // lock, entry 3 neither, and entries 0 and 4, with flags 0, both.
  auto bridge = [&](int i) { return BridgeIdOf(reinterpret_cast<const uint32_t*>(table[i])[3]); };
  EXPECT_EQ(kBridgeSwitchLockedLong, bridge(0));
  EXPECT_EQ(kBridgeFastLockedLong, bridge(1));
  EXPECT_EQ(kBridgeSwitchLong, bridge(2));
  EXPECT_EQ(kBridgeFastLong, bridge(3));
  EXPECT_EQ(kBridgeSwitchLockedLong, bridge(4));
  // Later lookups hand out the same thunks.
  uintptr_t again[18];
  ASSERT_EQ(0, n7qExtGetHash(id, again, sizeof again));
  EXPECT_EQ(0, memcmp(table, again, sizeof table));
  {
    // After wrapping, the record's state decides and not the caller: a lookup from inside the
    // loader now gets thunks as well.
    InternalCallScope internal;
    ASSERT_EQ(0, n7qExtGetHash(id, again, sizeof again));
  }
  EXPECT_EQ(0, memcmp(table, again, sizeof table));
}

TEST_F(ExtensionRegistryTest, NoFlagTableMeansLockedSwitchingBridges) {
  uint32_t id = RegisterProbe("n7qPlainProbe", nullptr, nullptr, 0, nullptr);
  // A null flag table is kept as null instead of being replaced by zeros, so code that reads a
  // record's flags has to allow for it. The bridges come out as for flags of 0.
  EXPECT_EQ(nullptr, ExtensionFind(id)->flags);
  DeviceStateGet()->appRunningFlag = 1;
  uintptr_t table[4];
  ASSERT_EQ(0, n7qExtGetHash(id, table, sizeof table));
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(kBridgeSwitchLockedLong, BridgeIdOf(reinterpret_cast<const uint32_t*>(table[i])[3])) << i;
}

TEST_F(ExtensionRegistryTest, SixtyFifthRegistrationIsRefused) {
  ExtensionRegistry* r = ExtensionRegistryGet();
  char name[32];
  // Fills up from the current count, since the number of built-ins depends on the traits and on
  // N7Q_TEST_EXTENSION. The count in the name keeps the fillers distinct.
  while (r->count < kExtensionRecordMax) {
    snprintf(name, sizeof name, "n7qFiller%d", r->count);
    // Worked out before the call, because registering raises r->count.
    int expected = r->count + 1;
    ASSERT_EQ(expected, ExtensionRegister(name, kProbeTable, 8, nullptr, nullptr, nullptr, 0));
  }
  std::vector<uint32_t> before = RegisteredIds();
  // 0 means refused; a successful registration returns the new count, which is at least 1.
  EXPECT_EQ(0, ExtensionRegister("n7qOneTooMany", kProbeTable, 8, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ("Too many extensions registered (registration of n7qOneTooMany ignored)", last_report);
  EXPECT_EQ(before, RegisteredIds());
  EXPECT_EQ(nullptr, ExtensionFind(NameHash("n7qOneTooMany")));
}

TEST_F(ExtensionRegistryTest, RegistrationWithoutRoomForItsCopiesIsRefused) {
  std::vector<uint32_t> before = RegisteredIds();
  {
    // Limits the address space only for this block, so that the vectors and lookups after it can
    // allocate normally.
    AddressSpaceSqueeze squeeze;
    // The size is never read from the source: the copy cannot be made.
    EXPECT_EQ(0, ExtensionRegister("n7qHuge", kProbeTable, 0x7FFFFFF0u, nullptr, nullptr, nullptr, 0));
  }
  EXPECT_EQ(before, RegisteredIds());
  EXPECT_EQ(nullptr, ExtensionFind(NameHash("n7qHuge")));
  // For a registered extension a null buffer with size 0 succeeds, so the 1 and code 4 show that
  // no record was left behind.
  EXPECT_EQ(1, n7qExtGet("n7qHuge", nullptr, 0));
  EXPECT_EQ(4, TakeExtError().code);
}

TEST_F(ExtensionRegistryTest, RegistrationReturnsTheCountAndKeepsItsOwnName) {
  int before = ExtensionRegistryGet()->count;
  char name[] = "n7qTransient";
  EXPECT_EQ(before + 1, ExtApiRegister(name, kProbeTable, 8, nullptr, nullptr, nullptr, 0));
  // The registering code goes away; the record keeps the name it was given.
  memset(name, 'x', sizeof name - 1);
  ExtensionRecord* record = ExtensionFind(NameHash("n7qTransient"));
  ASSERT_NE(nullptr, record);
  EXPECT_STREQ("n7qTransient", record->name);
  // A duplicate gets its own record; lookups find the first.
  uintptr_t other[1] = {0x1234};
  EXPECT_EQ(before + 2, ExtApiRegister("N7QTRANSIENT", other, 4, nullptr, nullptr, nullptr, 0));
  uintptr_t got[1];
  ASSERT_EQ(0, n7qExtGet("n7qtransient", got, 4));
  EXPECT_EQ(kProbeTable[0], got[0]);
}

TEST_F(ExtensionRegistryTest, ErrorsUnderAnExtensionIdLandInItsRecord) {
  uint32_t id = RegisterProbe("n7qErrorProbe");
  EXPECT_EQ(0, ExtApiSetError(id, 3, 2));
  EXPECT_EQ(3, ExtensionFind(id)->errorCode);
  EXPECT_EQ(2, ExtensionFind(id)->errorLevel);
  const char* text = nullptr;
  // Peeking leaves the error in place, so the first ExtApiGetError still returns 3; that call
  // clears it and the second returns 0.
  EXPECT_EQ(3, PeekError(id, &text));
  EXPECT_EQ(3, ExtApiGetError(id));
  EXPECT_EQ(0, ExtApiGetError(id));
  // The device errors are untouched, and an unknown id records nothing.
  EXPECT_EQ(0, TakeExtError().code);
  ExtApiSetError(NameHash("n7qNoSuchThing"), 7, 1);
  EXPECT_EQ(0, ExtApiGetError(NameHash("n7qNoSuchThing")));
  // A device number still goes to the thread's slot.
  ExtApiSetError(kErrExt, 4, 1);
  EXPECT_EQ(4, ExtApiGetError(kErrExt));
  // After the module stops the id is unknown.
  ExtApiSetError(id, 5, 1);
  ExtTerminate();
  EXPECT_EQ(0, ExtApiGetError(id));
  ASSERT_EQ(0, ExtInit());
}

// Bytes of the loader heap and of the OS allocator in use.
struct Usage {
  uint32_t loaderHeap;
  size_t os;
  bool operator==(const Usage&) const = default;
};
// Takes both counts because a block kept by the registry could come from either allocator, and a
// leak in one does not show in the other.
Usage UsageNow() {
  BinnedHeapStats stats;
  BinnedHeapStatsGet(&stats, MemoryStateGet()->loaderHeap);
  return {stats.bytesInUse, __sanitizer_get_current_allocated_bytes()};
}

// One run's worth of use: the built-ins and probes with and without terminate functions, all
// initialised and wrapped.
void OneRun(ExtensionRegistryTest* t) {
  // A failing ASSERT in this helper leaves only the helper; the calling test goes on.
  ASSERT_EQ(0, ExtInit());
  ExtensionRegister("n7qLeakProbeA", kProbeTable, sizeof kProbeTable, kProbeFlags, ProbeInit, nullptr, 64);
  ExtensionRegister("n7qLeakProbeB", kProbeTable, sizeof kProbeTable, kProbeFlags, ProbeInit, ProbeTerminate, 24);
  // Raised so that the lookups below wrap the tables and the stop has thunks to give back as well.
  // Lowered again before ExtTerminate.
  DeviceStateGet()->appRunningFlag = 1;
  uintptr_t table[18];
  // A request for one entry is enough to initialise and wrap a record; the rest of the table array
  // stays unused.
  for (const char* name : {"n7qLibrary", "n7qExtDebugHeap", "n7qLeakProbeA", "n7qLeakProbeB"})
    ASSERT_EQ(0, n7qExtGet(name, table, 4)) << name;
  DeviceStateGet()->appRunningFlag = 0;
  ExtTerminate();
}

TEST_F(ExtensionRegistryTest, StopFreesEveryRecordsBlocks) {
  // Ends the run that SetUp began, so that OneRun's ExtInit really starts a registry.
  ExtTerminate();
  OneRun(this);  // the loader heap's first growth stays
  Usage base = UsageNow();
  // The usage must come back to exactly the same figure after each run; one block kept per run
  // would already show in the first comparison.
  for (int run = 0; run < 3; ++run) {
    OneRun(this);
    Usage now = UsageNow();
    EXPECT_EQ(base.loaderHeap, now.loaderHeap) << "run " << run;
    EXPECT_EQ(base.os, now.os) << "run " << run;
  }
  ASSERT_EQ(0, ExtInit());
}

TEST_F(ExtensionRegistryTest, CallbackEntriesReachTheRegistry) {
  // The fixture starts only the registry, so the callback table has to be started for this test.
  ASSERT_EQ(0, ModuleStart(kModCallbacks));
  uint32_t id = NameHash("n7qCallbackProbe");
  ExtCallbackFn f = [](uintptr_t, uintptr_t, uintptr_t, uintptr_t) { return 0; };
  // The callback functions take the id as a signed number. A hash with its top bit set becomes
  // negative, so registering, asking and unregistering all use the same cast.
  EXPECT_EQ(0, ExtApiRegisterCallback(static_cast<int32_t>(id), 2, 1, f, 9, 0));
  EXPECT_EQ(1, CallbackIsRegistered(static_cast<int32_t>(id), 1, 0));
  EXPECT_EQ(0, ExtApiUnregisterCallback(static_cast<int32_t>(id), 2, 1, f, 0));
  EXPECT_EQ(0, CallbackIsRegistered(static_cast<int32_t>(id), 1, 0));
  ModuleStop(kModCallbacks);
}

// Adds the configuration, from which the debug heap's size is read. It is stopped after the base
// TearDown, so it is still there while ExtTerminate runs.
class DebugHeapTest : public ExtensionRegistryTest {
 protected:
  void SetUp() override {
    ExtensionRegistryTest::SetUp();
    ASSERT_EQ(0, ConfigInit());
  }
  void TearDown() override {
    ExtensionRegistryTest::TearDown();
    ConfigTerminate();
  }
};

TEST_F(DebugHeapTest, OneGuardedBlockPerRun) {
  // Set before the first DebugHeapGet, which makes the block at the size configured then.
  ConfigSet("N7Q", "MemSizeDebugDevice", "10000", 1);
  uintptr_t heap[2];
  ASSERT_EQ(0, n7qExtGet("n7qExtDebugHeap", heap, sizeof heap));
  EXPECT_EQ(10000, reinterpret_cast<int32_t (*)()>(heap[1])());
  uint8_t* block = static_cast<uint8_t*>(DebugHeapGet());
  ASSERT_NE(nullptr, block);
  // The block already exists from the direct call; asking through the extension's table returns
  // the same one instead of a second.
  EXPECT_EQ(block, reinterpret_cast<void* (*)()>(heap[0])());
  EXPECT_EQ(block, ExtensionRegistryGet()->debugHeap);
  GuardedBlock* guarded = GuardedFind(reinterpret_cast<uintptr_t>(block));
  ASSERT_NE(nullptr, guarded);
  EXPECT_STREQ("debugheap", guarded->name);
  block[0] = 1;
  // The last byte of the 10000, as block[0] is the first: the whole configured size is usable.
  block[9999] = 2;
  EXPECT_EQ("", last_report);
  // The block goes with the module.
  ExtTerminate();
  // The old pointer serves only as an address to look up here; it must not be read through after
  // the stop.
  EXPECT_EQ(nullptr, GuardedFind(reinterpret_cast<uintptr_t>(block)));
  ASSERT_EQ(0, ExtInit());
}

// No size is configured here, so the default applies: 0x100000 is 1048576 bytes.
TEST_F(DebugHeapTest, DefaultSizeIsOneMegabyte) { EXPECT_EQ(0x100000, DebugHeapGetSize()); }

TEST_F(DebugHeapTest, ImpossibleSizeIsReportedAndGivesNull) {
  // Just under INT_MAX (2147483647), so the value survives as a positive int and it is the
  // allocation that fails, not the reading of the setting.
  ConfigSet("N7Q", "MemSizeDebugDevice", "2147483000", 1);
  {
    AddressSpaceSqueeze squeeze;
    EXPECT_EQ(nullptr, DebugHeapGet());
  }
  EXPECT_EQ("Out of memory allocating 2147483000 bytes for debug heap. Debug heap is not available.", last_report);
  // Asked again (with room now), it is made.
  ConfigSet("N7Q", "MemSizeDebugDevice", "4096", 1);
  // A failed allocation is not remembered, unlike an extension's failed init, and the size is read
  // from the configuration again: this attempt uses 4096.
  EXPECT_NE(nullptr, DebugHeapGet());
}

#if N7Q_TEST_EXTENSION
int gate_args[4];
N7Q_APPCALL int GateTarget(uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d) {
  gate_args[0] = int(a), gate_args[1] = int(b), gate_args[2] = int(c), gate_args[3] = int(d);
  return 77;
}

TEST_F(ExtensionRegistryTest, TestHooksInTableOrder) {
  ASSERT_EQ(0, ModuleStart(kModCallbacks));
  uintptr_t t[18];
  ASSERT_EQ(0, n7qExtGet("n7qTest", t, sizeof t));
  uint32_t id = NameHash("n7qTest");
  typedef int32_t (*Gate)(AppFunction, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t);
  // Entry 13 takes a function and seven numbers. It calls the function with the first four and
  // returns its result, here 77, when the last three are 14, 15, 16. Changing either of the final
  // two gives -3, and a null function gives -2.
  Gate gate = reinterpret_cast<Gate>(t[13]);
  EXPECT_EQ(77, gate(GateTarget, 10, 11, 12, 13, 14, 15, 16));
  EXPECT_EQ(10, gate_args[0]);
  EXPECT_EQ(13, gate_args[3]);
  EXPECT_EQ(-3, gate(GateTarget, 10, 11, 12, 13, 14, 15, 17));
  EXPECT_EQ(-3, gate(GateTarget, 10, 11, 12, 13, 14, 16, 16));
  EXPECT_EQ(-2, gate(nullptr, 10, 11, 12, 13, 14, 15, 16));
  typedef int32_t (*Int)();
  EXPECT_EQ(0, reinterpret_cast<Int>(t[2])());
  EXPECT_EQ(0, reinterpret_cast<Int>(t[15])());
  EXPECT_EQ(-1, reinterpret_cast<Int>(t[16])());
  EXPECT_EQ(0, reinterpret_cast<Int>(t[17])());
  ExtApiSetError(id, 6, 1);
  EXPECT_EQ(6, reinterpret_cast<Int>(t[3])());
  // Entry 3 reads the extension's own error and clears it, so the second call returns 0.
  EXPECT_EQ(0, reinterpret_cast<Int>(t[3])());
  EXPECT_EQ(reinterpret_cast<uintptr_t>(&MemoryProtect), t[7]);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(&CallbackRegisterForOwner), t[12]);
  // Register, post (queued), drain: the handler runs once.
  typedef int32_t (*Register)(int32_t, AppFunction, uintptr_t);
  static int seen = 0;
  AppFunction handler = [](uintptr_t, uintptr_t user, uintptr_t, uintptr_t) {
    // Adds up instead of storing, so a handler that ran twice would leave 10 rather than 5.
    seen += int(user);
    return 0;
  };
  seen = 0;
  EXPECT_EQ(0, reinterpret_cast<Register>(t[0])(0, handler, 5));
  EXPECT_EQ(1, CallbackIsRegistered(int32_t(id), 0, 0));
  DeviceStateGet()->appRunningFlag = 1;  // events are posted only while the application runs
  // Entry 14 only queues the event: seen stays 0 until entry 9 drains the queue.
  EXPECT_EQ(0, reinterpret_cast<Int>(t[14])());
  EXPECT_EQ(0, seen);
  reinterpret_cast<void (*)()>(t[9])();
  EXPECT_EQ(5, seen);
  typedef int32_t (*Unregister)(int32_t, AppFunction);
  EXPECT_EQ(0, reinterpret_cast<Unregister>(t[1])(0, handler));
  EXPECT_EQ(0, CallbackIsRegistered(int32_t(id), 0, 0));
  // Only the minus-one entry runs without the lock.
  const uint32_t* flags = ExtensionFind(id)->flags;
  ASSERT_NE(nullptr, flags);
  for (int i = 0; i < 18; ++i) EXPECT_EQ(i == 16 ? kExtFlagNoLock : 0u, flags[i]) << i;
  ModuleStop(kModCallbacks);
}
#endif

}  // namespace
