// Configuration discovery and executable search.
#include "startup/config_discovery.h"

#include "clib/strings.h"
#include "compression/compression.h"
#include "config/config.h"
#include "config/wqt_parser.h"
#include "debug/debug_module.h"
#include "device/device_module.h"
#include "error_state.h"
#include "files/file_module.h"
#include "host/host_memory.h"
#include "image/image_format.h"
#include "memory/memory.h"
#include "path/path.h"
#include "startup/loader_state.h"

namespace {

enum : uint32_t {
  kStoredHeadBytes = 512,
  kHeaderBytes = kImageHeaderSize,
  kConfigOffsetField = 44,
  kConfigLengthField = 48,
  kListNameSize = 128,
};

const char kNoExecutable[] =
    "No executable to load. Place an executable (.n7q) file in your data directory or use the "
    "WQT file setting [N7Q] GameExecutable=x";

DiscoveryReporter reporter;

void Message(const char* text) {
  if (reporter) {
    reporter(text);
    return;
  }
  ReportError("%s", text);
}

enum : int { kPropOs = 0, kPropClass = 1, kPropId = 2 };

// Kind 0 detects raw, zlib, gzip and LZMA-alone images alike.
uint32_t Decompress(const void* in, uint32_t inLength, void* out, uint32_t* outLength) {
  void* target = out;
  return CompressionDecompressBufferInternal(in, inLength, &target, outLength, 0);
}

uint32_t ReadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The launch texts of the image about to run (top of the run stack), NULL when none.
const char* LaunchText(int append) {
  LoaderState* ls = LoaderStateGet();
  if (!ls || ls->RunStackDepth <= 0) return nullptr;
  return append ? ls->RunStack[0].appendText : ls->RunStack[0].prependText;
}

void LoadText(const char* text, const char* label) {
  if (!text) return;
  uint32_t h = n7qFileOpenFromMemory(text, static_cast<int32_t>(StrLen(text)));
  if (h) ConfigLoadStream(h, label);
}

int Exists(const char* name) { return n7qFileCheckExists(name); }

// A size taken from an image header that cannot be allocated fails that image alone; it
// does not leave the out-of-memory flag behind for the rest of the start.
void* AllocQuiet(uint32_t size) {
  uint8_t flagged = MemoryOutOfMemoryFlag();
  void* p = n7qMallocOS(size, 0);
  if (!p && !flagged) MemoryOutOfMemoryFlagClear();
  return p;
}

// The embedded configuration of one image; every failure is quiet and leaves the store alone.
int LoadEmbedded(uint32_t file) {
  uint8_t* stored = static_cast<uint8_t*>(AllocQuiet(kStoredHeadBytes));
  if (!stored) return 1;
  int rc = 1;
  uint8_t* plain = nullptr;
  do {
    if (n7qFileRead(stored, kStoredHeadBytes, 1, file) != 1) break;
    int32_t fileSize = n7qFileGetSize(file);
    if (fileSize < static_cast<int32_t>(kStoredHeadBytes)) break;
    uint8_t header[kHeaderBytes];
    uint32_t outLength = kHeaderBytes;
    if (Decompress(stored, kStoredHeadBytes, header, &outLength) != 0) break;
    if (outLength < kHeaderBytes || ReadLe32(header) != kImageMagic) break;
    uint32_t configOffset = ReadLe32(header + kConfigOffsetField);
    uint32_t configLength = ReadLe32(header + kConfigLengthField);
    if (configLength == 0) break;
    // The sizes come from the file: their sums must not wrap, the bytes read are only those
    // the file holds, and a plain image must hold its whole configuration.
    uint64_t plainTotal = static_cast<uint64_t>(configOffset) + configLength;
    if (plainTotal > 0x7fffffffu) break;
    int rawImage = ReadLe32(stored) == kImageMagic;
    if (rawImage && plainTotal > static_cast<uint64_t>(fileSize)) break;
    uint32_t tail = static_cast<uint32_t>(fileSize) - kStoredHeadBytes;
    if (tail > configLength) tail = configLength;
    if (tail == 0) break;
    uint8_t* grown = static_cast<uint8_t*>(AllocQuiet(kStoredHeadBytes + tail));
    if (!grown) break;
    MemCopy(grown, stored, kStoredHeadBytes);
    HostMemoryFree(stored);
    stored = grown;
    int32_t got = n7qFileRead(stored + kStoredHeadBytes, 1, static_cast<int32_t>(tail), file);
    if (got <= 0) break;
    plain = static_cast<uint8_t*>(AllocQuiet(static_cast<uint32_t>(plainTotal)));
    if (!plain) break;
    MemZero(plain, static_cast<uint32_t>(plainTotal));
    uint32_t plainLength = static_cast<uint32_t>(plainTotal);
    if (Decompress(stored, kStoredHeadBytes + static_cast<uint32_t>(got), plain, &plainLength) != 0)
      break;
    uint32_t text = n7qFileOpenFromMemory(plain + configOffset, static_cast<int32_t>(configLength));
    if (!text) break;
    ConfigLoadStream(text, "embedded wqt file");
    rc = 0;
  } while (false);
  if (plain) HostMemoryFree(plain);
  HostMemoryFree(stored);
  return rc;
}

}  // namespace

