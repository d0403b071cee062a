// The export table as built: every slot bound, GL slots and the special slots to
// GLMissingEntry while GL is not available, and the fallbacks' failure results.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/config.h"
#include "callback/callback_registry.h"
#include "crypto/crypto.h"
#include "device/device_module.h"
#include "error_state.h"
#include "export/export_table.h"
#include "sockets/socket_module.h"
#include "files/file_module.h"
#include "input/input_modules.h"
#include "memory/memory.h"
#include "sound/media_modules.h"
#include "surface/surface_module.h"
#include "gl/gl_module.h"

#include "host/host_random.h"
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
  EXPECT_EQ(desc.functions[N7Q_SLOT_n7qSocketCreate], reinterpret_cast<void*>(&n7qSocketCreate));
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

// What each result convention of export_slots.def answers, and the result sizes (the
// flag byte's low nibble) it may come with.
enum AnswerKind { kAnswerVoid, kAnswerWord, kAnswerLong, kAnswerText };
struct Convention {
  const char* name;
  AnswerKind kind;
  int64_t answer;
  std::vector<int> sizes;
};
const Convention kNone{"None", kAnswerVoid, 0, {0}};
const Convention kStatus{"Status", kAnswerWord, 1, {1, 4}};
const Convention kCount{"Count", kAnswerWord, -1, {4}};
const Convention kHandle{"Handle", kAnswerWord, 0, {4}};
const Convention kItems{"Items", kAnswerWord, 0, {4}};
const Convention kPointer{"Pointer", kAnswerWord, 0, {4}};
const Convention kFlag{"Flag", kAnswerWord, 0, {1, 4}};
const Convention kValue{"Value", kAnswerWord, 0, {1, 2, 4}};
const Convention kNoChar{"NoChar", kAnswerWord, 0xFFFF, {4}};
const Convention kCount64{"Count64", kAnswerLong, -1, {8}};
const Convention kValue64{"Value64", kAnswerLong, 0, {8}};
const Convention kError{"Error", kAnswerWord, 5, {4}};
const Convention kText{"Text", kAnswerText, 0, {4}};
const Convention kChoice{"Choice", kAnswerWord, 0, {4}};
const Convention kGl{"Gl", kAnswerWord, 0, {0, 1, 4}};

struct SlotConvention {
  int slot;
  const Convention* convention;
};
const SlotConvention kSlotConventions[] = {
#define N7Q_SLOT(name, flags, fallback, module) {N7Q_SLOT_##name, &k##fallback},
#include "export_slots.def"
#undef N7Q_SLOT
};

// Calls a fallback (they take no arguments) and checks its answer against the convention.
void ExpectAnswer(void* function, const Convention& c, const char* slotName) {
  SCOPED_TRACE(std::string(slotName) + " (" + c.name + ")");
  ASSERT_NE(function, nullptr);
  switch (c.kind) {
    case kAnswerVoid:
      reinterpret_cast<void (*)()>(function)();
      break;
    case kAnswerWord: {
      // Compare only the result bytes the bridge hands on (a 1-byte flag leaves the rest).
      uint32_t word = reinterpret_cast<uint32_t (*)()>(function)();
      EXPECT_EQ(int32_t(word), int32_t(c.answer));
      break;
    }
    case kAnswerLong:
      EXPECT_EQ(reinterpret_cast<int64_t (*)()>(function)(), c.answer);
      break;
    case kAnswerText: {
      const char* text = reinterpret_cast<const char* (*)()>(function)();
      ASSERT_NE(text, nullptr);
      EXPECT_STREQ(text, "");
      break;
    }
  }
}

TEST(ExportTable, EveryFallbackAnswersItsConventionsFailure) {
  static_assert(sizeof(kSlotConventions) / sizeof(kSlotConventions[0]) == kExportSlotCount, "");
  for (const SlotConvention& row : kSlotConventions) {
    const Convention& c = *row.convention;
    const char* name = kExportSlotNames[row.slot];
    int size = kExportSlotFlags[row.slot] & kSlotResultMask;
    EXPECT_NE(std::find(c.sizes.begin(), c.sizes.end(), size), c.sizes.end())
        << name << ": a " << c.name << " result does not come in " << size << " bytes";
    ExpectAnswer(ExportSlotFallback(row.slot), c, name);
    // What the table binds while the slot's module is not in this build (none is missing
    // now; export_bindings_test keeps that list).
    if (!ExportSlotIsSpecial(row.slot) && row.slot >= kExportRuntimeFirst &&
        ExportSlotFunction(row.slot) == ExportSlotFallback(row.slot))
      ExpectAnswer(ExportSlotFunction(row.slot), c, name);
  }
}

