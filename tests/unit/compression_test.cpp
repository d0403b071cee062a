// Decompression streams over fixtures made at test time by real encoders (Python's zlib,
// gzip(1), xz(1)); see tests/fixtures/compression_fixtures.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compression/compression.h"
#include "error_state.h"
#include "thread_state_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string FixtureDir() { return std::string(N7Q_BINARY_DIR) + "/fixtures/compression"; }

class FixtureEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string cmd = "python3 '" + std::string(N7Q_SOURCE_DIR) + "/tests/fixtures/compression_fixtures.py' '" +
                      FixtureDir() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new FixtureEnvironment);

Bytes Load(const std::string& name) {
  std::string path = FixtureDir() + "/" + name;
  FILE* f = std::fopen(path.c_str(), "rb");
  EXPECT_NE(f, nullptr) << path;
  Bytes data;
  if (!f) return data;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
  std::fclose(f);
  return data;
}

// A source over a host file.
int32_t N7Q_APPCALL FileSource(CompressionReadRequest* request, void* user) {
  return int32_t(std::fread(request->buffer, 1, request->length, static_cast<FILE*>(user)));
}

// A source over memory that counts the calls.
struct MemorySource {
  const Bytes* data;
  size_t at = 0;
  int calls = 0;
  uint32_t largestRequest = 0;
};
int32_t N7Q_APPCALL MemoryRead(CompressionReadRequest* request, void* user) {
  MemorySource* m = static_cast<MemorySource*>(user);
  ++m->calls;
  m->largestRequest = std::max(m->largestRequest, request->length);
  size_t n = std::min<size_t>(request->length, m->data->size() - m->at);
  std::memcpy(request->buffer, m->data->data() + m->at, n);
  m->at += n;
  return int32_t(n);
}

struct ReadResult {
  Bytes out;
  uint32_t rc = 0;        // result of the last read
  int32_t error = 0;      // device 21's code after the last read
  int reads = 0;
};

// Reads until a read fails or a zlib/LZMA stream reports its end (0 bytes with success).
ReadResult ReadAll(uint32_t handle, uint32_t chunk, size_t limit = 64u << 20) {
  ReadResult r;
  Bytes buf(chunk);
  for (;;) {
    uint32_t length = chunk;
    r.rc = n7qCompressionRead(handle, buf.data(), &length);
    ++r.reads;
    if (r.rc != 0) {
      EXPECT_EQ(length, 0u);
      r.error = GetError(kErrCompression);
      break;
    }
    if (length == 0) break;
    EXPECT_LE(length, chunk);
    r.out.insert(r.out.end(), buf.begin(), buf.begin() + length);
    if (r.out.size() > limit) break;
  }
  return r;
}

class CompressionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(n7q_test::AttachTestThread(), nullptr);
    CompressionInit();
    GetError(kErrCompression);
  }
  void TearDown() override {
    CompressionStop();
    for (FILE* f : files_) std::fclose(f);
  }
  uint32_t OpenFile(const std::string& name, int32_t kind) {
    std::string path = FixtureDir() + "/" + name;
    FILE* f = std::fopen(path.c_str(), "rb");
    EXPECT_NE(f, nullptr) << path;
    files_.push_back(f);
    return n7qCompressionOpen(kind, FileSource, f);
  }
  std::vector<FILE*> files_;
};

// ---- Every format, through a file, in 32 KB reads and with the kind named or detected.

struct DecodeRow {
  const char* fixture;
  int32_t kind;
  const char* expected;  // fixture holding the decoded bytes
};

const DecodeRow kDecodeRows[] = {
    {"zlib.z", kCompressionDetect, "plain.bin"},
    {"zlib.z", kCompressionZlib, "plain.bin"},
    {"gzip_name.gz", kCompressionDetect, "plain.bin"},
    {"gzip_name.gz", kCompressionGzip, "plain.bin"},
    {"gzip_all.gz", kCompressionDetect, "plain.bin"},
    {"gzip_all.gz", kCompressionGzip, "plain.bin"},
    {"gzip_extra_hcrc.gz", kCompressionDetect, "small.bin"},
    {"lzma_sized.lzma", kCompressionDetect, "plain.bin"},
    {"lzma_sized.lzma", kCompressionLzma, "plain.bin"},
    // The size in an LZMA-alone header is not an end: the end marker is.
    {"lzma_size_short.lzma", kCompressionDetect, "plain.bin"},
    {"lzma_size_long.lzma", kCompressionDetect, "plain.bin"},
    {"small.lzma", kCompressionDetect, "small.bin"},
    // An LZMA-alone stream of unknown size is not taken as LZMA: it reads back as it is.
    {"lzma_unknown.lzma", kCompressionDetect, "lzma_unknown.lzma"},
};

