// Load time of a 16 MB image from the start of reading to its entry point, plain and
// zlib-compressed, against reading (and inflating) the same file with the C library and
// zlib alone, in the same pieces as the loader reads it and into fresh pages as the loader's
// blocks are. The difference is what checking, placing, relocating and binding add.
//
//   build/host/bin/image_load_bench [rounds]   (9 alternating rounds by default)
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "../support/image_fixture.h"
#include "bench_ratio_rounds.h"

namespace {

using Clock = std::chrono::steady_clock;

// One read the loader made: its length, the place of its buffer within a page, and whether
// the buffer continues the previous read's.
struct Piece {
  uint32_t length;
  uint32_t pageOffset;
  bool continues;
};

struct Source {
  FILE* file;
  bool inflating;
  z_stream z;
  std::vector<uint8_t> in;
  std::vector<Piece>* pieces;  // when given, every read is added
  const uint8_t* end;          // the end of the previous read's buffer
};

void Note(Source* s, void* buffer, uint32_t length) {
  if (!s->pieces) return;
  const uint8_t* b = static_cast<const uint8_t*>(buffer);
  s->pieces->push_back({length, uint32_t(reinterpret_cast<uintptr_t>(b) & 4095), b == s->end});
  s->end = b + length;
}

uint32_t ReadPlain(void* buffer, uint32_t length, void* user) {
  Source* s = static_cast<Source*>(user);
  Note(s, buffer, length);
  return uint32_t(fread(buffer, 1, length, s->file));
}

uint32_t ReadInflate(void* buffer, uint32_t length, void* user) {
  Source* s = static_cast<Source*>(user);
  Note(s, buffer, length);
  s->z.next_out = static_cast<Bytef*>(buffer);
  s->z.avail_out = length;
  while (s->z.avail_out) {
    if (!s->z.avail_in) {
      size_t n = fread(s->in.data(), 1, s->in.size(), s->file);
      if (!n) break;
      s->z.next_in = s->in.data();
      s->z.avail_in = uInt(n);
    }
    int rc = inflate(&s->z, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK) return 0;
  }
  return length - s->z.avail_out;
}

// Baseline: the whole file through the reads the loader makes (pieces), inflated when
// compressed, into fresh pages as the loader's blocks are (allocated alike, neither filled
// first, each part at the loader's place in its page). The pieces matter: a read at a file
// position off the page costs stdio a second system call, and the kernel copies from the page
// cache faster when source and destination share their place in the page.
double Baseline(const char* path, bool compressed, size_t plainSize, const std::vector<Piece>& pieces) {
  auto t0 = Clock::now();
  Source s{fopen(path, "rb"), compressed, {}, std::vector<uint8_t>(65536), nullptr, nullptr};
  if (compressed) inflateInit(&s.z);
  std::vector<void*> blocks;
  uint8_t* out = nullptr;
  size_t at = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (!pieces[i].continues || !out) {
      size_t part = 0;
      for (size_t j = i; j < pieces.size() && (j == i || pieces[j].continues); ++j) part += pieces[j].length;
      void* block = nullptr;
      if (posix_memalign(&block, 4096, part + pieces[i].pageOffset)) {
        fprintf(stderr, "baseline: no memory for %zu bytes\n", part);
        exit(1);
      }
      blocks.push_back(block);
      out = static_cast<uint8_t*>(block) + pieces[i].pageOffset;
    }
    uint32_t n = pieces[i].length;
    uint32_t got = compressed ? ReadInflate(out, n, &s) : ReadPlain(out, n, &s);
    if (got != n) break;
    out += n;
    at += n;
  }
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  if (compressed) inflateEnd(&s.z);
  fclose(s.file);
  for (void* block : blocks) free(block);
  if (at != plainSize) {
    fprintf(stderr, "baseline read %zu of %zu bytes\n", at, plainSize);
    exit(1);
  }
  return ms;
}

