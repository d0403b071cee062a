// Image files with arbitrary headers: reading their embedded configuration either parses
// text or fails that file cleanly, whatever the sizes claim (sums that wrap, lengths past the
// end of the file, offsets into compressed data), and never asks for a block much larger
// than the file (the claims cost nothing until bytes arrive).
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "compression/compression.h"
#include "config/config.h"
#include "files/file_module.h"
#include "host/host_file.h"
#include "memory/memory.h"
#include "startup/config_discovery.h"
#include "../support/thread_state_fixture.h"

// Header sizes may ask for more memory than exists; such an allocation must simply fail.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

uint32_t largestBlock;
void WatchBlock(uint32_t size) {
  if (size > largestBlock) largestBlock = size;
}

std::string& Folder();

// What the first input set up lives as long as the program; at exit the modules stop, the
// thread record is freed (a leak check then finds nothing) and the scratch folder goes.
void TearDown() {
  FileStop();
  CompressionStop();
  ConfigTerminate();
  n7q_test::DetachTestThread();
  std::string folder = Folder();
  unlink((folder + "/image.n7q").c_str());
  rmdir(folder.c_str());
}

std::string& Folder() {
  static std::string folder;
  if (folder.empty()) {
    char tmpl[] = "/tmp/n7q_embedded_fuzz_XXXXXX";
    if (!mkdtemp(tmpl)) abort();
    folder = tmpl;
    n7q_test::AttachTestThread(false);
    if (ConfigInit() != 0 || CompressionInit() != 0 || FileInit() != 0) abort();
    atexit(TearDown);
    FileDriveSetRoot(kDriveRam, folder.c_str());
    ConfigDiscoverySetAllocWatcher(WatchBlock);
  }
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = Folder() + "/image.n7q";
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) abort();
  if (size) fwrite(data, 1, size, f);
  fclose(f);
  largestBlock = 0;
  ConfigLoadEmbedded("image.n7q");
  if (MemoryOutOfMemoryFlag()) abort();
  // The text grows by doubling from 4 kB with what is decoded, and no format decodes to more
  // than its largest expansion of the stored bytes: twice that is the most a block can take.
  if (largestBlock > 4096 + 2 * uint64_t(kLzmaMaxExpansion) * size) abort();
  return 0;
}