TEST_F(CompressionTest, DecodesEveryFormatFromAFile) {
  for (const DecodeRow& row : kDecodeRows) {
    SCOPED_TRACE(std::string(row.fixture) + " kind " + std::to_string(row.kind));
    uint32_t h = OpenFile(row.fixture, row.kind);
    ASSERT_NE(h, 0u);
    ReadResult r = ReadAll(h, 32768);
    Bytes expected = Load(row.expected);
    EXPECT_EQ(r.out.size(), expected.size());
    EXPECT_TRUE(r.out == expected);
    bool raw = std::strcmp(row.fixture, row.expected) == 0;
    if (raw) {
      EXPECT_EQ(r.rc, 1u);
      EXPECT_EQ(r.error, kCompressionErrEnd);
    } else {
      EXPECT_EQ(r.rc, 0u) << "error " << r.error;
    }
    EXPECT_EQ(n7qCompressionClose(h), 0u);
  }
}

// What a stream can still produce, asked before the first read, after a part and at the end:
// never less than it does produce, raw data exactly, and no more than the format's largest
// expansion of the input left.
TEST_F(CompressionTest, OutputLimitBoundsWhatTheStreamProduces) {
  struct Row {
    const char* fixture;
    const char* decoded;  // fixture with the decoded bytes
    int32_t kind;
    uint64_t perByte;     // largest expansion of one stored byte
  } rows[] = {
      {"plain.bin", "plain.bin", kCompressionRaw, 1},
      {"zlib.z", "plain.bin", kCompressionZlib, kDeflateMaxExpansion},
      {"gzip_all.gz", "plain.bin", kCompressionGzip, kDeflateMaxExpansion},
      {"bomb.z", nullptr, kCompressionZlib, kDeflateMaxExpansion},
      {"lzma_sized.lzma", "plain.bin", kCompressionLzma, kLzmaMaxExpansion},
      {"lzma_size_short.lzma", "plain.bin", kCompressionLzma, kLzmaMaxExpansion},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.fixture);
    Bytes data = Load(r.fixture);
    uint64_t produced = r.decoded ? Load(r.decoded).size() : 0;
    if (!produced) produced = std::strcmp(r.fixture, "bomb.z") == 0 ? 128u << 20 : 1000;
    MemorySource m{&data};
    uint32_t h = n7qCompressionOpen(kCompressionDetect, MemoryRead, &m);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(CompressionStreamKind(h), r.kind);
    uint64_t first = CompressionOutputLimit(h, data.size() - m.at);
    EXPECT_GE(first, produced);
    EXPECT_LE(first, uint64_t(data.size()) * r.perByte + 273);
    if (r.kind == kCompressionRaw) {
      EXPECT_EQ(first, produced);
    }
    Bytes part(4096);
    uint32_t length = uint32_t(part.size());
    ASSERT_EQ(n7qCompressionRead(h, part.data(), &length), 0u);
    uint64_t later = CompressionOutputLimit(h, data.size() - m.at);
    EXPECT_GE(later, produced - length);
    ReadResult rest = ReadAll(h, 65536, 256u << 20);
    EXPECT_EQ(rest.out.size() + length, produced);
    EXPECT_EQ(CompressionOutputLimit(h, data.size() - m.at), 0u) << "nothing is left";
    n7qCompressionClose(h);
    EXPECT_EQ(CompressionOutputLimit(h, 100), 0u) << "closed";
    EXPECT_EQ(CompressionStreamKind(h), 0);
  }
}

TEST_F(CompressionTest, OneByteReadsGiveTheSameBytes) {
  const char* fixtures[] = {"small.z", "gzip_small.gz", "gzip_extra_hcrc.gz", "small.lzma"};
  Bytes expected = Load("small.bin");
  for (const char* name : fixtures) {
    SCOPED_TRACE(name);
    uint32_t h = OpenFile(name, kCompressionDetect);
    ASSERT_NE(h, 0u);
    ReadResult r = ReadAll(h, 1);
    EXPECT_EQ(r.rc, 0u);
    EXPECT_TRUE(r.out == expected);
    EXPECT_EQ(r.reads, int(expected.size()) + 1);
    n7qCompressionClose(h);
  }
}

// ---- Kind mismatches and data that is not what its first bytes say.

struct OpenFailRow {
  const char* fixture;
  int32_t kind;
};

TEST_F(CompressionTest, KindMismatchFailsTheOpen) {
  const OpenFailRow rows[] = {
      {"gzip_all.gz", kCompressionZlib},      {"zlib.z", kCompressionGzip},
      {"zlib.z", kCompressionLzma},           {"lzma_unknown.lzma", kCompressionLzma},
      {"plain.bin", kCompressionZlib},        {"lzma_sized.lzma", kCompressionRaw},
      {"lzma_cut_header.lzma", kCompressionLzma},
  };
  for (const OpenFailRow& row : rows) {
    SCOPED_TRACE(std::string(row.fixture) + " kind " + std::to_string(row.kind));
    EXPECT_EQ(OpenFile(row.fixture, row.kind), 0u);
    EXPECT_EQ(GetError(kErrCompression), kCompressionErrData);
  }
  // None of the failed opens kept a slot.
  Bytes data = Load("small.z");
  MemorySource m[4] = {{&data}, {&data}, {&data}, {&data}};
  for (MemorySource& src : m) EXPECT_NE(n7qCompressionOpen(kCompressionDetect, MemoryRead, &src), 0u);
}

