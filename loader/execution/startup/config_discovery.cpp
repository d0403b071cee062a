// Configuration discovery and executable search.
#include "startup/config_discovery.h"

#include "clib/format.h"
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
  kListNameSize = 128,
  kDecodeStep = 4096,     // plain bytes decoded at a time while passing over the gap
  kTextFirstBlock = 4096, // the text buffer starts here and doubles as bytes arrive
};

const char kNoExecutable[] =
    "No executable to load. Place an executable (.n7q) file in your data directory or use the "
    "WQT file setting [N7Q] GameExecutable=x";

DiscoveryReporter reporter;
DiscoveryAllocWatcher alloc_watcher;

void Message(const char* text) {
  if (reporter) {
    reporter(text);
    return;
  }
  ReportError("%s", text);
}

enum : int { kPropOs = 0, kPropClass = 1, kPropId = 2 };

// The launch texts of the image about to run (top of the run stack), NULL when none.
const char* LaunchText(int append) {
  LoaderState* ls = LoaderStateGet();
  if (!ls || ls->runStackDepth <= 0) return nullptr;
  return append ? ls->runStack[0].appendText : ls->runStack[0].prependText;
}

void LoadText(const char* text, const char* label) {
  if (!text) return;
  uint32_t h = n7qFileOpenFromMemory(text, static_cast<int32_t>(StrLen(text)));
  if (h) ConfigLoadStream(h, label);
}

int Exists(const char* name) { return n7qFileCheckExists(name); }

// A text over the cap is not read: 1 after saying so, naming the file, its size and the cap.
int TextTooLarge(const char* fileName, const char* what, uint32_t size) {
  if (size <= kConfigTextMax) return 0;
  char text[400];
  StrNPrintf(text, sizeof text, "%s: %s of %u bytes is larger than the %u bytes allowed; it is not read",
             fileName, what, size, kConfigTextMax);
  Message(text);
  return 1;
}

// A .wqt file: parsed and closed, or refused (1) when it holds more than the cap.
int LoadFile(uint32_t file, const char* name) {
  int32_t size = n7qFileGetSize(file);
  if (size > 0 && TextTooLarge(name, "configuration file", static_cast<uint32_t>(size))) {
    n7qFileClose(file);
    return 1;
  }
  ConfigLoadStream(file, name);
  return 0;
}

// A size taken from an image header that cannot be allocated fails that image alone; it
// does not leave the out-of-memory flag behind for the rest of the start.
void* AllocQuiet(void* block, uint32_t size) {
  if (alloc_watcher) alloc_watcher(size);
  uint8_t flagged = MemoryOutOfMemoryFlag();
  void* p = block ? n7qReallocOS(block, size, 0) : n7qMallocOS(size, 0);
  if (!p && !flagged) MemoryOutOfMemoryFlagClear();
  return p;
}

// Exactly length plain bytes from the stream; 0 when it ends or fails first.
int ReadExact(uint32_t stream, uint8_t* to, uint32_t length) {
  while (length) {
    uint32_t n = length;
    if (CompressionReadInternal(stream, to, &n) != 0 || n == 0) return 0;
    to += n;
    length -= n;
  }
  return 1;
}

