// Reading a 20 MB zlib file through a decompression stream in 32 KB reads, against zlib's
// own inflate loop over the same file. Best of interleaved passes of each (5 unless told);
// prints MB/s of decoded output.
//
//   build/host/bin/inflate_bench [file [passes]]   (default: inflate_bench.z here, made once)
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <ctime>
#include <vector>

#include "compression/compression.h"
// The one DeviceState of a program without the device core.
#include "../support/thread_state_fixture.h"
#include "bench_cpu_clock.h"

namespace {

const size_t kChunk = 32768;
const size_t kTargetCompressed = 20u << 20;

// Text-like lines of a small vocabulary with counters: about 3:1 with zlib's default level.
bool MakeFile(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  z_stream z = {};
  deflateInit(&z, Z_DEFAULT_COMPRESSION);
  static const char* words[] = {"surface", "stream", "yield", "pointer", "sound", "gl", "n7q", "image", "heap",
                                "socket", "timer", "keyboard", "fibre", "thread", "vibra", "audio"};
  uint32_t rng = 12345;
  std::vector<uint8_t> out(1 << 16);
  size_t written = 0;
  std::string block;
  for (uint64_t line = 0; written < kTargetCompressed; ++line) {
    block.clear();
    for (int i = 0; i < 512; ++i, ++line) {
      char head[32];
      std::snprintf(head, sizeof head, "%08llu:", static_cast<unsigned long long>(line));
      block += head;
      int n = 3 + int(rng % 7);
      for (int w = 0; w < n; ++w) {
        rng = rng * 1103515245u + 12345u;
        block += ' ';
        block += words[(rng >> 16) % 16];
        if ((rng >> 8) % 5 == 0) block += std::to_string((rng >> 4) % 1000);
      }
      block += '\n';
    }
    z.next_in = reinterpret_cast<Bytef*>(&block[0]);
    z.avail_in = uInt(block.size());
    do {
      z.next_out = out.data();
      z.avail_out = uInt(out.size());
      deflate(&z, Z_NO_FLUSH);
      size_t n = out.size() - z.avail_out;
      std::fwrite(out.data(), 1, n, f);
      written += n;
    } while (z.avail_out == 0);
  }
  int rc;
  do {
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    rc = deflate(&z, Z_FINISH);
    std::fwrite(out.data(), 1, out.size() - z.avail_out, f);
  } while (rc != Z_STREAM_END);
  deflateEnd(&z);
  return std::fclose(f) == 0;
}

// CPU time of this thread: both loops are single-threaded, and other work on the machine
// then does not count against either.

// zlib's own loop: 32 KB of file in, 32 KB out at a time.
uint64_t ZlibLoop(const std::string& path, uint32_t* check) {
  const bool verify = check != nullptr;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  std::vector<uint8_t> in(kChunk), out(kChunk);
  z_stream z = {};
  inflateInit(&z);
  uint64_t total = 0;
  uint32_t sum = 1;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    z.avail_in = uInt(std::fread(in.data(), 1, in.size(), f));
    if (z.avail_in == 0) break;
    z.next_in = in.data();
    do {
      z.next_out = out.data();
      z.avail_out = uInt(out.size());
      rc = inflate(&z, Z_NO_FLUSH);
      if (rc != Z_OK && rc != Z_STREAM_END) {
        std::fprintf(stderr, "inflate failed: %d\n", rc);
        std::exit(1);
      }
      size_t n = out.size() - z.avail_out;
      if (verify) sum = uint32_t(adler32(sum, out.data(), uInt(n)));
      total += n;
    } while (z.avail_out == 0);
  }
  inflateEnd(&z);
  std::fclose(f);
  if (verify) *check = sum;
  return total;
}

int32_t N7Q_APPCALL FileSource(CompressionReadRequest* request, void* user) {
  return int32_t(std::fread(request->buffer, 1, request->length, static_cast<FILE*>(user)));
}

uint64_t StreamLoop(const std::string& path, uint32_t* check) {
  const bool verify = check != nullptr;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  // The stream asks its source for 2 KB at a time; a 32 KB file buffer gives the same
  // system reads as the zlib loop's 32 KB freads, so only the decoding paths differ.
  std::setvbuf(f, nullptr, _IOFBF, kChunk);
  std::vector<uint8_t> out(kChunk);
  uint32_t h = n7qCompressionOpen(kCompressionDetect, FileSource, f);
  if (h == 0) {
    std::fprintf(stderr, "open failed\n");
    std::exit(1);
  }
  uint64_t total = 0;
  uint32_t sum = 1;
  for (;;) {
    uint32_t n = uint32_t(out.size());
    if (n7qCompressionRead(h, out.data(), &n) != 0) {
      std::fprintf(stderr, "read failed\n");
      std::exit(1);
    }
    if (n == 0) break;
    if (verify) sum = uint32_t(adler32(sum, out.data(), n));
    total += n;
  }
  n7qCompressionClose(h);
  std::fclose(f);
  if (verify) *check = sum;
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  std::string path = argc > 1 ? argv[1] : std::string("inflate_bench.z");
  FILE* probe = std::fopen(path.c_str(), "rb");
  if (probe) {
    std::fclose(probe);
  } else if (!MakeFile(path)) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return 1;
  }
  CompressionInit();
  // One checked pass of each (also warms the page cache), then the timed passes.
  uint32_t zcheck = 0, scheck = 0;
  uint64_t zbytes = ZlibLoop(path, &zcheck);
  uint64_t sbytes = StreamLoop(path, &scheck);
  if (zbytes == 0 || zbytes != sbytes || zcheck != scheck) {
    std::fprintf(stderr, "outputs differ: zlib %llu bytes, stream %llu bytes\n",
                 static_cast<unsigned long long>(zbytes), static_cast<unsigned long long>(sbytes));
    return 1;
  }
  const int passes = argc > 2 ? std::atoi(argv[2]) : 5;
  double zs = 1e30, ss = 1e30;
  for (int pass = 0; pass < passes; ++pass) {
    double t0 = CpuSeconds();
    ZlibLoop(path, nullptr);
    zs = std::min(zs, CpuSeconds() - t0);
    t0 = CpuSeconds();
    StreamLoop(path, nullptr);
    ss = std::min(ss, CpuSeconds() - t0);
  }
  CompressionStop();

  double mb = double(zbytes) / (1 << 20);
  double zrate = mb / zs, srate = mb / ss;
#if defined(__SANITIZE_ADDRESS__)
  const char* build = "with sanitizers";
#else
  const char* build = "no sanitizers";
#endif
  std::printf("input %s, %.1f MB decoded, reads of %zu bytes, thread CPU time, best of %d, %s\n",
              path.c_str(), mb, kChunk, passes, build);
  std::printf("zlib inflate loop:   %8.1f MB/s\n", zrate);
  std::printf("decompression stream: %7.1f MB/s\n", srate);
  std::printf("ratio stream/zlib:    %7.2f\n", srate / zrate);
  return 0;
}