// ---- Truncated and corrupted data fails; it never passes for a shorter success.

struct BrokenRow {
  const char* fixture;
  int32_t error;
  const char* original;  // what the intact stream decodes to
};

const BrokenRow kBrokenRows[] = {
    {"zlib_cut_half.z", kCompressionErrEnd, "plain.bin"},
    {"zlib_cut_adler.z", kCompressionErrEnd, "plain.bin"},
    {"zlib_bad_adler.z", kCompressionErrData, "plain.bin"},
    {"gzip_cut_half.gz", kCompressionErrEnd, "plain.bin"},
    {"gzip_bad_block.gz", kCompressionErrData, "plain.bin"},
    {"gzip_cut_header.gz", kCompressionErrData, "plain.bin"},
    // The header does not fit the first 2048-byte chunk.
    {"gzip_long_extra.gz", kCompressionErrData, "small.bin"},
    {"lzma_cut_half.lzma", kCompressionErrEnd, "plain.bin"},
    {"lzma_bad_rc.lzma", kCompressionErrData, "plain.bin"},
};

TEST_F(CompressionTest, BrokenStreamsFailAndKeepFailing) {
  for (const BrokenRow& row : kBrokenRows) {
    Bytes original = Load(row.original);
    for (uint32_t chunk : {32768u, 1000u}) {
      SCOPED_TRACE(std::string(row.fixture) + " chunk " + std::to_string(chunk));
      uint32_t h = OpenFile(row.fixture, kCompressionDetect);
      ASSERT_NE(h, 0u);
      ReadResult r = ReadAll(h, chunk);
      EXPECT_EQ(r.rc, 1u);
      EXPECT_EQ(r.error, row.error);
      ASSERT_LE(r.out.size(), original.size());
      // What was delivered before the failure is correct.
      EXPECT_TRUE(std::equal(r.out.begin(), r.out.end(), original.begin()));
      uint8_t b[16];
      uint32_t length = sizeof b;
      EXPECT_EQ(n7qCompressionRead(h, b, &length), 1u);
      EXPECT_EQ(GetError(kErrCompression), row.error);
      n7qCompressionClose(h);
    }
  }
}

// One read larger than all the data of a cut stream delivers every byte that small reads
// get, and the next read reports the cut.
TEST_F(CompressionTest, CutStreamDeliversWhatItDecodedThenFails) {
  Bytes plain = Load("plain.bin");
  for (const char* name : {"zlib_cut_half.z", "zlib_cut_adler.z", "gzip_cut_half.gz", "lzma_cut_half.lzma"}) {
    SCOPED_TRACE(name);
    Bytes data = Load(name);
    MemorySource small{&data};
    uint32_t h = n7qCompressionOpen(kCompressionDetect, MemoryRead, &small);
    ASSERT_NE(h, 0u);
    ReadResult bySmallReads = ReadAll(h, 1000);
    n7qCompressionClose(h);
    ASSERT_GT(bySmallReads.out.size(), 1000u);

    MemorySource m{&data};
    h = n7qCompressionOpen(kCompressionDetect, MemoryRead, &m);
    ASSERT_NE(h, 0u);
    Bytes buf(plain.size() * 2);
    uint32_t length = uint32_t(buf.size());
    ASSERT_EQ(n7qCompressionRead(h, buf.data(), &length), 0u);
    EXPECT_EQ(length, bySmallReads.out.size());
    EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + length, plain.begin()));
    EXPECT_EQ(CompressionOutputLimit(h, 0), 0u);
    for (int i = 0; i < 2; ++i) {
      length = uint32_t(buf.size());
      EXPECT_EQ(n7qCompressionRead(h, buf.data(), &length), 1u);
      EXPECT_EQ(length, 0u);
      EXPECT_EQ(GetError(kErrCompression), kCompressionErrEnd);
    }
    n7qCompressionClose(h);
  }
}

// An LZMA-alone stream ends at its end marker; bytes after it are not data.
TEST_F(CompressionTest, LzmaEndsAtItsMarkerWhateverItsHeaderSays) {
  Bytes data = Load("lzma_size_short.lzma");  // the header says 1000 bytes
  data.insert(data.end(), {'t', 'a', 'i', 'l'});
  MemorySource m{&data};
  uint32_t h = n7qCompressionOpen(kCompressionDetect, MemoryRead, &m);
  ASSERT_NE(h, 0u);
  ReadResult r = ReadAll(h, 300);
  EXPECT_EQ(r.rc, 0u);
  EXPECT_TRUE(r.out == Load("plain.bin"));
  for (int i = 0; i < 3; ++i) {
    uint8_t b[64];
    uint32_t length = sizeof b;
    EXPECT_EQ(n7qCompressionRead(h, b, &length), 0u);
    EXPECT_EQ(length, 0u);
  }
  EXPECT_EQ(GetError(kErrCompression), 0);
}

