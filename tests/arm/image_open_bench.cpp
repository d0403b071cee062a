// The load of an 8 MB image through ImageOpen as the program ships it (the File, Memory and
// Crypto modules, the real host), against reading the same file in the loader's 32 KB pieces
// into a fresh block, plus the SHA-1 of the same bytes when the program checks signatures.
// The two run in turn, round after round; each round gives one ratio (load over anchor).
// Whether a signature is checked is this copy's key block's answer: tools/bench-image-open.sh
// makes the images and the two copies (keyed, and patched for unsigned images) and runs both.
//
//   image_open_bench --write DIR       writes DIR/plain.n7q and DIR/signed.body (unsigned)
//   image_open_bench IMAGE [rounds]    times the load of IMAGE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "../bench/bench_cpu_clock.h"
#include "bench_ratio_rounds.h"
#include "crypto/sha1.h"
#include "debug/debug_module.h"
#include "export/export_table.h"
#include "image/image_loader.h"
#include "image/sig_key.h"
#include "image_fixture.h"
#include "memory/memory.h"
#include "module_table.h"
#include "startup/loader_state.h"
#include "startup/module_rows.h"

namespace {

constexpr uint32_t kCodeBytes = 8u << 20;
constexpr uint32_t kSignatureBytes = 140;
constexpr int kRounds = 9;

std::string messages;
int Capture(const char* text, int) {
  messages += text;
  messages += "|";
  return kErrorContinue;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

// The signed form is written without its signature block, which the script appends.
int Write(const std::string& dir) {
  n7qtest::ImageBuilder b;
  b.architecture = 0;
  b.memorySize = kCodeBytes;
  b.code.resize(kCodeBytes);
  for (uint32_t i = 0; i < kCodeBytes; ++i) b.code[i] = uint8_t(i * 2654435761u >> 24);
  std::vector<uint8_t> plain = b.Build();
  b.signatureSize = kSignatureBytes;
  std::vector<uint8_t> body = b.Build();
  body.resize(body.size() - kSignatureBytes);
  return WriteFile(dir + "/plain.n7q", plain) && WriteFile(dir + "/signed.body", body) ? 0 : 1;
}

double Load(const char* path) {
  double start = CpuSeconds();
  ImageContext* image = ImageOpen(path);
  double seconds = CpuSeconds() - start;
  if (!image) {
    fprintf(stderr, "the load failed: %s\n", messages.c_str());
    exit(1);
  }
  ImageDestroy(image);
  return seconds;
}

// The file read as the loader reads it, into a block as fresh as its code block.
double ReadAndHash(const char* path, bool hash) {
  static uint8_t digest[20];
  double start = CpuSeconds();
  FILE* f = fopen(path, "rb");
  if (!f) exit(2);
  fseek(f, 0, SEEK_END);
  long size = ftell(f);
  fseek(f, 0, SEEK_SET);
  uint8_t* block = static_cast<uint8_t*>(malloc(size_t(size)));
  Sha1Context c;
  Sha1Reset(&c);
  for (long at = 0; at < size;) {
    size_t n = size - at < kImageReadChunk ? size_t(size - at) : size_t(kImageReadChunk);
    if (fread(block + at, 1, n, f) != n) exit(2);
    if (hash) Sha1Feed(&c, block + at, uint32_t(n));
    at += long(n);
  }
  Sha1Final(&c, digest);
  fclose(f);
  free(block);
  return CpuSeconds() - start;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && strcmp(argv[1], "--write") == 0) return Write(argv[2]);
  if (argc < 2) {
    fprintf(stderr, "usage: image_open_bench --write DIR | IMAGE [rounds]\n");
    return 2;
  }
  int rounds = argc > 2 ? atoi(argv[2]) : kRounds;
  if (rounds < 1) rounds = kRounds;
  ModuleRowsRegister();
  if (LoaderHeapInit() || ModuleStart(kPhase1Modules | kModMemory | kModCrypto | kModDeviceCore)) return 3;
  LoaderState* ls = LoaderStateGet();
  if (ExportTableBuild(&ls->exportTable)) return 3;
  DebugSetMessageHook(Capture);
  bool signatures = SigKeyRequired();
  const char* path = argv[1];
  Load(path);  // warm: the file in the page cache, the allocators' first pages
  ReadAndHash(path, signatures);
  n7q_test::RatioRounds ratio;
  double best_load = 1e9, best_anchor = 1e9;
  for (int r = 0; r < rounds; ++r) {
    double load = 0, anchor = 0;
    ratio.AddInTurn(r, [&] { return load = Load(path); }, [&] { return anchor = ReadAndHash(path, signatures); });
    if (load > 0 && load < best_load) best_load = load;
    if (anchor > 0 && anchor < best_anchor) best_anchor = anchor;
  }
  printf("%s, signature %s\n", path, signatures ? "checked" : "not checked");
  printf("  anchor (read%s)  %7.2f ms\n", signatures ? " + SHA-1" : "", best_anchor * 1e3);
  printf("  ImageOpen          %7.2f ms\n", best_load * 1e3);
  printf("  ratio load/anchor  ");
  ratio.Print(stdout);
  printf("\n");
  DebugSetMessageHook(nullptr);
  ExportTableFree(&ls->exportTable);
  ModuleStop(kAllModules);
  LoaderHeapTerminate();
  return 0;
}
