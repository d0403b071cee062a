// The export table as built: every slot bound, GL slots and the special slots to
// GLMissingEntry while GL is not available, and the fallbacks' failure results.
#include <gtest/gtest.h>

#include "config/config.h"
#include "crypto/crypto.h"
#include "error_state.h"
#include "export/export_table.h"
#include "files/file_module.h"
#include "memory/memory.h"
#include "gl/gl_entries.h"

#include "host/host_platform.h"
#include "thread_state_fixture.h"

void* LoaderHeapAlloc(uint32_t size) __attribute__((weak));
int LoaderHeapInit() __attribute__((weak));
// The table links every module's exports; this build's host layer has no random source.
__attribute__((weak)) uint32_t HostRandomWord() { return 0; }

namespace {

TEST(ExportTable, BuildBindsEverySlot) {
  ExportTableDesc desc{};
  if (!LoaderHeapAlloc || !LoaderHeapInit) {
    // Without a loader heap the table cannot be built, and says so.
    EXPECT_EQ(ExportTableBuild(&desc), 1);
    EXPECT_EQ(desc.functions, nullptr);
    EXPECT_EQ(desc.count, 0u);
    return;
  }
  ASSERT_EQ(LoaderHeapInit(), 0);
  ASSERT_EQ(ExportTableBuild(&desc), 0);
  EXPECT_EQ(desc.count, 507u);
  EXPECT_EQ(desc.nameHashes, kExportSlotNameHashes);
  EXPECT_EQ(desc.flags, kExportSlotFlags);
  void* missing = reinterpret_cast<void*>(&GLMissingEntry);
  ASSERT_FALSE(GLAvailable());
  for (int i = 0; i < kExportSlotCount; ++i) {
    ASSERT_NE(desc.functions[i], nullptr) << kExportSlotNames[i];
    if (i < kExportRuntimeFirst || ExportSlotIsSpecial(i))
      EXPECT_EQ(desc.functions[i], missing) << kExportSlotNames[i];
    else
      EXPECT_NE(desc.functions[i], missing) << kExportSlotNames[i];
  }
  // Slots of modules in the build carry the module's own function.
  EXPECT_EQ(desc.functions[N7Q_SLOT_n7qMalloc], reinterpret_cast<void*>(&n7qMalloc));
  EXPECT_EQ(desc.functions[N7Q_SLOT_n7qFileOpen], reinterpret_cast<void*>(&n7qFileOpen));
  EXPECT_EQ(desc.functions[N7Q_SLOT_n7qCryptoSha1], reinterpret_cast<void*>(&n7qCryptoSha1));
  EXPECT_EQ(desc.functions[N7Q_SLOT_n7qTimerGetError], reinterpret_cast<void*>(&n7qTimerGetError));
  EXPECT_EQ(desc.functions[N7Q_SLOT_n7qConfigGetIntHash], reinterpret_cast<void*>(&n7qConfigGetIntHash));
  EXPECT_EQ(desc.functions[N7Q_SLOT_n7qSocketCreate], ExportSlotFallback(N7Q_SLOT_n7qSocketCreate));
  // A second build (the next image) gets a table of its own.
  ExportTableDesc second{};
  ASSERT_EQ(ExportTableBuild(&second), 0);
  EXPECT_NE(second.functions, desc.functions);
  ExportTableFree(&second);
  ExportTableFree(&desc);
  EXPECT_EQ(desc.functions, nullptr);
  EXPECT_EQ(desc.count, 0u);
  ExportTableFree(&desc);  // a cleared table is accepted
}

TEST(ExportTable, FallbacksFailLikeTheirModule) {
  typedef int (*IntFn)();
  typedef int64_t (*LongFn)();
  typedef const char* (*TextFn)();
  auto i = [](int slot) { return reinterpret_cast<IntFn>(ExportSlotFallback(slot))(); };
  struct { int slot; int result; } ints[] = {
      {N7Q_SLOT_n7qAccelerometerGetError, 5},  // module not started
      {N7Q_SLOT_n7qFileOpen, 0},
      {N7Q_SLOT_n7qMalloc, 0},
      {N7Q_SLOT_n7qSocketCreate, -1},
      {N7Q_SLOT_n7qFileRead, -1},
      {N7Q_SLOT_n7qSoundChannelPlay, 1},
      {N7Q_SLOT_n7qFileCheckExists, 0},
      {N7Q_SLOT_n7qDeviceGetInt, -1},
  };
  for (auto& r : ints) EXPECT_EQ(i(r.slot), r.result) << kExportSlotNames[r.slot];
  EXPECT_EQ(reinterpret_cast<LongFn>(ExportSlotFallback(N7Q_SLOT_n7qTimerGetMs))(), -1);
  EXPECT_EQ(reinterpret_cast<LongFn>(ExportSlotFallback(N7Q_SLOT_n7qDeviceYield))(), 0);
  EXPECT_STREQ(reinterpret_cast<TextFn>(ExportSlotFallback(N7Q_SLOT_n7qFileGetErrorString))(), "");
  reinterpret_cast<void (*)()>(ExportSlotFallback(N7Q_SLOT_n7qDeviceExit))();
  EXPECT_EQ(ExportSlotFallback(-1), nullptr);
  EXPECT_EQ(ExportSlotFallback(507), nullptr);
  EXPECT_EQ(ExportNameByAddress(reinterpret_cast<uintptr_t>(ExportSlotFallback(0))), nullptr);
}

}  // namespace