// Without an end marker a stream ends with its data, where the decoder can go no further:
// the same bytes and the same end whatever the size of the reads. (A range coder whose code
// stays 0 decodes zero literals; the header's size, 460800, is not an end.)
TEST_F(CompressionTest, LzmaWithoutMarkerEndsWithItsDataWhateverTheReadSize) {
  Bytes data = {0x5D, 0, 0, 0, 0, 0x00, 0x08, 0x07, 0, 0, 0, 0, 0};
  data.resize(data.size() + 12, 0);
  Bytes first;
  for (uint32_t chunk : {1u, 2u, 7u, 4096u}) {
    SCOPED_TRACE(chunk);
    MemorySource m{&data};
    uint32_t h = n7qCompressionOpen(kCompressionDetect, MemoryRead, &m);
    ASSERT_NE(h, 0u);
    ASSERT_EQ(CompressionStreamKind(h), kCompressionLzma);
    ReadResult r = ReadAll(h, chunk);
    EXPECT_EQ(r.rc, 0u) << "error " << r.error;
    EXPECT_FALSE(r.out.empty());
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), 0), std::ptrdiff_t(r.out.size()));
    if (first.empty()) first = r.out;
    EXPECT_EQ(r.out.size(), first.size());
    n7qCompressionClose(h);
  }
}

// ---- A source callback that calls back into its own stream.

struct ReentrantSource {
  MemorySource source;
  uint32_t handle = 0;
  int closeAtCall = 0;     // the call that closes the stream (0: never)
  int readAtCall = 0;      // the call that reads the stream (0: never)
  uint32_t closeResult = 99, readResult = 99;
  int32_t readError = 0, readLevel = 0;
};
int32_t N7Q_APPCALL ReentrantRead(CompressionReadRequest* request, void* user) {
  ReentrantSource* r = static_cast<ReentrantSource*>(user);
  int32_t n = MemoryRead(request, &r->source);
  if (r->source.calls == r->closeAtCall) r->closeResult = n7qCompressionClose(r->handle);
  if (r->source.calls == r->readAtCall) {
    uint8_t b[16];
    uint32_t length = sizeof b;
    r->readResult = n7qCompressionRead(r->handle, b, &length);
    ThreadRuntimeState* t = ThreadRuntimeStateGet();
    r->readError = t->errorSlots[kErrCompression].code;
    r->readLevel = t->errorSlots[kErrCompression].level;
  }
  return n;
}

// Closing a stream from its own source callback, while the decoder is on the stack (the
// sanitizer build catches any use of the released buffers): the close answers 0, the open or
// read under way fails as on a closed handle, the source is not asked again and the slot is
// free. Detection asks once for zlib and gzip, twice otherwise; a read of raw data asks once,
// the decoders until their input is full.
TEST_F(CompressionTest, CloseFromTheSourceCallbackIsSafe) {
  const struct {
    const char* name;
    bool duringOpen;
    int calls;  // the calls of that phase, each the closing one in turn
  } rows[] = {
      {"zlib.z", true, 1},           {"lzma_sized.lzma", true, 2},  {"plain.bin", true, 2},
      {"zlib.z", false, 3},          {"gzip_all.gz", false, 3},     {"lzma_sized.lzma", false, 3},
      {"plain.bin", false, 1},
  };
  ThreadRuntimeState* t = ThreadRuntimeStateGet();
  for (const auto& row : rows) {
    for (int closeAt = 1; closeAt <= row.calls; ++closeAt) {
      SCOPED_TRACE(std::string(row.name) + (row.duringOpen ? " open" : " read") + ", close at call " +
                   std::to_string(closeAt));
      Bytes data = Load(row.name);
      ReentrantSource r{{&data}};
      r.handle = 1;  // the first slot after a fresh start
      if (row.duringOpen) {
        r.closeAtCall = closeAt;
        EXPECT_EQ(n7qCompressionOpen(kCompressionDetect, ReentrantRead, &r), 0u);
      } else {
        ASSERT_EQ(n7qCompressionOpen(kCompressionDetect, ReentrantRead, &r), 1u);
        r.closeAtCall = r.source.calls + closeAt;
        Bytes buf(65536);
        uint32_t length = uint32_t(buf.size());
        EXPECT_EQ(n7qCompressionRead(1, buf.data(), &length), 1u);
        EXPECT_EQ(length, 0u);
        EXPECT_EQ(t->errorSlots[kErrCompression].level, kErrorLevelFailed);
      }
      EXPECT_EQ(t->errorSlots[kErrCompression].code, kCompressionErrArgument);
      EXPECT_EQ(r.closeResult, 0u);
      EXPECT_EQ(r.source.calls, r.closeAtCall) << "the source was asked again after the close";
      uint8_t b[8];
      uint32_t length = sizeof b;
      EXPECT_EQ(n7qCompressionRead(1, b, &length), 1u) << "the handle stays closed";
      EXPECT_EQ(n7qCompressionClose(1), 1u);
      MemorySource m[4] = {{&data}, {&data}, {&data}, {&data}};
      for (MemorySource& src : m) EXPECT_NE(n7qCompressionOpen(kCompressionDetect, MemoryRead, &src), 0u);
      CompressionStop();
      CompressionInit();
    }
  }
}

