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

struct ImageSource {
  uintptr_t file;
  uint32_t stream;
};

void Report(const char* format, const uintptr_t* a) {
  ReportError(format, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
}

int DeviceArchitecture() { return n7qDeviceGetInt(kDevPropArchitecture); }

void ImageAbiSeen(const ImageAbi& abi, int architecture, int needsFpu) {
  DeviceState* d = DeviceStateGet();
  d->AbiMajor = abi.major;
  d->AbiMinor = abi.minor;
  ImageVersionCheck(abi.major, abi.minor, abi.revision, architecture, needsFpu);
}

void OldAbiSeen(const ImageAbi& abi) {
  DeviceState* d = DeviceStateGet();
  d->AbiMajor = abi.major;
  d->AbiMinor = abi.minor;
}

void (*ProgressCallback())(int) { return LoaderStateGet()->LoadProgressCallback; }

int YieldOnce() {
  n7qDeviceYield(0);
  if (n7qDeviceQuitRequested()) return 1;
  if (n7qDeviceWasPaused() && n7qSurfaceShow) n7qSurfaceShow();
  return 0;
}

int LoadAborted() { return LoaderStateGet()->LoadAborted; }
void SetLoadAborted() { LoaderStateGet()->LoadAborted = 1; }
void SetLoadingImage(ImageContext* image) { LoaderStateGet()->LoadingImage = image; }
void SetAppImageSize(uint32_t size) { LoaderStateGet()->AppImageSize = int32_t(size); }
const ExportTableDesc* ExportTable() { return &LoaderStateGet()->ExportTable; }

void* Sha1Start() { return n7qCryptoSha1Start(); }
void Sha1Update(void* context, const void* data, uint32_t length) {
  n7qCryptoSha1Update(static_cast<Sha1Context*>(context), data, length);
}
void Sha1Finish(void* context, uint8_t* digest) { n7qCryptoSha1Finish(static_cast<Sha1Context*>(context), digest); }

int SignatureVerify(const uint8_t* signature, uint32_t length, const uint8_t* digest) {
  return n7qCryptoSignatureVerify(signature, int(length), digest, 20, SigKeyModulus(), int(SigKeyModulusLength()),
                                  SigKeyExponent(), int(SigKeyExponentLength()));
}

int SignatureRequired() { return SigKeyRequired() ? 1 : 0; }
void* OsAlloc(uint32_t size) { return n7qMallocOS(size, 0); }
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
    Report,          DebugBreakIfAttached, DeviceArchitecture, ImageAbiSeen,    OldAbiSeen,
    ProgressCallback, YieldOnce,           LoadAborted,        SetLoadAborted,  SetLoadingImage,
    SetAppImageSize, ExportTable,          Sha1Start,          Sha1Update,      Sha1Finish,
    SignatureVerify, SignatureRequired,    OsAlloc,            OsFree,          HeapAlloc,
    HeapFree,        CodeAlloc,            CodeFree,           Protect,         CacheFlush,
    BridgeFor,       CallbackTableInit,    CallbackTableForget,
};

// The decompression stream's source: the image file.
N7Q_APPCALL int32_t ImageFileRead(CompressionReadRequest* request, void* user) {
  const ImageSource* source = static_cast<const ImageSource*>(user);
  int32_t got = n7qFileRead(request->buffer, 1, int32_t(request->length), uint32_t(source->file));
  return got < 0 ? 0 : got;
}

// The loader's read callback: through the stream, or straight from the file without one.
uint32_t ImageStreamRead(void* buffer, uint32_t length, void* user) {
  const ImageSource* source = static_cast<const ImageSource*>(user);
  if (!source->stream) {
    int32_t got = n7qFileRead(buffer, 1, int32_t(length), uint32_t(source->file));
    return got < 0 ? 0 : uint32_t(got);
  }
  uint32_t done = 0;
  while (done < length) {
    uint32_t n = length - done;
    if (n7qCompressionRead(source->stream, static_cast<uint8_t*>(buffer) + done, &n) != 0 || n == 0) break;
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
  source.stream = n7qCompressionOpen(0, ImageFileRead, &source);
  if (!source.stream) {
    ReportError("Error reading n7q file %s", hostPath);
    n7qFileClose(uint32_t(source.file));
    return nullptr;
  }
  image = ImageLoad(hostPath, ImageStreamRead, &source, 1, &kRuntimeHooks);
  if (MemoryOutOfMemoryFlag()) {
    StartupOutOfMemoryMessage();
    MemoryOutOfMemoryFlagClear();
  }
  n7qCompressionClose(source.stream);
  n7qFileClose(uint32_t(source.file));
  return image;
}
