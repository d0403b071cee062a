// ImageOpen on image files with hostile headers, through the real File, Compression, Crypto
// and Memory modules: the outcome, and what the load cost (bytes read from the file, chunks
// read, the largest block asked for), counted at the C library's read, malloc and
// posix_memalign beneath the loader (linked with --wrap, tests/CMakeLists.txt). The images
// are unsigned: the build patches this program's key block to need no signature, as the
// signing tool patches a loader.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "debug/debug_module.h"
#include "export/export_table.h"
#include "image/image_binder.h"
#include "image/image_loader.h"
#include "image_fixture.h"
#include "memory/memory.h"
#include "module_table.h"
#include "startup/loader_state.h"
#include "temp_folder.h"

// The fake host's answer to every device property (x86 build only; the ARM build runs the
// real host, which has no such control).
namespace n7q_test {
extern int device_int_answer __attribute__((weak));
}

extern "C" {
ssize_t __real_read(int fd, void* buffer, size_t count);
void* __real_malloc(size_t size);
int __real_posix_memalign(void** block, size_t alignment, size_t size);
}

namespace {

struct Cost {
  uint64_t fileBytes;       // delivered by the C library's read to the loader
  uint32_t largestOsBlock;  // malloc
  int codeBlocks;           // posix_memalign: page-aligned blocks, the guarded code block's
  int chunks;               // progress calls: one per read chunk
};
Cost cost;
bool counting = false;  // while an image opens
// While counting: the first malloc of exactly this many bytes fails (0: none does).
size_t fail_size = 0;
int failed = 0;

}  // namespace

extern "C" ssize_t __wrap_read(int fd, void* buffer, size_t count) {
  ssize_t got = __real_read(fd, buffer, count);
  if (counting && got > 0) cost.fileBytes += uint64_t(got);
  return got;
}
extern "C" void* __wrap_malloc(size_t size) {
  if (counting && size > cost.largestOsBlock) cost.largestOsBlock = uint32_t(size);
  if (counting && fail_size && size == fail_size) {
    fail_size = 0;
    ++failed;
    return nullptr;
  }
  return __real_malloc(size);
}
extern "C" int __wrap_posix_memalign(void** block, size_t alignment, size_t size) {
  if (counting) ++cost.codeBlocks;
  return __real_posix_memalign(block, alignment, size);
}

namespace {

using Bytes = std::vector<uint8_t>;

std::vector<std::string> reports;
std::string Reports() {
  std::string all;
  for (const std::string& r : reports) all += r + "|";
  return all;
}
int Capture(const char* text, int) {
  reports.push_back(text);
  return kErrorContinue;
}

Bytes Zlib(const Bytes& plain) {
  uLongf n = compressBound(plain.size());
  Bytes out(n);
  compress2(out.data(), &n, plain.data(), plain.size(), 9);
  out.resize(n);
  return out;
}

// LZMA-alone by xz(1) with its size field filled in, and a small dictionary (the decoder
// allocates all of it).
Bytes Lzma(const Bytes& plain, const std::string& dir) {
  std::string in = dir + "/plain.bin";
  FILE* f = fopen(in.c_str(), "wb");
  if (!f) return {};
  fwrite(plain.data(), 1, plain.size(), f);
  fclose(f);
  Bytes packed;
  if (FILE* p = popen(("xz --format=lzma --lzma1=preset=6,dict=32KiB -c '" + in + "'").c_str(), "r")) {
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) packed.insert(packed.end(), buf, buf + n);
    pclose(p);
  }
  unlink(in.c_str());
  if (packed.size() < 13) return {};
  for (int i = 0; i < 8; ++i) packed[5 + i] = uint8_t(uint64_t(plain.size()) >> (8 * i));
  return packed;
}

enum Form { kPlain, kZlib, kLzma };

// Built for ARMv4T, which every device runs: no compatibility warning comes in between.
n7qtest::ImageBuilder Builder() {
  n7qtest::ImageBuilder b;
  b.architecture = 0;
  return b;
}

class ImageOpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = n7q_test::MakeTempFolder("n7q-image-open-");
    ASSERT_FALSE(dir.empty());
    ASSERT_EQ(0, LoaderHeapInit());
    ASSERT_EQ(0, ModuleStart(kPhase1Modules | kModMemory | kModCrypto | kModDeviceCore));
    ls = LoaderStateGet();
    ASSERT_EQ(0, ExportTableBuild(&ls->exportTable));
    ls->loadProgressCallback = [](int) { ++cost.chunks; };
    DebugSetMessageHook(Capture);
    reports.clear();
  }
  void TearDown() override {
    DebugSetMessageHook(nullptr);
    ls->loadProgressCallback = nullptr;
    ExportTableFree(&ls->exportTable);
    ModuleStop(kAllModules);
    LoaderHeapTerminate();
    ASSERT_TRUE(n7q_test::RemoveTree(dir));
  }
  // Writes the image in the form asked for and opens it; the cost counters start afresh.
  ImageContext* Open(const Bytes& plain, Form form) {
    Bytes stored = form == kZlib ? Zlib(plain) : form == kLzma ? Lzma(plain, dir) : plain;
    EXPECT_FALSE(stored.empty());
    storedSize = stored.size();
    std::string path = dir + "/image.n7q";
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(stored.data(), 1, stored.size(), f);
    fclose(f);
    cost = Cost{};
    reports.clear();
    counting = true;
    ImageContext* image = ImageOpen(path.c_str());
    counting = false;
    return image;
  }
  std::string dir;
  LoaderState* ls = nullptr;
  size_t storedSize = 0;
};

const char* FormName(Form form) { return form == kPlain ? "plain" : form == kZlib ? "zlib" : "lzma"; }

// A megabyte of gap and one of trailer cost neither memory nor small reads: a plain file
// seeks over them, a stream decodes them in whole chunks and drops them.
TEST_F(ImageOpenTest, GapsAndTrailersArePassedOverInWholeChunks) {
  n7qtest::ImageBuilder b = Builder();
  b.config = "[N7Q]\nKey=1\n";
  b.configOffset = 72 + (1u << 20);
  b.trailer.assign(1u << 20, '\0');
  Bytes plain = b.Build();
  for (Form form : {kPlain, kZlib, kLzma}) {
    SCOPED_TRACE(FormName(form));
    ImageContext* image = Open(plain, form);
    ASSERT_NE(image, nullptr) << Reports();
    EXPECT_TRUE(reports.empty()) << Reports();
    EXPECT_LE(cost.chunks, int(plain.size() / 32768) + 8);
    EXPECT_LT(cost.largestOsBlock, 64u << 10);
    if (form == kPlain) EXPECT_LT(cost.fileBytes, 64u << 10) << "the file is seeked, not read";
    else EXPECT_EQ(cost.fileBytes, storedSize);
    ImageDestroy(image);
  }
}

// An image asking for more memory than the device can give is refused with the out-of-memory
// message before its code block is asked for.
TEST_F(ImageOpenTest, TooMuchMemoryIsRefusedWithTheOutOfMemoryMessage) {
  n7qtest::ImageBuilder b = Builder();
  b.memorySize = 0x80000000u;
  b.code.assign(1200, 0);
  for (Form form : {kPlain, kZlib}) {
    SCOPED_TRACE(FormName(form));
    EXPECT_EQ(Open(b.Build(), form), nullptr);
    ASSERT_EQ(reports.size(), 1u) << Reports();
    EXPECT_EQ(reports[0].rfind("Insufficient memory to start application. Memory for heaps = ", 0), 0u)
        << reports[0];
    EXPECT_EQ(cost.codeBlocks, 0);
    EXPECT_LT(cost.largestOsBlock, 64u << 10);
    EXPECT_FALSE(MemoryOutOfMemoryFlag());
  }
}