// Decodes the stored bytes (kind 0 detects raw, zlib, gzip and LZMA-alone alike) and keeps
// the configLength bytes at configOffset of the plain form. Nothing is decoded when the stored
// bytes cannot stand for that many; the bytes before the text are decoded in steps and
// dropped, and the text's buffer grows with what actually arrives. NULL when the plain form
// ends before the text does.
uint8_t* DecodeText(const uint8_t* stored, uint32_t storedLength, uint32_t configOffset, uint32_t configLength) {
  CompressionMemoryCursor cursor = {storedLength, stored};
  uint32_t stream = CompressionOpenInternal(0, CompressionMemoryRead, &cursor);
  if (!stream) return nullptr;
  uint8_t* text = nullptr;
  bool ok = uint64_t(configOffset) + configLength <= CompressionOutputLimit(stream, cursor.remaining);
  uint8_t step[kDecodeStep];
  for (uint32_t skip = configOffset; ok && skip;) {
    uint32_t n = skip < kDecodeStep ? skip : uint32_t(kDecodeStep);
    ok = ReadExact(stream, step, n) != 0;
    skip -= n;
  }
  uint32_t have = 0, capacity = 0;
  while (ok && have < configLength) {
    if (have == capacity) {
      uint64_t grown = capacity ? uint64_t(capacity) * 2 : uint64_t(kTextFirstBlock);
      capacity = grown < configLength ? uint32_t(grown) : configLength;
      void* moved = AllocQuiet(text, capacity);
      if (!moved) break;
      text = static_cast<uint8_t*>(moved);
    }
    ok = ReadExact(stream, text + have, capacity - have) != 0;
    have = capacity;
  }
  CompressionCloseInternal(stream);
  if (ok && have == configLength) return text;
  if (text) HostMemoryFree(text);
  return nullptr;
}

// The embedded configuration of one image; every failure is quiet and leaves the store alone,
// but a text over the cap is reported.
int LoadEmbedded(uint32_t file, const char* fileName) {
  uint8_t* stored = static_cast<uint8_t*>(AllocQuiet(nullptr, kStoredHeadBytes));
  if (!stored) return 1;
  int rc = 1;
  uint8_t* text = nullptr;
  do {
    if (n7qFileRead(stored, kStoredHeadBytes, 1, file) != 1) break;
    int32_t fileSize = n7qFileGetSize(file);
    if (fileSize < static_cast<int32_t>(kStoredHeadBytes)) break;
    uint8_t raw[kImageHeaderSize];
    uint32_t outLength = kImageHeaderSize;
    void* target = raw;
    if (CompressionDecompressBufferInternal(stored, kStoredHeadBytes, &target, &outLength, 0) != 0) break;
    if (outLength < kImageHeaderSize) break;
    ImageHeader header;
    ImageHeaderDecode(raw, &header);
    if (header.magic != kImageMagic || header.configLength == 0) break;
    if (TextTooLarge(fileName, "embedded configuration text", header.configLength)) break;
    // Only the bytes the file holds are read; the text must come out of them.
    uint32_t tail = static_cast<uint32_t>(fileSize) - kStoredHeadBytes;
    if (tail > header.configLength) tail = header.configLength;
    if (tail == 0) break;
    uint8_t* grown = static_cast<uint8_t*>(AllocQuiet(stored, kStoredHeadBytes + tail));
    if (!grown) break;
    stored = grown;
    int32_t got = n7qFileRead(stored + kStoredHeadBytes, 1, static_cast<int32_t>(tail), file);
    if (got <= 0) break;
    text = DecodeText(stored, kStoredHeadBytes + static_cast<uint32_t>(got), header.configOffset,
                      header.configLength);
    if (!text) break;
    uint32_t h = n7qFileOpenFromMemory(text, static_cast<int32_t>(header.configLength));
    if (!h) break;
    ConfigLoadStream(h, "embedded wqt file");
    rc = 0;
  } while (false);
  if (text) HostMemoryFree(text);
  HostMemoryFree(stored);
  return rc;
}

}  // namespace

void ConfigDiscoverySetReporter(DiscoveryReporter r) { reporter = r; }
void ConfigDiscoverySetAllocWatcher(DiscoveryAllocWatcher watcher) { alloc_watcher = watcher; }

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
  int rc = LoadEmbedded(file, fileName);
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
      if (LoadFile(h, "n7q.wqt")) result = 1;
    } else {
      Message("could not find n7q.wqt, either embedded or as an external file");
      result = 1;
    }
    h = n7qFileOpen("app.wqt", "rb");
    if (h) {
      if (Exists("game.wqt")) Message("app.wqt and game.wqt both found on device.");
      if (LoadFile(h, "app.wqt")) result = 1;
    } else if ((h = n7qFileOpen("game.wqt", "rb")) != 0) {
      if (LoadFile(h, "game.wqt")) result = 1;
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
