// The application header (demo/sdk/n7q_app.h) against the slot list and the loader: every
// slot is declared once, with a comment, with the slot's result size and (for fast slots) at
// most four argument words; the functions of bound modules take arguments of the loader's
// sizes and give results the slot's bridge passes on; the records have the loader's layout.
#include <gtest/gtest.h>
#include <ctype.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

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
#include "ext/extension_builtins.h"
#include "sound/sound_record.h"
#include "thread/thread_core.h"
#include "key_ids.h"
#include "host/host_device.h"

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

// Deduced from the function's address: its calling-convention attribute, which says nothing
// about sizes, is then no template argument to drop.
template <typename R, typename... A>
constexpr Shape ShapeOfFunction(R (*)(A...)) {
  return ShapeOf<R(A...)>::Get();
}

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
  N7Q_CAT(N7Q_PICK_, N7Q_IS_PROBE(N7Q_PROBE_##module))(ShapeOfFunction(&::name), Shape{})

struct Row {
  const char* name;
  int flags;
  Shape header;
  Shape loader;
};

const Row kRows[] = {
#define N7Q_SLOT(name, flags, fallback, module) \
  {#name, flags, ShapeOfFunction(&app::name), N7Q_LOADER_SHAPE(module, name)},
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

bool IsWordChar(char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The n7q, gl or egl function a line declares: a line that starts with a letter, then only
// words, blanks and stars up to the name, then "(". "" for any other line.
std::string DeclaredName(const std::string& line) {
  size_t open = line.find('(');
  if (line.empty() || !isalpha(static_cast<unsigned char>(line[0])) || open == std::string::npos) return "";
  size_t start = open;
  while (start > 0 && IsWordChar(line[start - 1])) --start;
  for (size_t i = 0; i < start; ++i) {
    if (!IsWordChar(line[i]) && !isspace(static_cast<unsigned char>(line[i])) && line[i] != '*') return "";
  }
  std::string name = line.substr(start, open - start);
  for (const char* prefix : {"n7q", "gl", "egl"}) {
    size_t n = strlen(prefix);
    if (name.size() > n && name.compare(0, n, prefix) == 0) return name;
  }
  return "";
}

TEST(AppHeader, DeclaresEverySlotOnceWithAComment) {
  std::string text = ReadFile(std::string(N7Q_SOURCE_DIR) + "/demo/sdk/n7q_app.h");
  ASSERT_FALSE(text.empty());
  std::map<std::string, int> declared;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::string name = DeclaredName(line);
    if (name.empty()) continue;
    declared[name]++;
    EXPECT_NE(line.find("); /* "), std::string::npos) << name << ": one line with its comment";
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


// Every built-in extension table the header declares, against the table the loader registers
// under the header's name: the same size, and each member at the place of the loader function
// it reaches, taking and giving what that function does.
struct TableMember {
  const char* what;
  size_t offset;
  Shape app;
  Shape loader;
  uintptr_t function;
};
struct DeclaredTable {
  const char* name;
  size_t bytes;
  std::vector<TableMember> members;
};

template <typename MemberPointer>
constexpr Shape MemberShape() {
  return ShapeOf<std::remove_pointer_t<MemberPointer>>::Get();
}
#define N7Q_MEMBER(table, member, function)                                                       \
  TableMember{#table "." #member, offsetof(app::table, member), MemberShape<decltype(app::table::member)>(), \
              ShapeOfFunction(&::function), reinterpret_cast<uintptr_t>(&::function)}

struct Registered {
  const char* name;
  const uintptr_t* table;
};
const Registered kRegistered[] = {
#define N7Q_EXTENSION(name, table, ...) {#name, table},
#include "ext/extension_builtins.def"
#undef N7Q_EXTENSION
};

TEST(AppHeader, ExtensionTablesAreTheLoadersTables) {
  const DeclaredTable tables[] = {
      {N7Q_EXT_LIBRARY, sizeof(app::LibraryExtTable),
       {N7Q_MEMBER(LibraryExtTable, load, LibraryLoad), N7Q_MEMBER(LibraryExtTable, free, LibraryFree),
        N7Q_MEMBER(LibraryExtTable, getError, LibraryGetError),
        N7Q_MEMBER(LibraryExtTable, getSymbol, LibraryGetSymbol)}},
      {N7Q_EXT_SOUND_RECORD, sizeof(app::SoundRecordExtTable),
       {N7Q_MEMBER(SoundRecordExtTable, reserved, SoundRecordReserved),
        N7Q_MEMBER(SoundRecordExtTable, getError, SoundRecordGetError),
        N7Q_MEMBER(SoundRecordExtTable, getInt, n7qSoundRecordGetInt),
        N7Q_MEMBER(SoundRecordExtTable, setInt, n7qSoundRecordSetInt),
        N7Q_MEMBER(SoundRecordExtTable, start, n7qSoundRecordStart),
        N7Q_MEMBER(SoundRecordExtTable, stop, n7qSoundRecordStop)}},
      {N7Q_EXT_DEBUG_HEAP, sizeof(app::DebugHeapExtTable),
       {N7Q_MEMBER(DebugHeapExtTable, get, DebugHeapGet), N7Q_MEMBER(DebugHeapExtTable, getSize, DebugHeapGetSize)}},
      {N7Q_EXT_OS_EXEC, sizeof(app::OSExecExtTable), {N7Q_MEMBER(OSExecExtTable, run, OSExecRun)}},
      {N7Q_EXT_THREAD, sizeof(app::ThreadExtTable),
       {N7Q_MEMBER(ThreadExtTable, reserved, ThreadExtReserved), N7Q_MEMBER(ThreadExtTable, getError, ThreadGetError),
        N7Q_MEMBER(ThreadExtTable, getCount, ThreadGetCount), N7Q_MEMBER(ThreadExtTable, create, ThreadCreate),
        N7Q_MEMBER(ThreadExtTable, getCurrent, ThreadGetCurrent), N7Q_MEMBER(ThreadExtTable, exit, ThreadExit),
        N7Q_MEMBER(ThreadExtTable, detach, ThreadDetach), N7Q_MEMBER(ThreadExtTable, join, ThreadJoin),
        N7Q_MEMBER(ThreadExtTable, cancel, ThreadCancel), N7Q_MEMBER(ThreadExtTable, lockCreate, ThreadLockCreate),
        N7Q_MEMBER(ThreadExtTable, lockDestroy, ThreadLockDestroy),
        N7Q_MEMBER(ThreadExtTable, lockAcquire, ThreadLockAcquire),
        N7Q_MEMBER(ThreadExtTable, lockRelease, ThreadLockRelease),
        N7Q_MEMBER(ThreadExtTable, semCreate, ThreadSemCreate),
        N7Q_MEMBER(ThreadExtTable, semDestroy, ThreadSemDestroy), N7Q_MEMBER(ThreadExtTable, semWait, ThreadSemWait),
        N7Q_MEMBER(ThreadExtTable, semPost, ThreadSemPost),
        N7Q_MEMBER(ThreadExtTable, semGetValue, ThreadSemGetValue)}},
      {N7Q_EXT_SOCKET_OPT, sizeof(app::SocketOptExtTable),
       {N7Q_MEMBER(SocketOptExtTable, setOpt, n7qSocketSetOpt), N7Q_MEMBER(SocketOptExtTable, getOpt, n7qSocketGetOpt)}},
  };
  for (const DeclaredTable& t : tables) {
    const Registered* row = nullptr;
    for (const Registered& r : kRegistered)
      if (std::string(r.name) == t.name) row = &r;
    ASSERT_NE(row, nullptr) << t.name << " is no built-in extension";
    EXPECT_EQ(t.bytes, t.members.size() * sizeof(uintptr_t)) << t.name << ": every entry declared";
    for (const TableMember& m : t.members) {
      EXPECT_EQ(row->table[m.offset / sizeof(uintptr_t)], m.function) << m.what << ": entry of another function";
      EXPECT_EQ(m.app.result, m.loader.result) << m.what << ": result size";
      EXPECT_EQ(m.app.count, m.loader.count) << m.what << ": argument count";
      for (int i = 0; i < m.app.count && i < m.loader.count; ++i)
        EXPECT_EQ(m.app.sizes[i], m.loader.sizes[i]) << m.what << ": argument " << i;
    }
  }
  // The table sizes the loader registers.
  EXPECT_EQ(sizeof(app::LibraryExtTable), kLibraryExtTableBytes);
  EXPECT_EQ(sizeof(app::SoundRecordExtTable), kSoundRecordExtTableBytes);
  EXPECT_EQ(sizeof(app::DebugHeapExtTable), kDebugHeapExtTableBytes);
  EXPECT_EQ(sizeof(app::OSExecExtTable), kOSExecExtTableBytes);
  EXPECT_EQ(sizeof(app::ThreadExtTable), kThreadExtTableBytes);
  EXPECT_EQ(sizeof(app::SocketOptExtTable), kSocketOptExtTableBytes);
}

TEST(AppHeader, ConstantsAreTheLoaders) {
  struct Row {
    const char* what;
    int app;
    int loader;
  } rows[] = {
      // Keys: the header reads the loader's key table; ids that the table's rows and runs give.
      {"Esc", app::N7Q_KEY_Esc, kKeyEsc},
      {"Semicolon", app::N7Q_KEY_Semicolon, 108},
      {"Apostrophe", app::N7Q_KEY_Apostrophe, 109},
      {"NumLock", app::N7Q_KEY_NumLock, 117},
      {"Digit0", app::N7Q_KEY_Digit0, kKeyDigit0},
      {"LetterA", app::N7Q_KEY_LetterA, 23},
      {"F10", app::N7Q_KEY_F10, 58},
      {"Button1", app::N7Q_KEY_Button1, 89},
      {"AbsGameA", app::N7Q_KEY_AbsGameA, kKeyAbsFirst},
      {"AbsAsk", app::N7Q_KEY_AbsAsk, 209},
      {"AbsBsk", app::N7Q_KEY_AbsBsk, kKeyAbsLast},
      {"key ids", app::N7Q_KEY_IdCount, kKeyIdCount},
      // Properties.
      {"surface width", app::N7Q_SURFACE_WIDTH, kPropAppWidth},
      {"surface pixel type", app::N7Q_SURFACE_PIXEL_TYPE, kPropAppType},
      {"device pixel type", app::N7Q_SURFACE_DEVICE_PIXEL_TYPE, kPropDeviceType},
      {"device pitch", app::N7Q_SURFACE_DEVICE_PITCH, kPropDevicePitch},
      {"direction", app::N7Q_SURFACE_DIRECTION, kPropDirection},
      {"device rotation", app::N7Q_SURFACE_DEVICE_ROTATION, kPropDeviceRotation},
      {"quantised height", app::N7Q_SURFACE_QUANTISED_HEIGHT, kPropQuantisedHeight},
      {"current heap", app::N7Q_MEMORY_CURRENT_HEAP, kMemPropCurrentHeap},
      {"largest free", app::N7Q_MEMORY_LARGEST_FREE, kMemPropLargestFree},
      {"heap flags", app::N7Q_MEMORY_FLAGS, kMemPropFlags},
      {"device id", app::N7Q_DEVICE_ID, kDevPropId},
      {"architecture", app::N7Q_DEVICE_ARCHITECTURE, kDevPropArchitecture},
      {"ABI", app::N7Q_DEVICE_ABI_VERSION, kDevPropAbiVersion},
      {"last exit code", app::N7Q_DEVICE_LAST_EXIT_CODE, kDevPropLastExitCode},
      {"FPU", app::N7Q_DEVICE_FPU, kDevPropVfp},
      {"locale", app::N7Q_DEVICE_LOCALE, kDevPropLocale},
      {"GL version", app::N7Q_GL_VERSION, kGLPropGLVersion},
      {"GL suspend", app::N7Q_GL_SUSPEND_ON_SUSPEND, kGLPropSuspendOnSuspend},
      {"text scale", app::N7Q_DEBUG_TEXT_SCALE, kDebugPropertyTextScale},
      {"char height", app::N7Q_DEBUG_CHAR_HEIGHT, kDebugPropertyCharHeight},
  };
  for (const Row& r : rows) EXPECT_EQ(r.app, r.loader) << r.what;
}

}  // namespace
