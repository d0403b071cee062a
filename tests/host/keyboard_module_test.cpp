// Keyboard module on the fake host: key states between updates, abstract bindings, the
// character queue, key names, d-pad rotation and the reset; the posted events and the volume
// keys handed to the Device module are seen as the application sees them, by its handlers
// when the event queue is delivered.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "callback/callback_registry.h"
#include "config/config.h"
#include "device/device_module.h"
#include "device/device_state.h"
#include "error_state.h"
#include "host/host_upcalls.h"
#include "host_fake_control.h"
#include "input/keyboard_module.h"
#include "memory/memory.h"
#include "module_table.h"

namespace {
struct Posted {
  int device, event;
  int a, b;  // a KeyEventData, or the character in a
};
std::vector<Posted> delivered;
std::vector<int> delivered_volume_keys;

// The application's handlers: the key and character events, and the volume key events the
// Device module posts for them (user: 1 for volume up).
N7Q_APPCALL int OnKey(uintptr_t data, uintptr_t, uintptr_t, uintptr_t) {
  const KeyEventData* key = reinterpret_cast<const KeyEventData*>(data);
  delivered.push_back({kErrKeyboard, kKeyboardEventKey, key->keyId, key->down});
  return 0;
}
N7Q_APPCALL int OnChar(uintptr_t data, uintptr_t, uintptr_t, uintptr_t) {
  delivered.push_back({kErrKeyboard, kKeyboardEventChar, *reinterpret_cast<const uint16_t*>(data), 0});
  return 0;
}
N7Q_APPCALL int OnVolumeKey(uintptr_t, uintptr_t up, uintptr_t, uintptr_t) {
  delivered_volume_keys.push_back(static_cast<int>(up));
  return 0;
}
constexpr int kDeviceEventVolumeUp = 17, kDeviceEventVolumeDown = 18;

// What the handlers received so far, the queue delivered first.
std::vector<Posted>& DeliveredEvents() {
  CallbackDrainQueue();
  return delivered;
}
std::vector<int>& VolumeKeys() {
  CallbackDrainQueue();
  return delivered_volume_keys;
}
}  // namespace

namespace {

constexpr uint32_t kBase = kModTimer | kModCallbacks | kModThreadCore | kModMemory | kModConfig;

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    n7q_test::keyboard_init_result = 0;
    n7q_test::keyboard_dpad_steps = 0;
    n7q_test::keyboard_dpad_steps_error = 0;
    for (int& key : n7q_test::keyboard_abs_defaults) key = 0;
    delivered.clear();
    delivered_volume_keys.clear();
    ASSERT_EQ(0, LoaderHeapInit());
    ASSERT_EQ(0, ModuleStart(kBase));
    ErrorRecordingEnable();
    // Events are queued while an application runs, for the handlers it registered.
    DeviceStateGet()->appRunningFlag = 1;
    ASSERT_EQ(0, n7qKeyboardRegister(kKeyboardEventKey, OnKey, 0));
    ASSERT_EQ(0, n7qKeyboardRegister(kKeyboardEventChar, OnChar, 0));
    ASSERT_EQ(0, n7qDeviceRegister(kDeviceEventVolumeUp, OnVolumeKey, 1));
    ASSERT_EQ(0, n7qDeviceRegister(kDeviceEventVolumeDown, OnVolumeKey, 0));
  }
  // Settings are in place before the module reads them.
  void Start(std::initializer_list<std::pair<const char*, const char*>> settings = {}) {
    for (const auto& s : settings) ConfigSet("N7Q", s.first, s.second, 1);
    ASSERT_EQ(0, ModuleStart(kModKeyboard));
    ASSERT_TRUE(ModuleIsStarted(kModKeyboard));
    DeliveredEvents().clear();
  }
  void TearDown() override {
    ModuleStop(kAllModules);
    DeviceStateGet()->appRunningFlag = 0;
    LoaderHeapTerminate();
  }
  static ErrorSlot TakeError() {
    ThreadRuntimeState* trs = ThreadRuntimeStateGet();
    ErrorSlot e = trs->errorSlots[kErrKeyboard];
    trs->errorSlots[kErrKeyboard] = ErrorSlot{};
    return e;
  }
  static std::string Name(int key) {
    char buffer[16];
    memset(buffer, 'x', sizeof buffer);
    if (n7qKeyboardGetDisplayName(buffer, key, 1) != 0) return "<1>";
    return buffer;
  }
};

