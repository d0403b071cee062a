#include "compression/compression_deps.h"

#include "device/device_state.h"

// The callback registry gives CallbackInvoke, the one way in which loader code enters
// application code (lock released, through the call gate); without it the source is called
// as it is.
#if __has_include("callback/callback_registry.h")
#define N7Q_COMPRESSION_HAS_CALLBACKS 1
#include "callback/callback_registry.h"
#else
#define N7Q_COMPRESSION_HAS_CALLBACKS 0
#endif

int CompressionAppRunning() { return DeviceStateGet()->appRunningFlag != 0; }

int CompressionInternalCallDepth() {
  ThreadRuntimeState* t = ThreadRuntimeStateGet();
  return t ? t->internalCallDepth : 0;
}

int32_t CompressionCallSource(CompressionReadCallback callback, CompressionReadRequest* request, void* userData) {
#if N7Q_COMPRESSION_HAS_CALLBACKS
  return int32_t(CallbackInvoke(reinterpret_cast<AppFunction>(reinterpret_cast<void (*)()>(callback)),
                                reinterpret_cast<uintptr_t>(request),
                                reinterpret_cast<uintptr_t>(userData), 0, 0));
#else
  return callback(request, userData);
#endif
}
