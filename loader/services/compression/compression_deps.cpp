#include "compression/compression_deps.h"

#include "device/device_state.h"

// The callback registry provides CallbackInvoke, the one way in which loader code enters
// application code (lock released, through the call gate). Referenced weakly so that a
// build without the registry calls the source directly.
int CallbackInvoke(void* function, uint32_t a1, uint32_t a2, uint32_t a3, uint32_t a4) __attribute__((weak));

int CompressionAppRunning() { return DeviceStateGet()->AppRunningFlag != 0; }

int CompressionInternalCallDepth() {
  ThreadRuntimeState* t = ThreadRuntimeStateGet();
  return t ? t->InternalCallDepth : 0;
}

int32_t CompressionCallSource(CompressionReadCallback callback, CompressionReadRequest* request, void* userData) {
  if (!CallbackInvoke) return callback(request, userData);
  return CallbackInvoke(reinterpret_cast<void*>(callback), uint32_t(reinterpret_cast<uintptr_t>(request)),
                        uint32_t(reinterpret_cast<uintptr_t>(userData)), 0, 0);
}
