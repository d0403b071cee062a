// The fixture of the Windows CE socket and data connection tests: the main section's
// settings answered from a table of the test's (the config readers are wrapped), the Socket
// module started over the WinSock back end, and a device whose data connection comes up at
// once unless the test says otherwise.
#pragma once

#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "callback/callback_registry.h"
#include "device/device_state.h"
#include "host/host_network.h"
#include "host_fixture.h"
#include "memory/memory.h"
#include "module_table.h"
#include "socket_resolver.h"
#include "thread_state_fixture.h"
#include "sockets/socket_module.h"
#include "wince_cellular.h"

// Moves the test into a network of its own (private_network.cpp); empty on success.
std::string WincePrivateNetwork();

inline std::map<std::string, std::string>& Settings() {
  static std::map<std::string, std::string> settings;
  return settings;
}

// The linker sends the config readers of the code under test here (see tests/CMakeLists.txt).
extern "C" int __wrap__Z19ConfigGetIntDefaultPKci(const char* key, int32_t fallback) {
  auto it = Settings().find(key);
  return it == Settings().end() ? fallback : atoi(it->second.c_str());
}
extern "C" int __wrap__Z20ConfigGetBoolDefaultPKci(const char* key, int32_t fallback) {
  auto it = Settings().find(key);
  return (it == Settings().end() ? fallback : atoi(it->second.c_str())) != 0;
}
extern "C" int __wrap__Z15ConfigGetStringPKcPc(const char* key, char* out) {
  auto it = Settings().find(key);
  if (it == Settings().end()) return 1;
  strncpy(out, it->second.c_str(), 255);
  out[255] = 0;
  return 0;
}

// The connection manager's Internet destination network.
inline const wce::GUID kInternet = {0x436EF144, 0xB4FB, 0x4863, {0xA0, 0x41, 0x8F, 0x90, 0x5A, 0x62, 0xC5, 0x72}};

class NetworkTest : public WinceHostTest {
 protected:
  void SetUp() override {
    ASSERT_EQ("", WincePrivateNetwork()) << "socket tests run in a network of their own";
    WinceHostTest::SetUp();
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
    WinceHostTest::TearDown();
  }
  void StartModules() {
    ASSERT_EQ(0, LoaderHeapInit());
    n7q_test::AttachTestThread();
    ASSERT_EQ(0, ModuleStart(kModCallbacks | kModMemory | kModSocket));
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
  // The Socket errors set since the last call, as {code, level}.
  static std::vector<std::pair<int, int>> TakeErrors() {
    std::vector<std::pair<int, int>> out;
    for (const HostRecord::Error& e : Recorded().errors)
      if (e.device == kErrSocket) out.push_back({e.code, e.level});
    Recorded().errors.clear();
    return out;
  }
  // The last Socket error set since the last take ({-1, -1} when none), the rest dropped.
  static std::pair<int, int> LastError() {
    std::vector<std::pair<int, int>> all = TakeErrors();
    return all.empty() ? std::pair<int, int>{-1, -1} : all.back();
  }
  bool started_ = false;
};