TEST_F(KeyboardTest, EdgeStatesBetweenUpdates) {
  Start();
  KeyEvent(kKeyOk, 1);
  KeyEvent(kKeyOk, 0);
  EXPECT_EQ(0, n7qKeyboardGetState(kKeyOk));  // the snapshot only moves in the update
  EXPECT_EQ(0, n7qKeyboardUpdate());
  EXPECT_EQ(6, n7qKeyboardGetState(kKeyOk));
  EXPECT_EQ(kKeyOk, n7qKeyboardAnyKey());
  n7qKeyboardUpdate();
  EXPECT_EQ(0, n7qKeyboardGetState(kKeyOk));
  EXPECT_EQ(0, n7qKeyboardAnyKey());

  DeliveredEvents().clear();
  KeyEvent(23, 1);
  KeyEvent(23, 1);  // already down: no change, no event
  n7qKeyboardUpdate();
  EXPECT_EQ(3, n7qKeyboardGetState(23));
  n7qKeyboardUpdate();
  EXPECT_EQ(1, n7qKeyboardGetState(23));
  KeyEvent(23, 0);
  KeyEvent(23, 0);  // not down: ignored
  n7qKeyboardUpdate();
  EXPECT_EQ(4, n7qKeyboardGetState(23));
  ASSERT_EQ(2u, DeliveredEvents().size());
  EXPECT_EQ(13, DeliveredEvents()[0].device);
  EXPECT_EQ(kKeyboardEventKey, DeliveredEvents()[0].event);
  EXPECT_EQ(23, DeliveredEvents()[0].a);
  EXPECT_EQ(1, DeliveredEvents()[0].b);
  EXPECT_EQ(0, DeliveredEvents()[1].b);

  // Ids outside 1-210 are dropped.
  KeyEvent(0, 1);
  KeyEvent(211, 1);
  EXPECT_EQ(2u, DeliveredEvents().size());

  // Volume keys are keys here: the host that reports them turns the volume, once.
  KeyEvent(kKeyVolUp, 1);
  KeyEvent(kKeyVolUp, 0);
  KeyEvent(kKeyVolDown, 1);
  KeyEvent(kKeyVolDown, 0);
  EXPECT_TRUE(VolumeKeys().empty());
  EXPECT_EQ(6u, DeliveredEvents().size());
}

TEST_F(KeyboardTest, KeyNameParse) {
  const struct {
    const char* name;
    int key;
  } kCases[] = {
      {"f1", 0},         {"x", 46},       {"X", 46},     {"NumPad07", 66}, {"NumPad7", 66}, {"F10", 58},
      {"F12", 98},       {"F11", 97},     {"F01", 49},   {"F9", 57},       {"Fn", 84},      {"Button08", 96},
      {"Button1", 89},   {"Esc", 1},      {"Search", 128}, {"0", 13},      {"9", 22},       {"Ok", 78},
      {"Alt", 99},       {"Period", 105}, {"Comma", 104}, {"Minus", 113},  {"NumPadPlus", 69}, {"At", 125},
      {"F0", 0},         {"F13", 0},      {"Fx", 0},     {"NumPadX", 0},   {"Button9", 0},  {"Button0", 0},
      {"F00", 0},        {"", 0},         {"ok", 0},     {"Back Slash", 0}, {"NumPad", 0},  {"#", 0},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.key, KeyNameParse(c.name)) << c.name;
  EXPECT_EQ(0, KeyNameParse(nullptr));
}