// A read of the stream from its own source callback is refused; the outer read goes on and
// delivers the stream's bytes in order.
TEST_F(CompressionTest, ReadFromTheSourceCallbackIsRefused) {
  for (const char* name : {"zlib.z", "lzma_sized.lzma", "plain.bin"}) {
    SCOPED_TRACE(name);
    Bytes data = Load(name);
    ReentrantSource r{{&data}};
    r.handle = n7qCompressionOpen(kCompressionDetect, ReentrantRead, &r);
    ASSERT_NE(r.handle, 0u);
    r.readAtCall = r.source.calls + 1;
    ReadResult all = ReadAll(r.handle, 32768);
    EXPECT_EQ(r.readResult, 1u);
    EXPECT_EQ(r.readError, kCompressionErrArgument);
    EXPECT_EQ(r.readLevel, kErrorLevelFailed);
    EXPECT_TRUE(all.out == Load("plain.bin"));
    n7qCompressionClose(r.handle);
  }
}

TEST_F(CompressionTest, FinishedZlibStreamKeepsAnsweringEndWithoutAskingTheSource) {
  Bytes data = Load("zlib.z");
  data.insert(data.end(), {'t', 'a', 'i', 'l'});  // bytes after the stream are not data
  MemorySource m{&data};
  uint32_t h = n7qCompressionOpen(kCompressionDetect, MemoryRead, &m);
  ASSERT_NE(h, 0u);
  ReadResult r = ReadAll(h, 4096);
  EXPECT_EQ(r.rc, 0u);
  EXPECT_TRUE(r.out == Load("plain.bin"));
  // The source is asked for 2048 bytes at most.
  EXPECT_EQ(m.largestRequest, 2048u);
  int calls = m.calls;
  uint8_t b[8];
  uint32_t length = sizeof b;
  EXPECT_EQ(n7qCompressionRead(h, b, &length), 0u);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(m.calls, calls);
}

// ---- Raw data and the replay of the bytes looked at by detection.

TEST_F(CompressionTest, RawFiveBytesThenEnd) {
  Bytes data = {'h', 'e', 'l', 'l', 'o'};
  MemorySource m{&data};
  uint32_t h = n7qCompressionOpen(kCompressionDetect, MemoryRead, &m);
  ASSERT_NE(h, 0u);
  uint8_t b[64];
  uint32_t length = sizeof b;
  ASSERT_EQ(n7qCompressionRead(h, b, &length), 0u);
  ASSERT_EQ(length, 5u);
  EXPECT_EQ(std::memcmp(b, "hello", 5), 0);
  length = sizeof b;
  EXPECT_EQ(n7qCompressionRead(h, b, &length), 1u);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(GetError(kErrCompression), kCompressionErrEnd);
}

TEST_F(CompressionTest, RawOneByteAtATimeReplaysDetectedBytesInOrder) {
  // Sizes below, at and above the 2 and 13 bytes that detection reads.
  for (size_t size : {1u, 2u, 3u, 12u, 13u, 14u, 40u}) {
    SCOPED_TRACE(size);
    Bytes data(size);
    for (size_t i = 0; i < size; ++i) data[i] = uint8_t(0xF0 - i * 7);  // never a zlib/gzip/LZMA start
    MemorySource m{&data};
    uint32_t h = n7qCompressionOpen(kCompressionRaw, MemoryRead, &m);
    ASSERT_NE(h, 0u);
    ReadResult r = ReadAll(h, 1);
    EXPECT_TRUE(r.out == data);
    EXPECT_EQ(r.error, kCompressionErrEnd);
    n7qCompressionClose(h);
  }
}