void ConfigDiscoverySetReporter(DiscoveryReporter r) { reporter = r; }

void ConfigLoadStream(uint32_t stream, const char* label) {
  char osName[32], className[32];
  const char* os = n7qDeviceGetString(kPropOs);
  const char* cls = n7qDeviceGetString(kPropClass);
  StrLCopy(osName, os ? os : "", sizeof osName);
  StrLCopy(className, cls ? cls : "", sizeof className);
  int32_t deviceId = n7qDeviceGetInt(kPropId);
  WqtLoad(stream, osName, className, deviceId, label);
  if (stream) n7qFileClose(stream);
}

int ConfigLoadEmbedded(const char* fileName) {
  InternalCallScope internal;
  uint32_t file = n7qFileOpen(fileName, "rb");
  if (!file) return 1;
  int rc = LoadEmbedded(file);
  n7qFileClose(file);
  return rc;
}

int ConfigScanEmbedded() {
  InternalCallScope internal;
  FileList* list = n7qFileListDirectory(".");
  if (!list) return 1;
  int found = 0;
  char name[kListNameSize];
  while (n7qFileListNext(list, name, sizeof name) == 0) {
    for (char* p = name; *p; ++p) *p = static_cast<char>(CharToLower(*p));
    if (!StrFind(name, ".n7q") || ConfigLoadEmbedded(name) != 0) continue;
    if (!found) {
      found = 1;
      continue;
    }
    Message("Multiple config settings found - embedded in multiple n7q files\n"
            "Remove config settings from one or more n7q files");
    n7qFileListClose(list);
    return 2;
  }
  n7qFileListClose(list);
  if (!found) return 1;
  if (!Exists("app.wqt") && !Exists("game.wqt") && !Exists("n7q.wqt")) return 0;
  Message("Multiple config settings found - embedded in n7q file and in WQT file(s)\n"
          "Delete WQT files or remove config settings from n7q file");
  return 2;
}

int ConfigLoadAll() {
  if (MemoryOutOfMemoryFlag()) return 2;
  InternalCallScope internal;
  LoadText(LaunchText(0), "prepend");
  int r = ConfigScanEmbedded();
  if (r == 2) return 2;
  int result = 0;
  if (r == 1) {
    uint32_t h = n7qFileOpen("n7q.wqt", "rb");
    if (h) {
      ConfigLoadStream(h, "n7q.wqt");
    } else {
      Message("could not find n7q.wqt, either embedded or as an external file");
      result = 1;
    }
    h = n7qFileOpen("app.wqt", "rb");
    if (h) {
      if (Exists("game.wqt")) Message("app.wqt and game.wqt both found on device.");
      ConfigLoadStream(h, "app.wqt");
    } else if ((h = n7qFileOpen("game.wqt", "rb")) != 0) {
      ConfigLoadStream(h, "game.wqt");
    } else {
      result = 1;
    }
  }
  LoadText(LaunchText(1), "append");
  return result;
}

int ExecutableFind(char* out, uint32_t outSize) {
  InternalCallScope internal;
  char value[256];
  if (ConfigGetString("gameExecutable", value) == 0) {
    StrLCopy(out, value, outSize);
    char ext[256];
    PathExtension(value, ext);
    if (!ext[0]) StrLCat(out, ".n7q", outSize);
    if (n7qFileCheckExists(out)) return 0;
    char text[600];
    StrLCopy(text, "The executable specified in the WQT (", sizeof text);
    StrLCat(text, out, sizeof text);
    StrLCat(text, ") could not be found.  Searching data folder for executable.", sizeof text);
    Message(text);
  }
  FileList* list = n7qFileListDirectory(".");
  if (!list) {
    Message(kNoExecutable);
    return 1;
  }
  int found = 0;
  char name[kListNameSize];
  while (n7qFileListNext(list, name, sizeof name) == 0) {
    uint32_t n = StrLen(name);
    if (n <= 4 || StrCompare(name + n - 4, ".n7q") != 0) continue;
    if (!found) {
      StrLCopy(out, name, outSize);
      found = 1;
      continue;
    }
    Message("Multiple executable files found.\n"
            "Please use WQT file setting [N7Q] GameExecutable=x in app.wqt to specify which to load");
    n7qFileListClose(list);
    return 0;
  }
  n7qFileListClose(list);
  if (found) return 0;
  Message(kNoExecutable);
  return 1;
}

int ExecutableFindEntry(char* out, uint32_t outSize) { return ExecutableFind(out, outSize); }
