// n7qTest: hooks into the loader's internals for test applications. Built only into test
// builds: it hands any application ConfigSet, MemoryProtect over any address and completions
// that the loader calls without the gate.
#if N7Q_TEST_EXTENSION

#include "callback/callback_registry.h"
#include "config/config.h"
#include "config/wqt_parser.h"
#include "error_state.h"
#include "ext/extension_builtins.h"
#include "ext/extension_registry.h"
#include "memory/memory.h"
#include "name_hash.h"

namespace {

constexpr uint32_t kTestId = NameHash("n7qTest");
constexpr int32_t kTestEventLimit = 1;

N7Q_APPCALL int32_t TestRegisterCallback(int32_t event, AppFunction callback, uintptr_t userData) {
  return CallbackRegisterForDevice(static_cast<int32_t>(kTestId), kTestEventLimit, event, callback, userData, 0);
}

N7Q_APPCALL int32_t TestUnregisterCallback(int32_t event, AppFunction callback) {
  return CallbackUnregister(static_cast<int32_t>(kTestId), kTestEventLimit, event, callback, 0);
}

N7Q_APPCALL int32_t TestReturnZero() { return 0; }
N7Q_APPCALL int32_t TestReturnMinusOne() { return -1; }

N7Q_APPCALL int32_t TestGetError() { return GetError(kTestId); }

// Seven word arguments must arrive intact across the bridge: b to g are a + 1 to a + 6.
N7Q_APPCALL int32_t TestCallThroughGate(AppFunction callback, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d,
                                        uintptr_t e, uintptr_t f, uintptr_t g) {
  if (!callback) return -2;
  const uintptr_t rest[] = {b, c, d, e, f, g};
  for (uintptr_t i = 0; i < 6; ++i)
    if (rest[i] != a + i + 1) return -3;
  return CallbackInvoke(callback, a, b, c, d);
}

N7Q_APPCALL int32_t TestPostEvent() {
  return CallbackPost(static_cast<int32_t>(kTestId), 0, nullptr, 0, 0, 0, nullptr, 0);
}

}  // namespace

// Entry 2 is reserved and the last one closes the table; TestReturnMinusOne runs without the
// application lock.
#define N7Q_TEST_EXT_ENTRIES(X)                                                                    \
  X(TestRegisterCallback, 0) X(TestUnregisterCallback, 0) X(TestReturnZero, 0) X(TestGetError, 0)   \
  X(ConfigSet, 0) X(CallbackPost, 0) X(CallbackSend, 0) X(MemoryProtect, 0) X(WqtLoad, 0)           \
  X(CallbackDrainQueue, 0) X(CallbackRegisterForDevice, 0) X(CallbackUnregister, 0)                 \
  X(CallbackRegisterForOwner, 0) X(TestCallThroughGate, 0) X(TestPostEvent, 0) X(TestReturnZero, 0) \
  X(TestReturnMinusOne, kExtFlagNoLock) X(TestReturnZero, 0)
N7Q_EXT_TABLE(kTestExtTable, N7Q_TEST_EXT_ENTRIES);
static_assert(sizeof(kTestExtTable) / sizeof(kTestExtTable[0]) == 18, "eighteen entries");

#endif