TEST_F(KeyboardTest, DisplayNames) {
  Start({{"AbsGameA", "LSK"}});
  const struct {
    int key;
    const char* name;
  } kCases[] = {
      {59, "NP0"},  {68, "NP9"},   {107, "Back Slash"}, {7, "###"},  {125, "@"},    {0, "###"},
      {-1, "###"},  {-300, "###"}, {129, "###"},        {199, "###"}, {13, "0"},     {48, "Z"},
      {49, "F1"},   {58, "F10"},   {97, "F11"},         {98, "F12"}, {89, "BT1"},   {96, "BT8"},
      {3, "Bspc"},  {81, "VolDwn"}, {76, "#"},          {100, "R Ctrl"}, {108, "###"}, {118, "Insert"},
      {200, "LSK"},  // the abstract key bound to 73
      {201, "<1>"},  // bound to nothing
  };
  for (const auto& c : kCases) EXPECT_EQ(c.name, Name(c.key)) << c.key;

  // Unbound: result 1 and nothing written; terminate 0 writes no NUL.
  char buffer[16];
  memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(1, n7qKeyboardGetDisplayName(buffer, 201, 1));
  EXPECT_EQ('x', buffer[0]);
  EXPECT_EQ(0, n7qKeyboardGetDisplayName(buffer, 1, 0));
  EXPECT_EQ(0, memcmp(buffer, "Escx", 4));
  // The longest name fits the 11 bytes the application header promises.
  memset(buffer, 'x', sizeof buffer);
  n7qKeyboardGetDisplayName(buffer, 107, 1);
  EXPECT_EQ(10u, strlen(buffer));
}

TEST_F(KeyboardTest, DisplayNameOfCyclicBindingsEnds) {
  // Host defaults that bind 200 to 201 and 201 to 200.
  n7q_test::keyboard_abs_defaults[0] = 201;
  n7q_test::keyboard_abs_defaults[1] = 200;
  Start();
  EXPECT_EQ("###", Name(200));
  EXPECT_EQ(201, KeyboardAbsToReal(200));
}

TEST_F(KeyboardTest, AbstractBindings) {
  n7q_test::keyboard_abs_defaults[1] = 41;  // AbsGameB from the host
  n7q_test::keyboard_abs_defaults[9] = 73;  // AbsASK
  Start({{"AbsGameA", "Ok"}, {"AbsGameA2", "5"}});
  EXPECT_EQ(78, KeyboardAbsToReal(200));
  EXPECT_EQ(41, KeyboardAbsToReal(201));
  EXPECT_EQ(0, KeyboardAbsToReal(202));
  KeyEvent(kKeyOk, 1);
  ASSERT_EQ(2u, DeliveredEvents().size());
  EXPECT_EQ(78, DeliveredEvents()[0].a);
  EXPECT_EQ(200, DeliveredEvents()[1].a);
  EXPECT_EQ(1, DeliveredEvents()[1].b);
  n7qKeyboardUpdate();
  EXPECT_EQ(3, n7qKeyboardGetState(200));
  KeyEvent(18, 1);  // the second binding of 200 ("5")
  n7qKeyboardUpdate();
  EXPECT_EQ(n7qKeyboardGetState(78) | n7qKeyboardGetState(18), n7qKeyboardGetState(200));
  EXPECT_EQ(3, n7qKeyboardGetState(200));
  EXPECT_EQ(0, n7qKeyboardGetState(203));
  // AbsASK on LSK: soft key A on the left.
  EXPECT_EQ(1, DeviceStateGet()->softKeyAOverride);
  EXPECT_EQ(0, DeviceStateGet()->softKeyBOverride);
}

TEST_F(KeyboardTest, SeventeenthBindingIsDropped) {
  // AbsGameA and AbsGameA2-A7 take 7 pairs, 201-209 the other 9; AbsBSK finds none free.
  n7q_test::keyboard_abs_defaults[9] = 29;
  n7q_test::keyboard_abs_defaults[10] = 30;
  Start({{"AbsGameA2", "1"}, {"AbsGameA3", "2"}, {"AbsGameA4", "3"}, {"AbsGameA5", "4"},
         {"AbsGameA6", "6"}, {"AbsGameA7", "7"}});
  EXPECT_EQ(0, KeyboardAbsToReal(200));  // its first pair holds the host's 0
  EXPECT_EQ(29, KeyboardAbsToReal(209));
  EXPECT_EQ(0, KeyboardAbsToReal(210));
  KeyEvent(20, 1);  // "7"
  KeyEvent(29, 1);
  KeyEvent(30, 1);
  ASSERT_EQ(5u, DeliveredEvents().size());
  EXPECT_EQ(200, DeliveredEvents()[1].a);
  EXPECT_EQ(209, DeliveredEvents()[3].a);
  EXPECT_EQ(30, DeliveredEvents()[4].a);
}

