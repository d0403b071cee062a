// The library roles over LoadLibraryW: open, symbol and close, the access-violation report,
// names too long for the system, and the empty error text.

#include <gtest/gtest.h>

#include <string>

#include "host/host_library.h"
#include "host/host_upcalls.h"
#include "host_fixture.h"
#include "wince_api.h"
#include "wince_control.h"

using namespace wce;

// The configuration store, for the debug-break setting.
int ConfigInit();
void ConfigTerminate();
int ConfigSet(const char* section, const char* key, const char* value, int replace);

namespace {

using LibraryRoleTest = WinceHostTest;

// Keeps counting across calls and is not reset, so the first call through the looked-up address
// returns 1.
int entry_calls = 0;
intptr_t Entry() { return ++entry_calls; }

TEST_F(LibraryRoleTest, OpenSymbolClose) {
  const WinceLibraryEntry entries[] = {{"accel_read", reinterpret_cast<void*>(&Entry)}};
  WinceLibraryRegister(u"\\Windows\\accel.dll", entries, 1);
  void* handle = HostLibraryOpen("accel.dll");
  ASSERT_NE(handle, nullptr);
  // The library is opened by its bare name but counted under its full path in \Windows, which
  // shows that both names reach one module.
  EXPECT_EQ(WinceLibraryLoadCount(u"\\Windows\\accel.dll"), 1);
  void* symbol = HostLibrarySymbol(handle, "accel_read");
  ASSERT_EQ(symbol, reinterpret_cast<void*>(&Entry));
  // The symbol is called as well as compared: Entry increments before it returns, so 1 means
  // exactly one call got through.
  EXPECT_EQ(reinterpret_cast<intptr_t (*)()>(symbol)(), 1);
  EXPECT_EQ(HostLibrarySymbol(handle, "accel_stop"), nullptr) << "an absent entry";
  EXPECT_EQ(HostLibraryClose(handle), 0);
  EXPECT_EQ(WinceLibraryLoadCount(u"\\Windows\\accel.dll"), 0);
  EXPECT_EQ(HostLibraryClose(handle), 1) << "closed already";
  EXPECT_EQ(HostLibraryClose(nullptr), 1);
  EXPECT_EQ(HostLibraryOpen("missing.dll"), nullptr);
  EXPECT_EQ(HostLibraryOpen(nullptr), nullptr);
  EXPECT_STREQ(HostLibraryError(), "");
  EXPECT_TRUE(Recorded().reports.empty()) << "only an access violation is reported";
}

TEST_F(LibraryRoleTest, ACrashInTheModulesStartIsReported) {
  ConfigInit();
  ConfigSet("commandline", "db", "1", 1);
  WinceLibraryRegister(u"\\Windows\\vendor_accel.dll", nullptr, 0);
  // ERROR_NOACCESS is the code the system gives when a module's start touches invalid memory, and
  // the report below depends on it.
  WinceLibraryFailLoads(u"\\Windows\\vendor_accel.dll", ERROR_NOACCESS);
  // With the debug-break setting on, nothing stops here: this build has no debug break.
  EXPECT_EQ(HostLibraryOpen("vendor_accel.dll"), nullptr);
  // The store is closed before the checks because a failing ASSERT leaves the test at once and
  // would skip this call.
  ConfigTerminate();
  ASSERT_EQ(Recorded().reports.size(), 1u);
  EXPECT_EQ(Recorded().reports[0],
            "LoadLibrary on vendor_accel.dll failed with an access violation. \nThis means that the module crashed in "
            "static initialisation code.(nSet the access violation exception to 'stop always' in Visual Studio to debug");
  // The same module now fails with another code, so a report count still at 1 shows that the code
  // decides, not the name or the failure itself.
  WinceLibraryFailLoads(u"\\Windows\\vendor_accel.dll", ERROR_GEN_FAILURE);
  EXPECT_EQ(HostLibraryOpen("vendor_accel.dll"), nullptr);
  EXPECT_EQ(Recorded().reports.size(), 1u) << "other failures are not reported";
}

TEST_F(LibraryRoleTest, NamesPastTheSystemsLengthAreRefused) {
  std::string folder = "\\" + std::string(250, 'f');
  std::string fits = folder + "\\a.dll";  // 257 characters
  std::u16string wide(fits.begin(), fits.end());
  // The module is registered under the cut name: 251 characters of folder and then "\a.d" make
  // 255. An open that shortened the long name would find this module and return a handle.
  WinceLibraryRegister(wide.substr(0, 255).c_str(), nullptr, 0);
  EXPECT_EQ(HostLibraryOpen(fits.c_str()), nullptr) << "cut to 255 it would be another module";
  EXPECT_EQ(WinceCallsOf("LoadLibraryW"), 0);
  std::string edge = "\\" + std::string(250, 'g') + ".dll";  // 255 characters
  std::u16string wideEdge(edge.begin(), edge.end());
  WinceLibraryRegister(wideEdge.c_str(), nullptr, 0);
  void* handle = HostLibraryOpen(edge.c_str());
  EXPECT_NE(handle, nullptr) << "255 characters fit";
  // A symbol name of 300 characters is refused before the system is asked, hence no
  // GetProcAddressW call, and the handle still closes normally afterwards.
  EXPECT_EQ(HostLibrarySymbol(handle, std::string(300, 's').c_str()), nullptr);
  EXPECT_EQ(WinceCallsOf("GetProcAddressW"), 0);
  EXPECT_EQ(HostLibraryClose(handle), 0);
}

}  // namespace