// Header bytes of a plain image built for architecture 0 without FPU, revision 0: they also
// satisfy every rule of the LZMA-alone header test.
Bytes PlainImageStart() {
  Bytes image = {0x5A, 0x56, 0x39, 0x4B, 0x00, 0x0A, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  for (int i = 0; i < 200; ++i) image.push_back(uint8_t(i));
  return image;
}

TEST_F(CompressionTest, PlainImageOpensAsRawNotLzma) {
  Bytes image = PlainImageStart();
  ASSERT_EQ(CompressionIsLzmaAloneHeader(image.data(), 13), 1);
  EXPECT_EQ(CompressionDetect(image.data(), 13), kCompressionRaw);
  MemorySource m{&image};
  uint32_t h = n7qCompressionOpen(kCompressionDetect, MemoryRead, &m);
  ASSERT_NE(h, 0u);
  ReadResult r = ReadAll(h, 7);
  EXPECT_TRUE(r.out == image);
  n7qCompressionClose(h);
  MemorySource again{&image};
  EXPECT_EQ(n7qCompressionOpen(kCompressionLzma, MemoryRead, &again), 0u);
  EXPECT_EQ(GetError(kErrCompression), kCompressionErrData);
}

// ---- The stream table.

TEST_F(CompressionTest, FourStreamsAtMostAndAFreedSlotIsReused) {
  Bytes data = Load("small.z");
  MemorySource m[6] = {{&data}, {&data}, {&data}, {&data}, {&data}, {&data}};
  uint32_t handles[4];
  for (int i = 0; i < 4; ++i) {
    handles[i] = n7qCompressionOpen(kCompressionDetect, MemoryRead, &m[i]);
    EXPECT_EQ(handles[i], uint32_t(i + 1));
  }
  EXPECT_EQ(n7qCompressionOpen(kCompressionDetect, MemoryRead, &m[4]), 0u);
  ThreadRuntimeState* t = ThreadRuntimeStateGet();
  EXPECT_EQ(t->errorSlots[kErrCompression].code, kCompressionErrNoStream);
  EXPECT_EQ(t->errorSlots[kErrCompression].level, kErrorLevelFailed);
  EXPECT_EQ(n7qCompressionClose(handles[2]), 0u);
  EXPECT_EQ(n7qCompressionOpen(kCompressionDetect, MemoryRead, &m[5]), handles[2]);
  // The other streams were not disturbed.
  ReadResult r = ReadAll(handles[0], 512);
  EXPECT_TRUE(r.out == Load("small.bin"));
}

struct ArgRow {
  const char* what;
  uint32_t (*call)();
  int32_t code;
  int32_t level;
};

Bytes argData = {1, 2, 3};
MemorySource argSource{&argData};
uint8_t argBuffer[8];
uint32_t argLength = 8;

const ArgRow kArgRows[] = {
    {"open kind 5", [] { return n7qCompressionOpen(5, MemoryRead, &argSource) ? 0u : 1u; }, 1, 1},
    {"open kind -1", [] { return n7qCompressionOpen(-1, MemoryRead, &argSource) ? 0u : 1u; }, 1, 1},
    {"open no callback", [] { return n7qCompressionOpen(0, nullptr, &argSource) ? 0u : 1u; }, 1, 1},
    {"read handle 0", [] { return n7qCompressionRead(0, argBuffer, &argLength); }, 1, 2},
    {"read handle 5", [] { return n7qCompressionRead(5, argBuffer, &argLength); }, 1, 2},
    {"read closed handle", [] { return n7qCompressionRead(2, argBuffer, &argLength); }, 1, 2},
    {"read no buffer", [] { return n7qCompressionRead(1, nullptr, &argLength); }, 1, 1},
    {"read no length", [] { return n7qCompressionRead(1, argBuffer, nullptr); }, 1, 1},
    {"read length 0",
     [] {
       uint32_t zero = 0;
       return n7qCompressionRead(1, argBuffer, &zero);
     },
     1, 1},
    {"close handle 9", [] { return n7qCompressionClose(9); }, 1, 2},
    {"buffer no input",
     [] {
       void* out = nullptr;
       uint32_t n = 0;
       return n7qCompressionDecompressBuffer(nullptr, 3, &out, &n, 0);
     },
     1, 1},
    {"buffer length 0",
     [] {
       void* out = nullptr;
       uint32_t n = 0;
       return n7qCompressionDecompressBuffer(argData.data(), 0, &out, &n, 0);
     },
     1, 1},
    {"buffer kind 7",
     [] {
       void* out = nullptr;
       uint32_t n = 0;
       return n7qCompressionDecompressBuffer(argData.data(), 3, &out, &n, 7);
     },
     1, 1},
    {"buffer output given, length 0",
     [] {
       void* out = argBuffer;
       uint32_t n = 0;
       return n7qCompressionDecompressBuffer(argData.data(), 3, &out, &n, 0);
     },
     1, 1},
};

TEST_F(CompressionTest, BadArgumentsAndHandles) {
  argSource.at = 0;
  ASSERT_EQ(n7qCompressionOpen(kCompressionRaw, MemoryRead, &argSource), 1u);
  ThreadRuntimeState* t = ThreadRuntimeStateGet();
  for (const ArgRow& row : kArgRows) {
    SCOPED_TRACE(row.what);
    t->errorSlots[kErrCompression] = {0, 0};
    EXPECT_EQ(row.call(), 1u);
    EXPECT_EQ(t->errorSlots[kErrCompression].code, row.code);
    EXPECT_EQ(t->errorSlots[kErrCompression].level, row.level);
  }
}

TEST_F(CompressionTest, InternalCallsRecordNothing) {
  ThreadRuntimeState* t = ThreadRuntimeStateGet();
  t->errorSlots[kErrCompression] = {77, 2};
  Bytes data = Load("zlib_cut_half.z");
  MemorySource m{&data};
  uint32_t h = CompressionOpenInternal(kCompressionDetect, MemoryRead, &m);
  ASSERT_NE(h, 0u);
  Bytes buf(1 << 20);
  uint32_t length = uint32_t(buf.size());
  EXPECT_EQ(CompressionReadInternal(h, buf.data(), &length), 0u);  // what the cut data holds
  EXPECT_EQ(CompressionReadInternal(h, buf.data(), &length), 1u);
  EXPECT_EQ(CompressionCloseInternal(h), 0u);
  EXPECT_EQ(CompressionCloseInternal(h), 1u);
  EXPECT_EQ(t->errorSlots[kErrCompression].code, 77);
  EXPECT_EQ(t->internalCallDepth, 0);
}

TEST_F(CompressionTest, StopClosesOpenStreams) {
  Bytes z = Load("small.z");
  Bytes lz = Load("small.lzma");
  MemorySource a{&z}, b{&lz};
  ASSERT_NE(n7qCompressionOpen(kCompressionDetect, MemoryRead, &a), 0u);
  ASSERT_NE(n7qCompressionOpen(kCompressionDetect, MemoryRead, &b), 0u);
  CompressionStop();  // leak checking (ASan) shows whether the decoders were released
  CompressionInit();
  uint8_t buf[4];
  uint32_t length = sizeof buf;
  EXPECT_EQ(n7qCompressionRead(1, buf, &length), 1u);
  MemorySource c{&z};
  EXPECT_EQ(n7qCompressionOpen(kCompressionDetect, MemoryRead, &c), 1u);
}

// ---- A decompression bomb read through a stream stays within a fixed amount of memory.

long PeakResidentKb() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atol(line + 6);
  std::fclose(f);
  return kb;
}

