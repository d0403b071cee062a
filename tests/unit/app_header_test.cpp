// The application header (demo/sdk/n7q_app.h) against the slot list and the loader: every
// slot is declared once, with a comment, with the slot's result size and (for fast slots) at
// most four argument words; the functions of bound modules take arguments of the loader's
// sizes and give results the slot's bridge passes on; the records have the loader's layout.
#include <gtest/gtest.h>
#include <stddef.h>
#include <stdint.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "export/export_table.h"

// The application's view, kept apart from the loader's functions of the same names.
namespace app {
#include "../../demo/sdk/n7q_app.h"
}

// The loader's declarations of every bound module (as export_bindings.cpp sees them).
#include "callback/callback_registry.h"
#include "compression/compression.h"
#include "config/config.h"
#include "crypto/crypto.h"
#include "debug/debug_module.h"
#include "device/device_module.h"
#include "error_state.h"
#include "ext/extension_registry.h"
#include "files/file_module.h"
#include "files/secure_storage.h"
#include "files/user_fs.h"
#include "gl/gl_module.h"
#include "input/keyboard_module.h"
#include "input/pointer_module.h"
#include "input/input_modules.h"
#include "memory/memory.h"
#include "sockets/socket_module.h"
#include "sound/media_modules.h"
#include "sound/sound_control.h"
#include "sound/sound_module.h"
#include "surface/surface_module.h"
#include "debug_screen/debug_text.h"
#include "timer/timer.h"

