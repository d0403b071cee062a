// Callback registry: registration rules, dispatch order, one-shot events, the queue.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "callback/callback_registry.h"
#include "device/device_state.h"
#include "error_state.h"
#include "memory/memory.h"
#include "module_table.h"

namespace {

// Handlers append here, and tests compare the whole vector, so a missing, extra or reordered call
// fails. Entries start with the handler's letter, followed in most cases by its user data.
std::vector<std::string> log_calls;

// Data is read as NUL-terminated text, so a sender must pass such text or null. Null and "" both
// log as an empty last field.
N7Q_APPCALL int HandlerA(uintptr_t data, uintptr_t user, uintptr_t, uintptr_t) {
  log_calls.push_back("A:" + std::to_string(user) + ":" + (data ? std::string(reinterpret_cast<char*>(data)) : ""));
  return 10;
}
N7Q_APPCALL int HandlerB(uintptr_t data, uintptr_t user, uintptr_t, uintptr_t) {
  log_calls.push_back("B:" + std::to_string(user));
  return 20;
}
// A handler registered with an owner receives that owner first, which moves data and user one
// place to the right compared with HandlerA.
N7Q_APPCALL int OwnedHandler(uintptr_t owner, uintptr_t data, uintptr_t user, uintptr_t) {
  log_calls.push_back("O:" + std::to_string(owner) + ":" + std::to_string(user));
  return 30;
}
N7Q_APPCALL int OtherOwnedHandler(uintptr_t owner, uintptr_t data, uintptr_t user, uintptr_t) {
  log_calls.push_back("P:" + std::to_string(owner) + ":" + std::to_string(user));
  return 40;
}
// Removes HandlerB from device event 2 while that same event is being dispatched, and returns
// normally so the dispatch goes on.
N7Q_APPCALL int UnregisteringHandler(uintptr_t, uintptr_t, uintptr_t, uintptr_t) {
  log_calls.push_back("U");
  n7qDeviceUnRegister(2, HandlerB);
  return 1;
}

int completion_result = -1;
// Adding the two inputs lets one number prove both arrived: a last result of 20 and a value of 5
// store 25.
void Completion(int32_t, int32_t, void*, uint32_t, int last, uintptr_t value) {
  completion_result = last + static_cast<int>(value);
}

class CallbackRegistryTest : public ::testing::Test {
 protected:
  // The heap comes up before the modules, and TearDown goes in the reverse order. The running flag
  // must be 1 or CallbackPost refuses events, and the tests that read error slots need recording
  // enabled.
  void SetUp() override {
    ASSERT_EQ(0, LoaderHeapInit());
    ASSERT_EQ(0, ModuleStart(kModCallbacks | kModMemory | kModThreadCore));
    DeviceStateGet()->appRunningFlag = 1;
    ErrorRecordingEnable();
    log_calls.clear();
    completion_result = -1;
  }
  // The device's error slot {code, level}, then cleared.
  static ErrorSlot TakeError(int32_t device) {
    // Clearing the slot after copying it keeps one step's error from being taken for the result of
    // the next.
    ThreadRuntimeState* trs = ThreadRuntimeStateGet();
    ErrorSlot e = trs->errorSlots[device];
    trs->errorSlots[device] = ErrorSlot{};
    return e;
  }
  void TearDown() override {
    ErrorRecordingDisable();
    CallbackRemoveAll();
    ModuleStop(kAllModules);
    LoaderHeapTerminate();
  }
};

TEST_F(CallbackRegistryTest, RegistrationRules) {
  struct Row {
    const char* what;
    int32_t device, limit, event;
    AppFunction fn;
    uint8_t exclusive;
    uint32_t owner;
    int result, code, level;
  } rows[] = {
      {"first registration", 0, 24, 2, HandlerA, 0, 0, 0, 0, 0},
      {"same callback again", 0, 24, 2, HandlerA, 0, 0, 1, 3, 0},
      {"same callback, other event", 0, 24, 1, HandlerA, 0, 0, 0, 0, 0},
      {"event at the limit", 13, 2, 2, HandlerA, 0, 0, 1, 1, 2},
      {"null callback", 13, 2, 0, nullptr, 0, 0, 1, 1, 2},
      {"exclusive over an ownerless one", 0, 24, 2, HandlerB, 1, 0, 1, 3, 1},
  };
  // The rows share one registry and depend on their order: the duplicate and exclusive rows fail
  // because the first row's HandlerA is still on event 2. Both give code 3, and the level tells
  // them apart, 0 for the duplicate and 1 for the exclusive one.
  for (const Row& r : rows) {
    TakeError(r.device);
    EXPECT_EQ(r.result, CallbackRegister(r.device, r.limit, r.event, r.fn, 0, r.exclusive, r.owner, 0)) << r.what;
    ErrorSlot e = TakeError(r.device);
    EXPECT_EQ(r.code, e.code) << r.what;
    if (r.code) {
      EXPECT_EQ(r.level, e.level) << r.what;
    }
  }
  // Keyboard events run up to 1, so event 2 is refused, and the error lands in device 13's slot as
  // in the limit rows above.
  EXPECT_EQ(1, n7qKeyboardRegister(2, HandlerA, 0));
  EXPECT_EQ(1, GetError(13));
}

// A playing host sends started (0), stopped (2), paused (3) and resumed (4): each takes a
// handler, and the device's numbers end there.
TEST_F(CallbackRegistryTest, EveryVideoEventTakesAHandler) {
  for (int32_t event = 0; event <= 4; ++event) {
    log_calls.clear();
    ASSERT_EQ(0, n7qVideoRegister(event, HandlerB, uintptr_t(event))) << "event " << event;
    // The event number doubles as user data, so event 3 must log exactly "B:3". Handlers of the
    // earlier events are still registered, and a single entry shows that they were not run.
    CallbackSendEvent(8, event);
    EXPECT_EQ(std::vector<std::string>{"B:" + std::to_string(event)}, log_calls) << "event " << event;
  }
  TakeError(8);
  EXPECT_EQ(1, n7qVideoRegister(5, HandlerB, 0));
  EXPECT_EQ(1, TakeError(8).code);
  EXPECT_EQ(0, n7qVideoUnRegister(4, HandlerB));
}

TEST_F(CallbackRegistryTest, HandlersRunInRegistrationOrderAndCompletionGetsTheLastResult) {
  ASSERT_EQ(0, n7qDeviceRegister(2, HandlerA, 1));
  ASSERT_EQ(0, n7qDeviceRegister(2, HandlerB, 2));
  char text[] = "x";
  CallbackEvent ev;
  CallbackEventInit(&ev, 0, 2);
  ev.data = text;
  ev.completion = Completion;
  ev.completionValue = 5;
  int last = 0;
  // Both handlers run on one record. HandlerB returns 20 after HandlerA's 10, so last is 20 and
  // the completion stores 20 + 5 = 25.
  ASSERT_EQ(0, CallbackDispatchRecord(&ev, &last));
  EXPECT_EQ((std::vector<std::string>{"A:1:x", "B:2"}), log_calls);
  EXPECT_EQ(20, last);
  EXPECT_EQ(25, completion_result);
}

TEST_F(CallbackRegistryTest, OneShotRunsOnceAndLeavesNothing) {
  ASSERT_EQ(0, n7qDeviceRegister(0, HandlerA, 7));
  // The final argument 1 makes the send one-shot: the handler runs and its registration is
  // removed.
  ASSERT_EQ(0, CallbackSend(0, 0, nullptr, 0, nullptr, 0, 1));
  EXPECT_EQ(0, CallbackIsRegistered(0, 0, 0));
  // With nobody registered a direct send returns 1, whereas CallbackPost returns 0 in the same
  // situation.
  EXPECT_EQ(1, CallbackSend(0, 0, nullptr, 0, nullptr, 0, 1));
  EXPECT_EQ(1u, log_calls.size());
}

TEST_F(CallbackRegistryTest, UnregisterFromInsideAHandlerDoesNotDisturbTheDispatch) {
  ASSERT_EQ(0, n7qDeviceRegister(2, UnregisteringHandler, 0));
  ASSERT_EQ(0, n7qDeviceRegister(2, HandlerB, 3));
  // HandlerB is unregistered by the first handler but still runs in this pass, so a dispatch keeps
  // the handlers it started with. The removal shows from the next send on.
  ASSERT_EQ(0, CallbackSend(0, 2, nullptr, 0, nullptr, 0, 0));
  EXPECT_EQ((std::vector<std::string>{"U", "B:3"}), log_calls);
  log_calls.clear();
  ASSERT_EQ(0, CallbackSend(0, 2, nullptr, 0, nullptr, 0, 0));
  EXPECT_EQ((std::vector<std::string>{"U"}), log_calls);
}

// Every row starts from the same registrations and ends by probing which are left:
// (0, 5) and (13, 1) and (2, 1) without owner, socket events 2 and 3 of owner 3001, socket
// event 3 of owner 3002, and the ownerless socket event 0 of a name lookup.
TEST_F(CallbackRegistryTest, UnregisterForms) {
  // The order of the probes fixes the positions in Row::left. "1001111" means that probes 1 and 2,
  // the event 1 registrations of devices 13 and 2, are gone and the rest remain.
  struct Probe {
    int32_t device, event;
    uint32_t owner;
  } probes[] = {{0, 5, 0}, {13, 1, 0}, {2, 1, 0}, {12, 2, 3001}, {12, 3, 3001}, {12, 3, 3002}, {12, 0, 0}};
  struct Row {
    const char* what;
    // A plain function pointer, so the lambdas in the rows cannot capture anything.
    int (*op)();
    int result;
    int32_t device, code, level;  // the error left in the device's slot
    const char* left;             // per probe: 1 still registered
    bool stopped = false;         // run the operation while the Callbacks module is stopped
  } rows[] = {
      {"event 1 of every device", [] { return CallbackUnregister(-1, 24, 1, nullptr, 0); }, 0, 13, 0, 0,
       "1001111"},
      {"every event of one owner", [] { return CallbackUnregister(12, 5, -1, nullptr, 3001); }, 0, 12, 0, 0,
       "1110011"},
      {"every event of one device", [] { return CallbackUnregister(12, 5, -1, nullptr, 0); }, 0, 12, 0, 0,
       "1110000"},
      {"everything", [] { return CallbackUnregister(-1, 24, -1, nullptr, 0); }, 0, 0, 0, 0, "0000000"},
      {"one owner's event", [] { return CallbackUnregister(12, 5, 3, nullptr, 3002); }, 0, 12, 0, 0,
       "1111101"},
      {"event at the limit", [] { return CallbackUnregister(13, 2, 2, HandlerA, 0); }, 1, 13, 1, 2, "1111111"},
      {"negative event", [] { return CallbackUnregister(13, 2, -2, HandlerA, 0); }, 1, 13, 1, 2, "1111111"},
      {"another callback", [] { return CallbackUnregister(0, 24, 5, HandlerB, 0); }, 1, 0, 4, 0, "1111111"},
      {"nothing registered", [] { return CallbackUnregister(13, 2, 0, nullptr, 0); }, 1, 13, 4, 0, "1111111"},
      {"null socket callback",
       [] {
         CallbackSetSocket(3001, 3, nullptr, 0);
         return 0;
       },
       0, 12, 0, 0, "1111011"},
      {"module stopped", [] { return CallbackUnregister(0, 24, 5, HandlerA, 0); }, 1, 0, 0, 0, nullptr, true},
      {"module stopped, dispatch", [] { return CallbackSend(0, 5, nullptr, 0, nullptr, 0, 0); }, 1, 0, 0, 0,
       nullptr, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // The previous row may have removed some registrations, so the full set is rebuilt before the
    // operation runs.
    CallbackRemoveAll();
    ASSERT_EQ(0, CallbackRegisterForDevice(0, 24, 5, HandlerA, 0, 0));
    ASSERT_EQ(0, CallbackRegisterForDevice(13, 2, 1, HandlerA, 0, 0));
    ASSERT_EQ(0, CallbackRegisterForDevice(2, 2, 1, HandlerB, 0, 0));
    CallbackSetSocket(3001, 2, OwnedHandler, 1);
    CallbackSetSocket(3001, 3, OwnedHandler, 1);
    CallbackSetSocket(3002, 3, OtherOwnedHandler, 2);
    ASSERT_EQ(0, CallbackRegisterSocket(0, HandlerA, 0));
    // Errors left by the setup calls are discarded for the four devices used, so the slot read
    // afterwards belongs to the operation.
    for (int32_t d : {0, 2, 12, 13}) TakeError(d);
    // Stopping comes after registering, so device 0 event 5 had a handler before the stop. A
    // result of 1 with an empty log shows that the stopped module refused the call.
    if (r.stopped) ModuleStop(kModCallbacks);
    log_calls.clear();
    EXPECT_EQ(r.result, r.op());
    ErrorSlot e = TakeError(r.device);
    EXPECT_EQ(r.code, e.code);
    if (r.code) {
      EXPECT_EQ(r.level, e.level);
    }
    if (r.stopped) {
      EXPECT_TRUE(log_calls.empty());
      // The next row needs the module running to register. Skipping the probes also avoids
      // building a string from the null left of these rows.
      ASSERT_EQ(0, ModuleStart(kModCallbacks));
      continue;
    }
    std::string left;
    for (const Probe& p : probes) left += CallbackIsRegistered(p.device, p.event, p.owner) ? '1' : '0';
    EXPECT_EQ(std::string(r.left), left);
  }
}

TEST_F(CallbackRegistryTest, OwnedRegistrationsMatchTheirOwnerAndExclusiveReplaces) {
  CallbackSetSocket(3001, 2, OwnedHandler, 1);
  CallbackSetSocket(3002, 2, OwnedHandler, 2);
  // The same owner's exclusive registration replaces its earlier one: the same callback
  // with new user data, then another callback.
  EXPECT_EQ(0, CallbackRegister(12, 5, 2, OwnedHandler, 7, 1, 3001, 0));
  // Replacing an owner's own registration leaves no error, unlike repeating an ownerless one,
  // which records code 3.
  EXPECT_EQ(0, GetError(12));
  EXPECT_EQ(0, CallbackSend(12, 2, nullptr, 0, nullptr, 3001, 0));
  EXPECT_EQ((std::vector<std::string>{"O:3001:7"}), log_calls);
  log_calls.clear();
  CallbackSetSocket(3001, 2, OtherOwnedHandler, 9);
  EXPECT_EQ(0, CallbackSend(12, 2, nullptr, 0, nullptr, 3001, 0));
  EXPECT_EQ((std::vector<std::string>{"P:3001:9"}), log_calls);
  log_calls.clear();
  // Owner 3002 still has its first handler and user data 2, so neither replacement for 3001
  // touched it although the event is the same.
  EXPECT_EQ(0, CallbackSend(12, 2, nullptr, 0, nullptr, 3002, 0));
  EXPECT_EQ((std::vector<std::string>{"O:3002:2"}), log_calls);
  CallbackRemoveByOwner(12, 3002);
  EXPECT_EQ(0, CallbackIsRegistered(12, 2, 3002));
  EXPECT_EQ(1, CallbackIsRegistered(12, 2, 3001));
}

TEST_F(CallbackRegistryTest, PostsFromOtherThreadsWaitForTheDrainInOrder) {
  ASSERT_EQ(0, n7qDeviceRegister(2, HandlerA, 4));
  std::thread poster([] {
    for (const char* t : {"one", "two", "three"}) {
      // The buffer is reused for each word and gone before the drain, so the expected log requires
      // the queue to have copied the bytes. The length includes the NUL because HandlerA reads the
      // data as text.
      char copy[8];
      strcpy(copy, t);
      CallbackPost(0, 2, copy, static_cast<int32_t>(strlen(copy) + 1), 0, 0, nullptr, 0);
    }
  });
  poster.join();
  EXPECT_TRUE(log_calls.empty());
  // Three events are waiting and the result is still 1, so this is a yes or no answer and not a
  // count.
  EXPECT_EQ(1, CallbackQueuePending());
  CallbackDrainQueue();
  EXPECT_EQ((std::vector<std::string>{"A:4:one", "A:4:two", "A:4:three"}), log_calls);
  EXPECT_EQ(0, CallbackQueuePending());
}

void* seen_data = nullptr;
int seen_calls = 0;
int seen_first_byte = -1;
N7Q_APPCALL int DataProbe(uintptr_t data, uintptr_t, uintptr_t, uintptr_t) {
  seen_data = reinterpret_cast<void*>(data);
  // Reads one byte even when the posted size was 0, so the queued copy must have at least that
  // byte readable. -1 stands for null data.
  seen_first_byte = data ? *reinterpret_cast<const char*>(data) : -1;
  seen_calls++;
  return 0;
}

// A queued copy hands its handlers the copied payload, an empty one too: never NULL, and
// never the poster's pointer, which may be gone by the time the queue drains.
TEST_F(CallbackRegistryTest, QueuedEventsCarryTheirPayloadCopyEvenWhenEmpty) {
  ASSERT_EQ(0, n7qDeviceRegister(2, DataProbe, 0));
  int marker = 0;
  // The second pass posts a real pointer with size 0, so a queue that passed the pointer through
  // for empty payloads would be caught.
  for (void* posted : {static_cast<void*>(nullptr), static_cast<void*>(&marker)}) {
    seen_data = nullptr;
    seen_calls = 0;
    ASSERT_EQ(0, CallbackPost(0, 2, posted, 0, 0, 0, nullptr, 0));
    ASSERT_EQ(1, CallbackQueuePending());
    CallbackDrainQueue();
    EXPECT_EQ(1, seen_calls);
    EXPECT_NE(nullptr, seen_data);
    EXPECT_NE(static_cast<void*>(&marker), seen_data);
    EXPECT_EQ(0, seen_first_byte);  // read as text, the empty copy is ""
  }
}

TEST_F(CallbackRegistryTest, PostsAtADispatchPointRunAtOnce) {
  ASSERT_EQ(0, n7qDeviceRegister(2, HandlerA, 5));
  ThreadRuntimeState* trs = ThreadRuntimeStateGet();
  ASSERT_NE(nullptr, trs);
  // While this flag is set, CallbackPost runs the handlers before it returns instead of queueing.
  // It is reset before the checks so later posts do not inherit it.
  trs->dispatchPoint = 1;
  CallbackPost(0, 2, nullptr, 0, 0, 0, nullptr, 0);
  trs->dispatchPoint = 0;
  EXPECT_EQ((std::vector<std::string>{"A:5:"}), log_calls);
  EXPECT_EQ(0, CallbackQueuePending());
}

TEST_F(CallbackRegistryTest, PostsWithNobodyRegisteredOrNoApplicationAreDropped) {
  // An event nobody listens for counts as success and is not queued, while a post with the
  // application not running returns 1 even though a handler exists.
  EXPECT_EQ(0, CallbackPost(0, 2, nullptr, 0, 0, 0, nullptr, 0));
  EXPECT_EQ(0, CallbackQueuePending());
  ASSERT_EQ(0, n7qDeviceRegister(2, HandlerA, 5));
  DeviceStateGet()->appRunningFlag = 0;
  EXPECT_EQ(1, CallbackPost(0, 2, nullptr, 0, 0, 0, nullptr, 0));
  EXPECT_EQ(0, CallbackQueuePending());
}

TEST_F(CallbackRegistryTest, PostingWhileRegistrationsChangeIsSafe) {
  std::atomic<bool> stop{false};
  std::thread poster([&] {
    while (!stop) CallbackPost(0, 3, nullptr, 0, 0, 0, nullptr, 0);
  });
  // Registration flips 2000 times while the other thread posts, so a post may or may not find a
  // handler. The results depend on timing and are therefore not checked.
  for (int i = 0; i < 2000; ++i) {
    n7qDeviceRegister(3, HandlerA, 0);
    n7qDeviceUnRegister(3, HandlerA);
  }
  // The poster is joined before the drain, so nothing can be queued after it. Events still waiting
  // may have lost their handler by then, and the drain must clear them all the same.
  stop = true;
  poster.join();
  CallbackDrainQueue();
  // The sanitizers of the x86 build catch a walk over a freed entry; the registry ends empty.
  EXPECT_EQ(0, CallbackIsRegistered(0, 3, 0));
  EXPECT_EQ(0, CallbackQueuePending());
}

}  // namespace