TEST_F(CompressionTest, BombReadsInBoundedMemory) {
  long before = PeakResidentKb();
  uint32_t h = OpenFile("bomb.z", kCompressionDetect);
  ASSERT_NE(h, 0u);
  Bytes buf(32768);
  uint64_t total = 0;
  bool allZero = true;
  for (;;) {
    uint32_t length = uint32_t(buf.size());
    ASSERT_EQ(n7qCompressionRead(h, buf.data(), &length), 0u);
    if (length == 0) break;
    for (uint32_t i = 0; i < length; i += 4096) allZero = allZero && buf[i] == 0;
    total += length;
  }
  EXPECT_EQ(total, 128ull << 20);
  EXPECT_TRUE(allZero);
  long after = PeakResidentKb();
  if (before > 0 && after > 0) {
    EXPECT_LT(after - before, 16 * 1024) << "peak grew by " << after - before << " KB";
  }
}

// ---- One-call decoding of a memory buffer.

TEST_F(CompressionTest, BufferIntoCallersOutput) {
  Bytes z = Load("zlib.z");
  Bytes plain = Load("plain.bin");
  Bytes out(plain.size() + 100, 0xEE);
  void* p = out.data();
  uint32_t n = uint32_t(out.size());
  ASSERT_EQ(n7qCompressionDecompressBuffer(z.data(), uint32_t(z.size()), &p, &n, kCompressionDetect), 0u);
  EXPECT_EQ(p, out.data());
  EXPECT_EQ(n, plain.size());
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), out.begin()));
  EXPECT_EQ(out[plain.size()], 0xEE);

  // A prefix of the output is fine as long as the input covers it.
  Bytes head(64);
  p = head.data();
  n = 64;
  ASSERT_EQ(n7qCompressionDecompressBuffer(z.data(), 512, &p, &n, kCompressionDetect), 0u);
  EXPECT_EQ(n, 64u);
  EXPECT_TRUE(std::equal(head.begin(), head.end(), plain.begin()));

  // Raw input: its end is the end of the data.
  Bytes raw = {'a', 'b', 'c'};
  p = head.data();
  n = 64;
  ASSERT_EQ(n7qCompressionDecompressBuffer(raw.data(), 3, &p, &n, kCompressionDetect), 0u);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(std::memcmp(head.data(), "abc", 3), 0);
}

TEST_F(CompressionTest, BufferOfTruncatedStreamFails) {
  Bytes plain = Load("plain.bin");
  Bytes out(plain.size());
  for (const char* name : {"zlib_cut_half.z", "gzip_cut_half.gz", "lzma_cut_half.lzma"}) {
    SCOPED_TRACE(name);
    Bytes in = Load(name);
    void* p = out.data();
    uint32_t n = uint32_t(out.size());
    EXPECT_EQ(n7qCompressionDecompressBuffer(in.data(), uint32_t(in.size()), &p, &n, kCompressionDetect), 1u);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(n, 0u);
  }
}

