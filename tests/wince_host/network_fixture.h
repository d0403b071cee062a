// The fixture of the Windows CE socket and data connection tests: the main section's
// settings in a real configuration, fresh for each test, the Socket
// module started over the WinSock back end, and a device whose data connection comes up at
// once unless the test says otherwise.
#pragma once

#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "callback/callback_registry.h"
#include "config/config.h"
#include "device/device_state.h"
#include "host/host_network.h"
#include "host_fixture.h"
#include "memory/memory.h"
#include "module_table.h"
#include "socket_resolver.h"
#include "thread_state_fixture.h"
#include "sockets/socket_module.h"
#include "network/wince_cellular.h"

// Moves the test into a network of its own (private_network.cpp); empty on success.
std::string WincePrivateNetwork();

// The main section of the configuration, written as a table: Settings()["Key"] = "value";
// Settings().clear() leaves it empty.
struct SettingsTable {
  struct Entry {
    const char* key;
    void operator=(const char* value) const { ConfigSet(N7Q_CONFIG_MAIN_SECTION, key, value, 1); }
  };
  Entry operator[](const char* key) const { return Entry{key}; }
  void clear() const {
    ConfigTerminate();
    ConfigInit();
  }
};
inline SettingsTable Settings() { return SettingsTable{}; }

// The connection manager's Internet destination network.
inline const wce::GUID kInternet = {0x436EF144, 0xB4FB, 0x4863, {0xA0, 0x41, 0x8F, 0x90, 0x5A, 0x62, 0xC5, 0x72}};

class NetworkTest : public WinceHostTest {
 protected:
  void SetUp() override {
    ASSERT_EQ("", WincePrivateNetwork()) << "socket tests run in a network of their own";
    WinceHostTest::SetUp();
    wce::WinceNetworkForget();  // each test lists the connections it needs
    Settings().clear();
  }
  void TearDown() override {
    wce::WinceResolverGate(true);
    // Whatever the test left waiting comes to an end.
    wce::WinceNetworkEstablish(kInternet, wce::E_FAIL, wce::CONNMGR_STATUS_CONNECTIONFAILED, 0);
    StopModules();
    HostNetworkShutdown();
    EXPECT_TRUE(WaitUntil("the resolver threads to end", [] { return ResolverThreadsRunning() == 0; }));
    wce::WinceAwaitThreadsEnded();
    SetAbi(0, 0);
    ConfigTerminate();
    WinceHostTest::TearDown();
  }
  void StartModules() {
    ASSERT_EQ(0, LoaderHeapInit());
    n7q_test::AttachTestThread();
    ASSERT_EQ(0, ModuleStart(kModCallbacks | kModMemory | kModSocket));
    // The device core's start made the process's record afresh: errors are recorded again,
    // as on the application's thread.
    n7q_test::AttachTestThread();
    started_ = true;
    DeviceStateGet()->appRunningFlag = 1;
    SetAbi(4, 29);
  }
  void StopModules() {
    if (!started_) return;
    CallbackRemoveAll();
    ModuleStop(kAllModules);
    n7q_test::DetachTestThread();
    LoaderHeapTerminate();
    started_ = false;
  }
  // The data connection made and up (the direct establish succeeds at once).
  void NetworkUp() {
    wce::WinceNetworkEstablish(kInternet, wce::S_OK, wce::CONNMGR_STATUS_CONNECTED, 0);
    HostNetworkEnsure(0);
    ASSERT_TRUE(WaitUntil("the connection worker to end", [] { return HostNetworkIsConnecting() == 0; }));
  }
  static void SetAbi(int major, int minor) {
    DeviceStateGet()->abiMajor = uint8_t(major);
    DeviceStateGet()->abiMinor = uint8_t(minor);
  }
  // The Socket error the host or the shared socket code set last since the last take (the
  // application's read gives its code), as {code, level}, taken; empty when none was set.
  static std::vector<std::pair<int, int>> TakeErrors() {
    HostRecord::Error left = ErrorSlotTaken(kErrSocket);
    if (left.code == 0 && left.level == 0) return {};
    return {{left.code, left.level}};
  }
  // The Socket error set since the last take ({-1, -1} when none).
  static std::pair<int, int> LastError() {
    std::vector<std::pair<int, int>> all = TakeErrors();
    return all.empty() ? std::pair<int, int>{-1, -1} : all.back();
  }
  bool started_ = false;
};
