// Stream detection, the gzip header parser and whole streams over arbitrary bytes.
// Properties: the header parser gives the same answer however the bytes are cut; a stream
// gives the same bytes whether read in large chunks or one byte per read.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "compression/compression.h"
#include "compression/compression_detect.h"
// The one DeviceState of a program without the device core.
#include "../support/thread_state_fixture.h"

namespace {

struct Source {
  const uint8_t* data;
  size_t size;
  size_t at;
};

int32_t N7Q_APPCALL SourceRead(CompressionReadRequest* request, void* user) {
  Source* s = static_cast<Source*>(user);
  size_t n = request->length < s->size - s->at ? request->length : s->size - s->at;
  memcpy(request->buffer, s->data + s->at, n);
  s->at += n;
  return int32_t(n);
}

struct Outcome {
  std::vector<uint8_t> out;
  bool opened = false;
  bool failed = false;  // the last read returned 1
};

Outcome Drain(const uint8_t* data, size_t size, uint32_t chunk, size_t limit) {
  Outcome o;
  Source src = {data, size, 0};
  uint32_t h = n7qCompressionOpen(kCompressionDetect, SourceRead, &src);
  if (h == 0) return o;
  o.opened = true;
  std::vector<uint8_t> buf(chunk);
  o.out.reserve(limit);
  while (o.out.size() < limit) {
    uint32_t length = chunk;
    if (n7qCompressionRead(h, buf.data(), &length) != 0) {
      if (length != 0) abort();
      o.failed = true;
      break;
    }
    if (length > chunk) abort();
    if (length == 0) break;
    size_t had = o.out.size();
    o.out.resize(had + length);
    memcpy(o.out.data() + had, buf.data(), length);
  }
  // A failed stream keeps failing.
  if (o.failed) {
    uint32_t length = 1;
    if (n7qCompressionRead(h, buf.data(), &length) != 1 || length != 0) abort();
  }
  if (n7qCompressionClose(h) != 0) abort();
  return o;
}

void CheckGzipHeader(const uint8_t* data, size_t size) {
  uint32_t count = size > 4096 ? 4096 : uint32_t(size);
  int32_t full = CompressionGzipHeaderLength(data, count);
  if (full > int32_t(count)) abort();
  // Fed one byte more at a time, the header is incomplete until its last byte arrives.
  // A header that parses within a prefix parses the same with more bytes after it.
  uint32_t probe = count < 300 ? count : 300;
  for (uint32_t n = 0; n <= probe; ++n) {
    int32_t want = full >= 0 && int32_t(n) >= full ? full : -1;
    if (CompressionGzipHeaderLength(data, n) != want) abort();
  }
  if (full > 0 && CompressionGzipHeaderLength(data, uint32_t(full - 1)) != -1) abort();
}

void CheckDetect(const uint8_t* data, size_t size) {
  uint32_t count = size > 13 ? 13 : uint32_t(size);
  CompressionKind kind = CompressionDetect(data, count);
  if (kind < kCompressionRaw || kind > kCompressionLzma) abort();
  if (kind == kCompressionLzma && (count < 13 || !CompressionIsLzmaAloneHeader(data, count))) abort();
  if (count >= 4 && memcmp(data, "ZV9K", 4) == 0 && kind != kCompressionRaw) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckDetect(data, size);
  CheckGzipHeader(data, size);

  CompressionInit();
  // Enough output to wrap a deflate window (32 KB) more than once in large reads and once
  // read by read; more only slows the search without reaching other code.
  const size_t limit = 96u << 10, bytewiseLimit = 40u << 10;
  Outcome big = Drain(data, size, 4096, limit);
  Outcome bytewise = Drain(data, size, 1, bytewiseLimit);
  if (big.opened != bytewise.opened) abort();
  // Both runs decode the same bytes: one is a prefix of the other (a failing read delivers
  // nothing, so the large-chunk run can lose up to one chunk before a failure).
  size_t common = big.out.size() < bytewise.out.size() ? big.out.size() : bytewise.out.size();
  if (common && memcmp(big.out.data(), bytewise.out.data(), common) != 0) abort();
  if (!big.failed && big.out.size() < limit && bytewise.out.size() < bytewiseLimit) {
    if (bytewise.failed || bytewise.out.size() != big.out.size()) abort();
  }
  if (big.failed && !bytewise.failed && bytewise.out.size() < bytewiseLimit) abort();
  CompressionStop();
  return 0;
}