namespace {

// The calling facts of one function type: result bytes, core-register argument words as
// the base standard counts them (an 8-byte argument starts on an even register), and each
// argument's size.
struct Shape {
  bool present = false;
  int result = 0;
  int words = 0;
  int count = 0;
  int sizes[12] = {};
};

template <typename R>
constexpr int ResultBytes() {
  if constexpr (std::is_void_v<R>) {
    return 0;
  } else {
    return int(sizeof(R));
  }
}

template <typename T>
struct ShapeOf;
template <typename R, typename... A>
struct ShapeOf<R(A...)> {
  static constexpr Shape Get() {
    Shape s;
    s.present = true;
    s.result = ResultBytes<R>();
    s.count = int(sizeof...(A));
    int sizes[] = {int(sizeof(A))..., 0};
    for (int i = 0; i < s.count; ++i) {
      s.sizes[i] = sizes[i];
      if (sizes[i] == 8) s.words = (s.words + 1) & ~1;
      s.words += (sizes[i] + 3) / 4;
    }
    return s;
  }
};

// Module column 0 (no function in this build) gives an absent loader shape; any other
// column names a module whose function of the slot's name must exist.
#define N7Q_SECOND(a, b, ...) b
#define N7Q_IS_PROBE(...) N7Q_SECOND(__VA_ARGS__, 0, 0)
#define N7Q_PROBE_0 ~, 1
#define N7Q_CAT(a, b) N7Q_CAT_(a, b)
#define N7Q_CAT_(a, b) a##b
#define N7Q_PICK_0(bound, unbound) bound
#define N7Q_PICK_1(bound, unbound) unbound
#define N7Q_LOADER_SHAPE(module, name) \
  N7Q_CAT(N7Q_PICK_, N7Q_IS_PROBE(N7Q_PROBE_##module))(ShapeOf<decltype(::name)>::Get(), Shape{})

struct Row {
  const char* name;
  int flags;
  Shape header;
  Shape loader;
};

const Row kRows[] = {
#define N7Q_SLOT(name, flags, fallback, module) \
  {#name, flags, ShapeOf<decltype(app::name)>::Get(), N7Q_LOADER_SHAPE(module, name)},
#include "export_slots.def"
#undef N7Q_SLOT
};
static_assert(sizeof(kRows) / sizeof(kRows[0]) == kExportSlotCount, "one row per slot");

TEST(AppHeader, ResultSizesAndFastSlotsMatchTheSlotList) {
  for (const Row& r : kRows) {
    EXPECT_EQ(r.header.result, r.flags & kSlotResultMask) << r.name << ": result size";
    if (r.flags & kSlotFast) {
      EXPECT_LE(r.header.words, 4) << r.name << ": fast slot with stack arguments";
    }
    // A GL slot is fast exactly when its arguments fit the registers.
    if (r.name[0] == 'g') {
      EXPECT_EQ(bool(r.flags & kSlotFast), r.header.words <= 4) << r.name;
    }
  }
}

TEST(AppHeader, BoundFunctionsTakeWhatTheHeaderPasses) {
  int bound = 0;
  for (const Row& r : kRows) {
    if (!r.loader.present) continue;
    ++bound;
    EXPECT_EQ(r.header.count, r.loader.count) << r.name << ": argument count";
    if (r.header.count != r.loader.count) continue;
    for (int i = 0; i < r.header.count; ++i)
      EXPECT_EQ(r.header.sizes[i], r.loader.sizes[i]) << r.name << ": argument " << i;
    // The bridge passes r0 on for results of 1-4 bytes (the callee widens a short result to
    // the word) and r0:r1 for 8; a function without a result would leave loader values there.
    int want = r.flags & kSlotResultMask;
    if (want == 0) {
      // The application declares no result; a word the function gives anyway (the Stop
      // entries of Accelerometer and Vibra answer 0 / 1) is never read.
      EXPECT_LE(r.loader.result, 4) << r.name;
    } else if (want == 8) {
      EXPECT_EQ(r.loader.result, 8) << r.name << ": 8-byte slot";
    } else {
      EXPECT_GE(r.loader.result, 1) << r.name << ": word slot without a result";
      EXPECT_LE(r.loader.result, 4) << r.name;
    }
  }
  EXPECT_GT(bound, 150);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(AppHeader, DeclaresEverySlotOnceWithAComment) {
  std::string text = ReadFile(std::string(N7Q_SOURCE_DIR) + "/demo/sdk/n7q_app.h");
  ASSERT_FALSE(text.empty());
  std::map<std::string, int> declared;
  std::regex decl(R"(^[A-Za-z][\w\s\*]*?\b((?:n7q|gl|egl)\w+)\()");
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::smatch m;
    if (!std::regex_search(line, m, decl)) continue;
    declared[m[1]]++;
    EXPECT_NE(line.find("); /* "), std::string::npos) << m[1] << ": one line with its comment";
  }
  for (const Row& r : kRows) {
    EXPECT_EQ(declared[r.name], 1) << r.name;
    declared.erase(r.name);
  }
  for (auto& [name, count] : declared) ADD_FAILURE() << name << " is declared but is no slot";
}

#define N7Q_SAME_FIELD(type, field) \
  EXPECT_EQ(offsetof(app::type, field), offsetof(::type, field)) << #type "." #field

TEST(AppHeader, RecordsHaveTheLoadersLayout) {
  EXPECT_EQ(sizeof(app::CallbackEvent), sizeof(::CallbackEvent));
  N7Q_SAME_FIELD(CallbackEvent, owner);
  N7Q_SAME_FIELD(CallbackEvent, size);
  N7Q_SAME_FIELD(CallbackEvent, device);
  N7Q_SAME_FIELD(CallbackEvent, event);
  N7Q_SAME_FIELD(CallbackEvent, timestamp);
  EXPECT_EQ(sizeof(app::VolumeKeyEvent), sizeof(::VolumeKeyEvent));
  EXPECT_EQ(sizeof(app::SurfaceDesc), sizeof(::SurfaceDesc));
  N7Q_SAME_FIELD(SurfaceDesc, type);
  N7Q_SAME_FIELD(SurfaceDesc, pixels);
  EXPECT_EQ(sizeof(app::SurfaceBlitEvent), sizeof(::SurfaceBlitEvent));
  N7Q_SAME_FIELD(SurfaceBlitEvent, destination);
  N7Q_SAME_FIELD(SurfaceBlitEvent, x);
  EXPECT_EQ(sizeof(app::SurfaceRotationEvent), sizeof(::SurfaceRotationEvent));
  N7Q_SAME_FIELD(SurfaceRotationEvent, width);
  N7Q_SAME_FIELD(SurfaceRotationEvent, pitch);
  EXPECT_EQ(sizeof(app::KeyEventData), sizeof(::KeyEventData));
  EXPECT_EQ(sizeof(app::PointerButtonEventData), sizeof(::PointerButtonEventData));
  N7Q_SAME_FIELD(PointerButtonEventData, x);
  EXPECT_EQ(sizeof(app::PointerMotionEventData), sizeof(::PointerMotionEventData));
  EXPECT_EQ(sizeof(app::SoundEndSampleInfo), sizeof(::SoundEndSampleInfo));
  N7Q_SAME_FIELD(SoundEndSampleInfo, newSamples);
  N7Q_SAME_FIELD(SoundEndSampleInfo, newSampleCount);
  EXPECT_EQ(sizeof(app::SoundGenerateInfo), sizeof(::SoundGenerateInfo));
  N7Q_SAME_FIELD(SoundGenerateInfo, remaining);
  N7Q_SAME_FIELD(SoundGenerateInfo, endFlag);
  N7Q_SAME_FIELD(SoundGenerateInfo, stereo);
  EXPECT_EQ(sizeof(app::UserFileSystem), sizeof(::UserFileSystem));
  EXPECT_EQ(offsetof(app::UserFileSystem, write), kUserFsWrite * sizeof(void*));
  EXPECT_EQ(offsetof(app::UserFileSystem, dirClose), kUserFsDirClose * sizeof(void*));
  EXPECT_EQ(sizeof(app::UserAllocator), sizeof(::UserAllocator));
  N7Q_SAME_FIELD(UserAllocator, free);
  EXPECT_EQ(sizeof(app::CompressionReadRequest), sizeof(::CompressionReadRequest));
  N7Q_SAME_FIELD(CompressionReadRequest, length);
  // Records of modules that are not in this build: the layouts their interface fixes.
  EXPECT_EQ(sizeof(app::SocketAddress), 268u);
  EXPECT_EQ(offsetof(app::SocketAddress, path), 1u);
  EXPECT_EQ(offsetof(app::SocketAddress, abstract), 129u);
  EXPECT_EQ(offsetof(app::SocketAddress, ipv4), 132u);
  EXPECT_EQ(offsetof(app::SocketAddress, port), 136u);
  EXPECT_EQ(offsetof(app::SocketAddress, text), 138u);
  EXPECT_EQ(sizeof(app::SoundRecordInfo), 12u);
}

}  // namespace