TEST_F(KeyboardTest, CharacterQueue) {
  Start({{"KeyboardCharDisabledAtStart", "0"}});
  EXPECT_EQ(1, n7qKeyboardGetInt(kKeyboardPropCharInput));
  EXPECT_EQ(0xFFFF, n7qKeyboardGetChar());
  for (int i = 0; i < 17; i++) KeyboardQueueChar(static_cast<uint16_t>('a' + i));
  KeyboardQueueChar(0xFFFF);  // not a character
  EXPECT_EQ(17u, DeliveredEvents().size());
  EXPECT_EQ(kKeyboardEventChar, DeliveredEvents()[0].event);
  EXPECT_EQ('a', DeliveredEvents()[0].a);
  for (int i = 1; i < 17; i++) EXPECT_EQ('a' + i, n7qKeyboardGetChar());
  EXPECT_EQ(0xFFFF, n7qKeyboardGetChar());

  EXPECT_EQ(0, n7qKeyboardSetInt(kKeyboardPropCharInput, 0));
  DeliveredEvents().clear();
  KeyboardQueueChar('z');
  EXPECT_TRUE(DeliveredEvents().empty());
  EXPECT_EQ(0xFFFF, n7qKeyboardGetChar());
  EXPECT_EQ(1, n7qKeyboardSetInt(kKeyboardPropCharInput, 2));
  EXPECT_EQ(1, TakeError().code);
  EXPECT_EQ(1, n7qKeyboardSetInt(kKeyboardPropCharInput, -1));
  EXPECT_EQ(1, TakeError().code);
}

TEST_F(KeyboardTest, CharacterInputOffByDefault) {
  Start();
  KeyboardQueueChar('a');
  EXPECT_TRUE(DeliveredEvents().empty());
  EXPECT_EQ(0xFFFF, n7qKeyboardGetChar());
}

TEST_F(KeyboardTest, DpadRotation) {
  Start({{"DpadRotateWithNumpad", "1"}});
  const struct {
    int steps, key, to;
  } kCases[] = {
      {1, kKeyLeft, kKeyUp},  {2, kKeyLeft, kKeyRight}, {3, kKeyLeft, kKeyDown}, {1, kKeyDown, kKeyLeft},
      {-1, kKeyLeft, kKeyDown}, {-1, kKeyUp, kKeyLeft}, {-6, kKeyRight, kKeyLeft}, {0, kKeyUp, kKeyUp},
  };
  for (const auto& c : kCases) {
    n7q_test::keyboard_dpad_steps = c.steps;
    DeliveredEvents().clear();
    KeyEvent(c.key, 1);
    KeyEvent(c.key, 0);
    ASSERT_EQ(2u, DeliveredEvents().size());
    EXPECT_EQ(c.to, DeliveredEvents()[0].a) << c.steps << " " << c.key;
    EXPECT_EQ(c.to, DeliveredEvents()[1].a) << c.steps << " " << c.key;
  }
  // The steps change between press and release: the release goes where the press went.
  n7qKeyboardUpdate();
  n7qKeyboardUpdate();
  n7q_test::keyboard_dpad_steps = 1;
  KeyEvent(kKeyLeft, 1);
  n7q_test::keyboard_dpad_steps = 2;
  KeyEvent(kKeyLeft, 0);
  n7qKeyboardUpdate();
  EXPECT_EQ(6, n7qKeyboardGetState(kKeyUp));
  EXPECT_EQ(0, n7qKeyboardGetState(kKeyRight));
  n7qKeyboardUpdate();
  for (int key = kKeyLeft; key <= kKeyDown; key++) EXPECT_EQ(0, n7qKeyboardGetState(key)) << key;
  // The module's own reading of the steps leaves the error slot alone, even when the host
  // records an error with its answer.
  n7q_test::keyboard_dpad_steps_error = 1;
  TakeError();
  KeyEvent(kKeyLeft, 1);
  KeyEvent(kKeyLeft, 0);
  EXPECT_EQ(0, TakeError().code);
  // The application's own read does record it.
  EXPECT_EQ(n7q_test::keyboard_dpad_steps, n7qKeyboardGetInt(kKeyboardPropDpadSteps));
  EXPECT_EQ(1, TakeError().code);
}