// The error slots are served by the Error module for every module, started or not.
TEST(ExportTable, EveryErrorSlotCarriesItsGetErrorFunction) {
  int count = 0;
  const ErrorExportRow* rows = ErrorExportRows(&count);
  ASSERT_EQ(20, count);
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(ExportSlotFunction(rows[i].getErrorSlot), reinterpret_cast<void*>(rows[i].getError)) << rows[i].module;
    EXPECT_EQ(ExportSlotFunction(rows[i].getErrorStringSlot), reinterpret_cast<void*>(rows[i].getErrorString))
        << rows[i].module;
  }
  EXPECT_EQ(ExportSlotFunction(N7Q_SLOT_n7qDeviceYield), reinterpret_cast<void*>(&n7qDeviceYield));
  EXPECT_EQ(ExportSlotFunction(N7Q_SLOT_n7qAudioRegister), reinterpret_cast<void*>(&n7qAudioRegister));
  EXPECT_EQ(ExportSlotFunction(N7Q_SLOT_n7qVideoSetInt), reinterpret_cast<void*>(&n7qVideoSetInt));
  EXPECT_EQ(ExportSlotFunction(N7Q_SLOT_n7qSurfacePtr), reinterpret_cast<void*>(&n7qSurfacePtr));
  EXPECT_EQ(ExportSlotFunction(N7Q_SLOT_n7qSurfaceGetInt), reinterpret_cast<void*>(&n7qSurfaceGetInt));
  EXPECT_EQ(ExportSlotFunction(N7Q_SLOT_n7qAccelerometerGetInt), reinterpret_cast<void*>(&n7qAccelerometerGetInt));
  EXPECT_EQ(ExportSlotFunction(-1), nullptr);
  EXPECT_EQ(ExportSlotFunction(kExportSlotCount), nullptr);
}

TEST(ExportTable, FallbacksFailLikeTheirModule) {
  typedef int (*IntFn)();
  typedef int64_t (*LongFn)();
  typedef const char* (*TextFn)();
  typedef void* (*PointerFn)();
  auto i = [](int slot) { return reinterpret_cast<IntFn>(ExportSlotFallback(slot))(); };
  // Each function's own failure answer, as its module documents it.
  struct { int slot; int result; } ints[] = {
      {N7Q_SLOT_n7qAccelerometerGetError, 5},  // module not started
      {N7Q_SLOT_n7qFileOpen, 0},
      {N7Q_SLOT_n7qMalloc, 0},
      {N7Q_SLOT_n7qSocketCreate, 0},  // socket handles are 0 on failure
      {N7Q_SLOT_n7qSocketAccept, 0},
      {N7Q_SLOT_n7qFileRead, 0},  // whole items read
      {N7Q_SLOT_n7qFileWrite, 0},
      {N7Q_SLOT_n7qFilePutChar, -1},  // 1 would be the character written
      {N7Q_SLOT_n7qSoundChannelPlay, 1},
      {N7Q_SLOT_n7qFileCheckExists, 0},
      {N7Q_SLOT_n7qFileUnsupported, 1},
      {N7Q_SLOT_n7qFileListNext, 1},
      {N7Q_SLOT_n7qDeviceGetInt, -1},
      {N7Q_SLOT_n7qConfigGetString, 1},
      {N7Q_SLOT_n7qConfigGetInt, 1},
      {N7Q_SLOT_n7qCompressionRead, 1},
      {N7Q_SLOT_n7qMemoryHeapCreate, 1},
      {N7Q_SLOT_n7qMemoryGetUserAllocator, 1},
      {N7Q_SLOT_n7qKeyboardGetDisplayName, 1},
      {N7Q_SLOT_n7qKeyboardGetChar, 0xFFFF},  // the empty queue's answer
      {N7Q_SLOT_n7qPointerGetInt, 0},  // no pointer while the module is off
      {N7Q_SLOT_n7qDebugShowError, 0},  // continue: the report is not shown
  };
  for (auto& r : ints) EXPECT_EQ(i(r.slot), r.result) << kExportSlotNames[r.slot];
  EXPECT_EQ(reinterpret_cast<PointerFn>(ExportSlotFallback(N7Q_SLOT_n7qSocketFormatAddress))(), nullptr);
  EXPECT_EQ(reinterpret_cast<LongFn>(ExportSlotFallback(N7Q_SLOT_n7qTimerGetMs))(), -1);
  EXPECT_EQ(reinterpret_cast<LongFn>(ExportSlotFallback(N7Q_SLOT_n7qDeviceYield))(), 0);
  EXPECT_STREQ(reinterpret_cast<TextFn>(ExportSlotFallback(N7Q_SLOT_n7qFileGetErrorString))(), "");
  reinterpret_cast<void (*)()>(ExportSlotFallback(N7Q_SLOT_n7qDeviceExit))();
  EXPECT_EQ(ExportSlotFallback(-1), nullptr);
  EXPECT_EQ(ExportSlotFallback(507), nullptr);
  EXPECT_EQ(ExportNameByAddress(reinterpret_cast<uintptr_t>(ExportSlotFallback(0))), nullptr);
}

// The socket slots carry the Socket module's functions.
TEST(ExportTable, SocketSlotsBindTheSocketModule) {
  EXPECT_EQ(ExportSlotFunction(N7Q_SLOT_n7qSocketParseAddress), reinterpret_cast<void*>(&n7qSocketParseAddress));
  EXPECT_EQ(ExportSlotFunction(N7Q_SLOT_n7qSocketSendTo), reinterpret_cast<void*>(&n7qSocketSendTo));
}

}  // namespace
