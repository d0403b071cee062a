// ImageOpen: the image loader wired to the runtime's modules. The file is read through a
// decompression stream (which also passes plain images through), and every hook of the
// loader is served by the module that owns it.
#include "bridge/bridge.h"
#include "bridge/dynamic_callback.h"
#include "bridge/stack_switch.h"
#include "compression/compression.h"
#include "crypto/crypto.h"
#include "debug/debug_module.h"
#include "device/device_module.h"
#include "device/device_state.h"
#include "files/file_module.h"
#include "host/host_memory.h"
#include "image/image_compat.h"
#include "image/image_loader.h"
#include "image/sig_key.h"
#include "memory/memory.h"
#include "os/cache_flush.h"
#include "startup/loader_state.h"

// The Surface module repaints after a pause; weak so that a build without it still loads.
N7Q_APPCALL int n7qSurfaceShow() __attribute__((weak));

namespace {

// The most memory an image's blocks may take when the device does not report its total, and
// the cap on what it reports: an eighth of the 32-bit address space. That is more than any
// device of this class holds, and a block that size still fits into a 32-bit process beside
// its code, its heaps and, in the sanitizer build, the shadow memory.
constexpr uint64_t kImageMemoryShareOfAddressSpace = uint64_t(1) << 29;

struct ImageSource {
  uintptr_t file;
  uint32_t stream;    // 0: the file is plain and is read (and seeked) directly
  uint8_t sized;      // the file's size is known
  uint32_t size;
  uint32_t position;  // in the file
};

// Decoded bytes that are passed over land here.
uint8_t skip_scratch[kImageReadChunk];

void Report(const char* format, const uintptr_t* a) {
  ReportError(format, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
}

void ImageAbiSeen(const ImageAbi& abi, int architecture, int needsFpu) {
  DeviceState* d = DeviceStateGet();
  d->abiMajor = uint8_t(abi.major);  // byte 2 of the word
  d->abiMinor = abi.minor;
  ImageVersionCheck(int(abi.major), abi.minor, abi.revision, architecture, needsFpu);
}

// A refused old-form major can exceed a byte: kept at 255 rather than cut to a major that
// might read as 1.
void OldAbiSeen(const ImageAbi& abi) {
  DeviceState* d = DeviceStateGet();
  d->abiMajor = uint8_t(abi.major > 255 ? 255 : abi.major);
  d->abiMinor = abi.minor;
}

void (*ProgressCallback())(int) { return LoaderStateGet()->loadProgressCallback; }

int YieldOnce() {
  n7qDeviceYield(0);
  if (n7qDeviceQuitRequested()) return 1;
  if (n7qDeviceWasPaused() && n7qSurfaceShow) n7qSurfaceShow();
  return 0;
}

int LoadAborted() { return LoaderStateGet()->loadAborted; }
void SetLoadAborted() { LoaderStateGet()->loadAborted = 1; }
void SetLoadingImage(ImageContext* image) { LoaderStateGet()->loadingImage = image; }
void SetAppImageSize(uint32_t size) { LoaderStateGet()->appImageSize = int32_t(size); }
const ExportTableDesc* ExportTable() { return &LoaderStateGet()->exportTable; }

void* Sha1Start() { return n7qCryptoSha1Start(); }
void Sha1Update(void* context, const void* data, uint32_t length) {
  n7qCryptoSha1Update(static_cast<Sha1Context*>(context), data, length);
}
void Sha1Finish(void* context, uint8_t* digest) { n7qCryptoSha1Finish(static_cast<Sha1Context*>(context), digest); }

int SignatureCheck(const uint8_t* block, uint32_t blockSize, const uint8_t* digest) {
  return CryptoImageSignatureCheck(block, blockSize, digest, SigKeyModulus(), int(SigKeyModulusLength()),
                                   SigKeyExponent(), int(SigKeyExponentLength()));
}

int SignatureRequired() { return SigKeyRequired() ? 1 : 0; }

// The device's total memory, within the share of the address space.
int MemoryFits(uint64_t bytes) {
  uint64_t limit = kImageMemoryShareOfAddressSpace;
  int totalKb = n7qDeviceGetInt(kDevPropTotalMemoryKb);
  if (totalKb > 0 && uint64_t(totalKb) * 1024 < limit) limit = uint64_t(totalKb) * 1024;
  if (bytes <= limit) return 1;
  MemoryOutOfMemoryFlagSet();
  return 0;
}

// What is left of a plain file, or what the stream can make of what is left of it.
uint64_t SourceLimit(void* user) {
  const ImageSource* source = static_cast<const ImageSource*>(user);
  if (!source->sized) return ~uint64_t(0);
  uint32_t left = source->size > source->position ? source->size - source->position : 0;
  return source->stream ? CompressionOutputLimit(source->stream, left) : left;
}

void* OsAlloc(uint32_t size) { return n7qMallocOS(size, 0); }
void* ScratchAlloc(uint32_t size) { return HostMemoryAlloc(size); }
void OsFree(void* block) { HostMemoryFree(block); }
void* HeapAlloc(uint32_t size) { return LoaderHeapAlloc(size); }
void HeapFree(void* block) { LoaderHeapFree(block); }
void* CodeAlloc(uint32_t size) { return MemoryCodeAlloc(size); }
void CodeFree(void* block) { MemoryCodeFree(block); }
int Protect(void* address, uint32_t length, uint32_t protection) { return MemoryProtect(address, length, protection); }
int CacheFlush(void* start, uint32_t length) { return CpuCacheFlush(start, length); }
uintptr_t BridgeFor(int resultClass, int fast, int noLock) {
  return BridgeSelect(StackSwitchEnabled(), resultClass, fast, noLock);
}
void CallbackTableInit(void* table) { DynamicCallbackTableInit(table); }
// The callback table lives in the image's code block: once that is freed, nothing may
// hand out or scan its thunks.
void CallbackTableForget(void* table) {
  if (StackSwitchStateGet()->dynamicCallbackTable == table) DynamicCallbackTableInit(nullptr);
}

const ImageLoaderHooks kRuntimeHooks = {
    .report = Report,
    .debugBreak = DebugBreakIfAttached,
    .deviceArchitecture = ImageDeviceArchitecture,
    .imageAbi = ImageAbiSeen,
    .oldAbi = OldAbiSeen,
    .progressCallback = ProgressCallback,
    .yield = YieldOnce,
    .loadAborted = LoadAborted,
    .setLoadAborted = SetLoadAborted,
    .setLoadingImage = SetLoadingImage,
    .setAppImageSize = SetAppImageSize,
    .exportTable = ExportTable,
    .sha1Start = Sha1Start,
    .sha1Update = Sha1Update,
    .sha1Finish = Sha1Finish,
    .signatureCheck = SignatureCheck,
    .signatureRequired = SignatureRequired,
    .osAlloc = OsAlloc,
    .scratchAlloc = ScratchAlloc,
    .osFree = OsFree,
    .heapAlloc = HeapAlloc,
    .heapFree = HeapFree,
    .codeAlloc = CodeAlloc,
    .codeFree = CodeFree,
    .protect = Protect,
    .cacheFlush = CacheFlush,
    .bridgeFor = BridgeFor,
    .callbackTableInit = CallbackTableInit,
    .callbackTableForget = CallbackTableForget,
    .sourceLimit = SourceLimit,
    .memoryFits = MemoryFits,
};

uint32_t FileReadCounted(ImageSource* source, void* buffer, uint32_t length) {
  int32_t got = n7qFileRead(buffer, 1, int32_t(length), uint32_t(source->file));
  if (got <= 0) return 0;
  source->position += uint32_t(got);
  return uint32_t(got);
}

// The decompression stream's source: the image file.
N7Q_APPCALL int32_t ImageFileRead(CompressionReadRequest* request, void* user) {
  return int32_t(FileReadCounted(static_cast<ImageSource*>(user), request->buffer, request->length));
}

// The loader's read callback: through the stream, or straight from the file without one.
// Bytes passed over (buffer NULL) are a seek in a plain file, and decoded into the scratch
// buffer from a stream.
uint32_t ImageStreamRead(void* buffer, uint32_t length, void* user) {
  ImageSource* source = static_cast<ImageSource*>(user);
  if (!source->stream) {
    if (buffer) return FileReadCounted(source, buffer, length);
    uint32_t left = source->size > source->position ? source->size - source->position : 0;
    uint32_t n = length < left ? length : left;
    if (n7qFileSeek(uint32_t(source->file), int32_t(source->position + n), 0) != 0) return 0;
    source->position += n;
    return n;
  }
  uint32_t done = 0;
  while (done < length) {
    uint8_t* to = buffer ? static_cast<uint8_t*>(buffer) + done : skip_scratch;
    uint32_t n = length - done;
    if (!buffer && n > sizeof skip_scratch) n = sizeof skip_scratch;
    if (n7qCompressionRead(source->stream, to, &n) != 0 || n == 0) break;
    done += n;
  }
  return done;
}

}  // namespace

ImageContext* ImageOpen(const char* hostPath) {
  ImageSource source{};
  source.file = FileOpenEx(hostPath, "rb", 1);
  if (!source.file) {
    ReportError("Can't open n7q file %s", hostPath);
    return nullptr;
  }
  ImageContext* image = nullptr;
  int32_t size = n7qFileGetSize(uint32_t(source.file));
  source.sized = size >= 0;
  source.size = source.sized ? uint32_t(size) : 0;
  source.stream = n7qCompressionOpen(0, ImageFileRead, &source);
  if (!source.stream) {
    ReportError("Error reading n7q file %s", hostPath);
    n7qFileClose(uint32_t(source.file));
    return nullptr;
  }
  // A plain image needs no stream: reading the file itself lets the loader seek over what
  // it passes by.
  if (source.sized && CompressionStreamKind(source.stream) == kCompressionRaw &&
      n7qFileSeek(uint32_t(source.file), 0, 0) == 0) {
    n7qCompressionClose(source.stream);
    source.stream = 0;
    source.position = 0;
  }
  image = ImageLoad(hostPath, ImageStreamRead, &source, 1, &kRuntimeHooks);
  StartupOutOfMemoryReportPending();
  if (source.stream) n7qCompressionClose(source.stream);
  n7qFileClose(uint32_t(source.file));
  return image;
}