TEST_F(KeyboardTest, RefusalsAndModuleOff) {
  Start();
  EXPECT_EQ(0, n7qKeyboardGetState(-1));
  ErrorSlot e = TakeError();
  EXPECT_EQ(1, e.code);
  EXPECT_EQ(kErrorLevelRejected, e.level);
  EXPECT_EQ(0, n7qKeyboardGetState(211));
  EXPECT_EQ(1, TakeError().code);
  EXPECT_EQ(1, n7qKeyboardGetInt(kKeyboardPropKeypad));
  EXPECT_EQ(-1, n7qKeyboardGetInt(9));
  EXPECT_EQ(1, TakeError().code);
  EXPECT_EQ(1, n7qKeyboardSetInt(0, 1));
  EXPECT_EQ(1, TakeError().code);

  ModuleStop(kModKeyboard);
  KeyEvent(kKeyOk, 1);
  EXPECT_TRUE(DeliveredEvents().empty());
  EXPECT_EQ(1, n7qKeyboardUpdate());
  const struct {
    int (*query)();
  } kQueries[] = {
      {[] { return n7qKeyboardGetState(1); }},
      {[] { return n7qKeyboardGetInt(0); }},
      {n7qKeyboardAnyKey},
      {[] { return (n7qKeyboardClearState(), 0); }},
      {[] { return (KeyboardReset(1), 0); }},
  };
  for (const auto& q : kQueries) {
    EXPECT_EQ(0, q.query());
    ErrorSlot off = TakeError();
    EXPECT_EQ(5, off.code);
    EXPECT_EQ(kErrorLevelRejected, off.level);
  }
}

TEST_F(KeyboardTest, CapabilitySettings) {
  Start({{"KeyboardHasKeypad", "0"}, {"KeyboardHasDirectionKeys", "1"}});
  EXPECT_EQ(0, n7qKeyboardGetInt(kKeyboardPropKeypad));     // the setting, not the host's 1
  EXPECT_EQ(1, n7qKeyboardGetInt(kKeyboardPropAlpha));      // the host's
  EXPECT_EQ(1, n7qKeyboardGetInt(kKeyboardPropDirection));
}

TEST_F(KeyboardTest, ResetReleasesKeysPressedSinceTheLastUpdate) {
  Start({{"KeyboardCharDisabledAtStart", "0"}});
  KeyEvent(23, 1);
  n7qKeyboardUpdate();
  KeyEvent(24, 1);  // down in the live state only
  KeyboardQueueChar('q');
  DeliveredEvents().clear();
  KeyboardReset(1);
  ASSERT_EQ(2u, DeliveredEvents().size());
  EXPECT_EQ(23, DeliveredEvents()[0].a);
  EXPECT_EQ(0, DeliveredEvents()[0].b);
  EXPECT_EQ(24, DeliveredEvents()[1].a);
  EXPECT_EQ(0, DeliveredEvents()[1].b);
  EXPECT_EQ(0, n7qKeyboardGetState(23));
  EXPECT_EQ(0xFFFF, n7qKeyboardGetChar());
  n7qKeyboardUpdate();
  EXPECT_EQ(0, n7qKeyboardGetState(24));

  // Without releases the states are cleared silently.
  KeyEvent(25, 1);
  DeliveredEvents().clear();
  KeyboardReset(0);
  EXPECT_TRUE(DeliveredEvents().empty());
  n7qKeyboardUpdate();
  EXPECT_EQ(0, n7qKeyboardGetState(25));
  // A key released by the reset goes down again on its next press.
  KeyEvent(25, 1);
  EXPECT_EQ(1u, DeliveredEvents().size());
}

}  // namespace