TEST_F(CompressionTest, GrowingBufferWithoutAnAllocatorFailsCleanly) {
  // The Memory module is not started here: n7qRealloc has nothing to give.
  Bytes z = Load("small.z");
  void* out = nullptr;
  uint32_t n = 123;
  EXPECT_EQ(n7qCompressionDecompressBuffer(z.data(), uint32_t(z.size()), &out, &n, kCompressionDetect), 1u);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(n, 0u);
  ThreadRuntimeState* t = ThreadRuntimeStateGet();
  EXPECT_EQ(t->errorSlots[kErrCompression].code, kCompressionErrMemory);
  EXPECT_EQ(t->errorSlots[kErrCompression].level, kErrorLevelRejected);
}

TEST_F(CompressionTest, BufferKindMismatchFails) {
  Bytes z = Load("small.z");
  Bytes out(4096);
  void* p = out.data();
  uint32_t n = uint32_t(out.size());
  EXPECT_EQ(n7qCompressionDecompressBuffer(z.data(), uint32_t(z.size()), &p, &n, kCompressionGzip), 1u);
  EXPECT_EQ(GetError(kErrCompression), kCompressionErrData);
  // The slot was given back.
  Bytes d = {1};
  MemorySource m[4] = {{&d}, {&d}, {&d}, {&d}};
  for (MemorySource& src : m) EXPECT_NE(n7qCompressionOpen(kCompressionRaw, MemoryRead, &src), 0u);
}

}  // namespace

// ---- Through the File module, as the image reader and configuration discovery read.

#include "files/file_module.h"

namespace {

TEST_F(CompressionTest, ReadsThroughFileModuleHandles) {
  ASSERT_EQ(FileInit(), 0);
  Bytes plain = Load("plain.bin");
  for (const char* name : {"zlib.z", "gzip_all.gz", "lzma_sized.lzma", "plain.bin"}) {
    SCOPED_TRACE(name);
    uintptr_t file = FileOpenEx((FixtureDir() + "/" + name).c_str(), "rb", 1);
    ASSERT_NE(file, 0u);
    uint32_t h = CompressionOpenFile(file, kCompressionDetect);
    ASSERT_NE(h, 0u);
    Bytes out, buf(32768);
    for (;;) {
      uint32_t length = uint32_t(buf.size());
      if (CompressionReadInternal(h, buf.data(), &length) != 0 || length == 0) break;
      out.insert(out.end(), buf.begin(), buf.begin() + length);
    }
    EXPECT_TRUE(out == plain);
    EXPECT_EQ(CompressionCloseInternal(h), 0u);
    n7qFileClose(uint32_t(file));
  }
  // A memory file, as embedded configuration text is handed on.
  Bytes z = Load("small.z");
  uint32_t mem = n7qFileOpenFromMemory(z.data(), int32_t(z.size()));
  ASSERT_NE(mem, 0u);
  uint32_t h = CompressionOpenFile(mem, kCompressionZlib);
  ASSERT_NE(h, 0u);
  Bytes out(4096);
  uint32_t length = uint32_t(out.size());
  ASSERT_EQ(CompressionReadInternal(h, out.data(), &length), 0u);
  out.resize(length);
  EXPECT_TRUE(out == Load("small.bin"));
  CompressionCloseInternal(h);
  n7qFileClose(mem);
  FileStop();
}

}  // namespace

// ---- The image tools' compressed forms of one image (built with the demo, ARM build).

namespace {

Bytes LoadPath(const std::string& path) {
  Bytes data;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    int c;
    while ((c = std::fgetc(f)) != EOF) data.push_back(uint8_t(c));
    std::fclose(f);
  }
  return data;
}

TEST_F(CompressionTest, ImageToolFormsDecodeToThePlainImage) {
  std::string dir = std::string(N7Q_BINARY_DIR) + "/demo/apps/";
  Bytes plain = LoadPath(dir + "calls_arm_none.n7q");
  if (plain.empty()) GTEST_SKIP() << "no demo images in this build";
  // Revision byte 0 makes the plain header pass every LZMA-alone rule; it still reads as is.
  Bytes revision0 = plain;
  revision0[4] = 0;
  ASSERT_EQ(CompressionIsLzmaAloneHeader(revision0.data(), 13), 1);
  struct Row {
    const char* name;
    const Bytes* expected;
  } rows[] = {{"calls_arm_zlib.n7q", &plain}, {"calls_arm_gzip.n7q", &plain},
              {"calls_arm_lzma.n7q", &plain}, {"calls_arm_none.n7q", &plain}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Bytes stored = LoadPath(dir + row.name);
    MemorySource m{&stored};
    uint32_t h = n7qCompressionOpen(kCompressionDetect, MemoryRead, &m);
    ASSERT_NE(h, 0u);
    ReadResult r = ReadAll(h, 32768);
    EXPECT_TRUE(r.out == *row.expected);
    n7qCompressionClose(h);
  }
  MemorySource m{&revision0};
  uint32_t h = n7qCompressionOpen(kCompressionDetect, MemoryRead, &m);
  ASSERT_NE(h, 0u);
  EXPECT_TRUE(ReadAll(h, 32768).out == revision0);
}

}  // namespace