// The tables the early binding asks for while the file is read are a help, not a need: when
// one cannot be had the bind after the read does the work, the load succeeds, and no
// out-of-memory message follows it.
TEST_F(ImageOpenTest, AnEarlyBindingTableThatCannotBeHadIsNoOutOfMemory) {
  constexpr uint16_t kNames = 333;  // a symbol list of a size nothing else asks for
  n7qtest::ImageBuilder b = Builder();
  Bytes names;
  n7qtest::AppendU16(names, kNames);
  for (uint16_t i = 0; i < kNames; ++i) names.insert(names.end(), "n7qFree", "n7qFree" + 8);
  b.Raw(0, names);
  b.Imports(4, {{0, kNames - 1}});  // a data import at the code's first word
  struct Row {
    const char* what;
    size_t size;
  } rows[] = {
      {"import table", sizeof(ImportBucketTable)},
      {"symbol list", size_t(kNames) * 4},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    failed = 0;
    fail_size = r.size;
    ImageContext* image = Open(b.Build(), kPlain);
    fail_size = 0;
    EXPECT_EQ(failed, 1) << "the allocation was not asked for";
    ASSERT_NE(image, nullptr) << Reports();
    EXPECT_TRUE(reports.empty()) << Reports();
    EXPECT_FALSE(MemoryOutOfMemoryFlag());
    uint32_t word;
    memcpy(&word, image->codeBase, 4);
    EXPECT_GE(word, uintptr_t(image->stubTable)) << "the import was bound to a stub";
    EXPECT_LT(word, uintptr_t(image->stubTable) + kImageStubCount * image->stubSize);
    ImageDestroy(image);
  }
}

// Where the device reports its memory, that is the limit.
TEST_F(ImageOpenTest, TheMemoryTheDeviceReportsIsTheLimit) {
  if (!&n7q_test::device_int_answer) GTEST_SKIP() << "the real host answers for itself";
  struct Row {
    int totalKb;
    uint32_t memorySize;
    bool refused;
  } rows[] = {
      {4096, 8u << 20, true},
      {4096, 1u << 20, false},
      {-1, 8u << 20, false},  // not reported: the share of the address space
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.totalKb) + " kB, " + std::to_string(r.memorySize));
    n7q_test::device_int_answer = r.totalKb;
    n7qtest::ImageBuilder b = Builder();
    b.memorySize = r.memorySize;
    ImageContext* image = Open(b.Build(), kPlain);
    n7q_test::device_int_answer = -1;
    EXPECT_EQ(cost.codeBlocks, r.refused ? 0 : 1);
    bool outOfMemory = !reports.empty() && reports.back().rfind("Insufficient memory", 0) == 0;
    EXPECT_EQ(outOfMemory, r.refused) << Reports();
    ImageDestroy(image);
  }
}

// Sizes the file cannot deliver fail as a read failure at once, without a block for them:
// a plain file holds what it holds, a zlib stream at most 1032 bytes per stored byte, an
// LZMA-alone stream what its header says.
TEST_F(ImageOpenTest, SizesBeyondWhatTheFileCanDeliverFailAtOnce) {
  struct Row {
    const char* what;
    Form form;
    uint32_t sectionsSize;
    uint32_t trailerLength;
  } rows[] = {
      {"plain sections", kPlain, 1u << 20, 0},
      {"zlib sections", kZlib, 256u << 20, 0},
      {"zlib trailer", kZlib, 0, 0x40000000},
      {"lzma sections", kLzma, 1u << 20, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    n7qtest::ImageBuilder b = Builder();
    b.sectionsSizeOverride = r.sectionsSize;
    if (r.trailerLength) {
      b.trailer = "x";
      b.trailerLengthOverride = r.trailerLength;
    }
    EXPECT_EQ(Open(b.Build(), r.form), nullptr);
    ASSERT_EQ(reports.size(), 1u) << Reports();
    EXPECT_EQ(reports[0], "Invalid N7Q file - read failed");
    EXPECT_EQ(cost.codeBlocks, 0);
    EXPECT_LT(cost.largestOsBlock, 64u << 10);
    EXPECT_LE(cost.chunks, 3) << "header and extension only";
  }
}

}  // namespace