double Ours(const char* path, bool compressed, std::vector<Piece>* pieces = nullptr) {
  n7qtest::FakeLoader f;
  f.hooks.progressCallback = []() -> void (*)(int) { return nullptr; };
  f.hooks.yield = [] { return 0; };
  f.hooks.sha1Update = [](void*, const void*, uint32_t) {};
  // OS memory as it comes, without the fake's fill pattern.
  f.hooks.codeAlloc = [](uint32_t n) -> void* {
    void* p = nullptr;
    ++n7qtest::FakeLoader::Current()->live;
    return posix_memalign(&p, 4096, n) ? nullptr : p;
  };
  f.hooks.osAlloc = [](uint32_t n) -> void* {
    void* p = nullptr;
    ++n7qtest::FakeLoader::Current()->live;
    return posix_memalign(&p, 16, n ? n : 1) ? nullptr : p;
  };
  auto t0 = Clock::now();
  Source s{fopen(path, "rb"), compressed, {}, std::vector<uint8_t>(65536), pieces, nullptr};
  if (compressed) inflateInit(&s.z);
  ImageContext* image = ImageLoad(path, compressed ? ReadInflate : ReadPlain, &s, 1, &f.hooks);
  AppEntryFunction entry = ImageEntryPoint(image);
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  if (compressed) inflateEnd(&s.z);
  fclose(s.file);
  if (!entry) {
    fprintf(stderr, "load failed: %s\n", f.Messages().c_str());
    exit(1);
  }
  ImageDestroy(image);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  const int passes = argc > 1 && atoi(argv[1]) > 0 ? atoi(argv[1]) : 9;
  // 16 MB of code and data with a pointer relocation every 256 bytes and a call import
  // every 512 bytes, spread over 64 runtime functions.
  const uint32_t size = 16u << 20;
  n7qtest::ImageBuilder b;
  b.memorySize = size;
  b.code.resize(size);
  // Code-like words: compressible about as well as real code.
  for (uint32_t i = 0; i < size; i += 4) n7qtest::PutU32(b.code, i, 0xE5900000u | ((i * 2654435761u) >> 20));
  std::vector<uint8_t> symbols;
  n7qtest::AppendU16(symbols, 64);
  for (int i = 0; i < 64; ++i) {
    const char* name = kExportSlotNames[266 + i];
    symbols.insert(symbols.end(), name, name + strlen(name) + 1);
  }
  b.Raw(0, symbols);
  std::vector<uint8_t> imports, relocations;
  uint32_t importCount = 0, relocationCount = 0;
  for (uint32_t place = 0; place + 4 <= size; place += 256) {
    n7qtest::PutU32(b.code, place, 0x10000 + (place ^ 0x5555) % size);
    n7qtest::AppendU32(relocations, place);
    ++relocationCount;
    if (place % 512 == 0) {
      n7qtest::PutU32(b.code, place + 128, 0xEB000000);
      n7qtest::AppendU16(imports, uint16_t((place + 128) >> 16));
      n7qtest::AppendU16(imports, uint16_t(place + 128));
      n7qtest::AppendU16(imports, uint16_t(importCount % 64));
      ++importCount;
    }
  }
  std::vector<uint8_t> body;
  n7qtest::AppendU32(body, importCount);
  body.insert(body.end(), imports.begin(), imports.end());
  b.Raw(2, body);
  body.clear();
  n7qtest::AppendU32(body, relocationCount);
  body.insert(body.end(), relocations.begin(), relocations.end());
  b.Raw(1, body);
  std::vector<uint8_t> plain = b.Build();

  std::string dir = getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp";
  std::string plainPath = dir + "/image_load_bench.n7q", zPath = dir + "/image_load_bench_z.n7q";
  FILE* out = fopen(plainPath.c_str(), "wb");
  fwrite(plain.data(), 1, plain.size(), out);
  fclose(out);
  uLongf zSize = compressBound(uLong(plain.size()));
  std::vector<uint8_t> z(zSize);
  compress2(z.data(), &zSize, plain.data(), uLong(plain.size()), 6);
  out = fopen(zPath.c_str(), "wb");
  fwrite(z.data(), 1, zSize, out);
  fclose(out);

  printf("image: %u bytes of memory, %u imports, %u pointer relocations; zlib file %lu bytes\n", size,
         importCount, relocationCount, static_cast<unsigned long>(zSize));
  // Warm the page cache and the allocator once, then the two sides in turn, round after
  // round: each round gives one ratio; the best time of each side is printed beside the
  // median ratio of the rounds and its spread.
  std::vector<Piece> pieces;
  Ours(plainPath.c_str(), false, &pieces);
  Baseline(plainPath.c_str(), false, plain.size(), pieces);
  double basePlain = 1e30, baseZ = 1e30, oursPlain = 1e30, oursZ = 1e30;
  n7q_test::RatioRounds plainRatio, zRatio;
  for (int pass = 0; pass < passes; ++pass) {
    double bp = Baseline(plainPath.c_str(), false, plain.size(), pieces), op = Ours(plainPath.c_str(), false);
    double bz = Baseline(zPath.c_str(), true, plain.size(), pieces), oz = Ours(zPath.c_str(), true);
    plainRatio.Add(op / bp);
    zRatio.Add(oz / bz);
    basePlain = std::min(basePlain, bp), oursPlain = std::min(oursPlain, op);
    baseZ = std::min(baseZ, bz), oursZ = std::min(oursZ, oz);
  }
#if defined(__SANITIZE_ADDRESS__)
  const char* build = "with sanitizers";
#else
  const char* build = "no sanitizers";
#endif
  printf("%d rounds, %s\n", passes, build);
  printf("baseline  plain: fread                 %8.2f ms\n", basePlain);
  printf("baseline  zlib:  fread + inflate       %8.2f ms\n", baseZ);
  printf("ours      plain: ImageLoad to entry    %8.2f ms  ratio ", oursPlain);
  plainRatio.Print(stdout);
  printf("\nours      zlib:  ImageLoad to entry    %8.2f ms  ratio ", oursZ);
  zRatio.Print(stdout);
  printf("\n");
  remove(plainPath.c_str());
  remove(zPath.c_str());
  return 0;
}
