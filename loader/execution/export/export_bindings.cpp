// Which function each runtime slot binds to. A module's own functions are listed in
// kModuleBindings; a slot whose module is not in this build answers with its fallback
// (export_slots.def), which fails the call the way the module would, so an image that
// reaches such a slot gets a failure result instead of a jump to address 0.
#include <stddef.h>

#include "error_state.h"
#include "export/export_table.h"
#include "n7q_abi.h"

// One group per module header.
#include "callback/callback_registry.h"
#define N7Q_BIND_CALLBACK_REGISTRY \
  {N7Q_SLOT_n7qAudioRegister, Word(&n7qAudioRegister)}, \
  {N7Q_SLOT_n7qAudioUnRegister, Word(&n7qAudioUnRegister)}, \
  {N7Q_SLOT_n7qDebugRegister, Word(&n7qDebugRegister)}, \
  {N7Q_SLOT_n7qDebugUnRegister, Word(&n7qDebugUnRegister)}, \
  {N7Q_SLOT_n7qDeviceRegister, Word(&n7qDeviceRegister)}, \
  {N7Q_SLOT_n7qDeviceUnRegister, Word(&n7qDeviceUnRegister)}, \
  {N7Q_SLOT_n7qGLRegister, Word(&n7qGLRegister)}, \
  {N7Q_SLOT_n7qGLUnRegister, Word(&n7qGLUnRegister)}, \
  {N7Q_SLOT_n7qKeyboardRegister, Word(&n7qKeyboardRegister)}, \
  {N7Q_SLOT_n7qKeyboardUnRegister, Word(&n7qKeyboardUnRegister)}, \
  {N7Q_SLOT_n7qSurfaceRegister, Word(&n7qSurfaceRegister)}, \
  {N7Q_SLOT_n7qSurfaceUnRegister, Word(&n7qSurfaceUnRegister)}, \
  {N7Q_SLOT_n7qVideoRegister, Word(&n7qVideoRegister)}, \
  {N7Q_SLOT_n7qVideoUnRegister, Word(&n7qVideoUnRegister)},

#include "crypto/crypto.h"
#define N7Q_BIND_CRYPTO \
  {N7Q_SLOT_n7qCryptoRandom, Word(&n7qCryptoRandom)}, \
  {N7Q_SLOT_n7qCryptoSha1, Word(&n7qCryptoSha1)}, \
  {N7Q_SLOT_n7qCryptoSha1Finish, Word(&n7qCryptoSha1Finish)}, \
  {N7Q_SLOT_n7qCryptoSha1Start, Word(&n7qCryptoSha1Start)}, \
  {N7Q_SLOT_n7qCryptoSha1Update, Word(&n7qCryptoSha1Update)}, \
  {N7Q_SLOT_n7qCryptoSignatureVerify, Word(&n7qCryptoSignatureVerify)},

#include "timer/timer.h"
#define N7Q_BIND_TIMER \
  {N7Q_SLOT_n7qTimerCancel, Word(&n7qTimerCancel)}, \
  {N7Q_SLOT_n7qTimerGetInt, Word(&n7qTimerGetInt)}, \
  {N7Q_SLOT_n7qTimerGetLocaltimeOffset, Word(&n7qTimerGetLocaltimeOffset)}, \
  {N7Q_SLOT_n7qTimerGetMs, Word(&n7qTimerGetMs)}, \
  {N7Q_SLOT_n7qTimerGetRunMs, Word(&n7qTimerGetRunMs)}, \
  {N7Q_SLOT_n7qTimerGetUTC, Word(&n7qTimerGetUTC)}, \
  {N7Q_SLOT_n7qTimerSet, Word(&n7qTimerSet)},

#include "config/config.h"
#define N7Q_BIND_CONFIG \
  {N7Q_SLOT_n7qConfigGetInt, Word(&n7qConfigGetInt)}, \
  {N7Q_SLOT_n7qConfigGetIntHash, Word(&n7qConfigGetIntHash)}, \
  {N7Q_SLOT_n7qConfigGetString, Word(&n7qConfigGetString)}, \
  {N7Q_SLOT_n7qConfigGetStringHash, Word(&n7qConfigGetStringHash)},

#include "debug/debug_module.h"
#define N7Q_BIND_DEBUG_MODULE \
  {N7Q_SLOT_n7qDebugDebuggerAttached, Word(&n7qDebugDebuggerAttached)}, \
  {N7Q_SLOT_n7qDebugGetInt, Word(&n7qDebugGetInt)}, \
  {N7Q_SLOT_n7qDebugOutputString, Word(&n7qDebugOutputString)}, \
  {N7Q_SLOT_n7qDebugSetInt, Word(&n7qDebugSetInt)}, \
  {N7Q_SLOT_n7qDebugShowAssert, Word(&n7qDebugShowAssert)}, \
  {N7Q_SLOT_n7qDebugShowError, Word(&n7qDebugShowError)}, \
  {N7Q_SLOT_n7qDebugTraceIsOn, Word(&n7qDebugTraceIsOn)}, \
  {N7Q_SLOT_n7qDebugTraceLine, Word(&n7qDebugTraceLine)}, \
  {N7Q_SLOT_n7qDebugTraceOff, Word(&n7qDebugTraceOff)}, \
  {N7Q_SLOT_n7qDebugTraceOn, Word(&n7qDebugTraceOn)},

#include "device/device_module.h"
#define N7Q_BIND_DEVICE_MODULE \
  {N7Q_SLOT_n7qDeviceExit, Word(&n7qDeviceExit)}, \
  {N7Q_SLOT_n7qDeviceGetInt, Word(&n7qDeviceGetInt)}, \
  {N7Q_SLOT_n7qDeviceGetString, Word(&n7qDeviceGetString)}, \
  {N7Q_SLOT_n7qDeviceKeepAwake, Word(&n7qDeviceKeepAwake)}, \
  {N7Q_SLOT_n7qDeviceLaunch, Word(&n7qDeviceLaunch)}, \
  {N7Q_SLOT_n7qDeviceQuitRequested, Word(&n7qDeviceQuitRequested)}, \
  {N7Q_SLOT_n7qDeviceRequestQuit, Word(&n7qDeviceRequestQuit)}, \
  {N7Q_SLOT_n7qDeviceSetInt, Word(&n7qDeviceSetInt)}, \
  {N7Q_SLOT_n7qDeviceUnYield, Word(&n7qDeviceUnYield)}, \
  {N7Q_SLOT_n7qDeviceWasPaused, Word(&n7qDeviceWasPaused)}, \
  {N7Q_SLOT_n7qDeviceYield, Word(&n7qDeviceYield)}, \
  {N7Q_SLOT_n7qDeviceYieldUntilEvent, Word(&n7qDeviceYieldUntilEvent)},

#include "memory/memory.h"
#define N7Q_BIND_MEMORY \
  {N7Q_SLOT_n7qFree, Word(&n7qFree)}, \
  {N7Q_SLOT_n7qFreeBase, Word(&n7qFreeBase)}, \
  {N7Q_SLOT_n7qMalloc, Word(&n7qMalloc)}, \
  {N7Q_SLOT_n7qMallocBase, Word(&n7qMallocBase)}, \
  {N7Q_SLOT_n7qMemoryGetInt, Word(&n7qMemoryGetInt)}, \
  {N7Q_SLOT_n7qMemoryGetUserAllocator, Word(&n7qMemoryGetUserAllocator)}, \
  {N7Q_SLOT_n7qMemoryHeapAddress, Word(&n7qMemoryHeapAddress)}, \
  {N7Q_SLOT_n7qMemoryHeapCreate, Word(&n7qMemoryHeapCreate)}, \
  {N7Q_SLOT_n7qMemoryHeapDestroy, Word(&n7qMemoryHeapDestroy)}, \
  {N7Q_SLOT_n7qMemorySetInt, Word(&n7qMemorySetInt)}, \
  {N7Q_SLOT_n7qMemorySetUserAllocator, Word(&n7qMemorySetUserAllocator)}, \
  {N7Q_SLOT_n7qRealloc, Word(&n7qRealloc)}, \
  {N7Q_SLOT_n7qReallocBase, Word(&n7qReallocBase)},

#include "compression/compression.h"
#define N7Q_BIND_COMPRESSION \
  {N7Q_SLOT_n7qCompressionClose, Word(&n7qCompressionClose)}, \
  {N7Q_SLOT_n7qCompressionDecompressBuffer, Word(&n7qCompressionDecompressBuffer)}, \
  {N7Q_SLOT_n7qCompressionOpen, Word(&n7qCompressionOpen)}, \
  {N7Q_SLOT_n7qCompressionRead, Word(&n7qCompressionRead)},

#include "files/file_module.h"
#define N7Q_BIND_FILE_MODULE \
  {N7Q_SLOT_n7qFileCheckExists, Word(&n7qFileCheckExists)}, \
  {N7Q_SLOT_n7qFileClose, Word(&n7qFileClose)}, \
  {N7Q_SLOT_n7qFileDelete, Word(&n7qFileDelete)}, \
  {N7Q_SLOT_n7qFileDeleteDirectory, Word(&n7qFileDeleteDirectory)}, \
  {N7Q_SLOT_n7qFileEOF, Word(&n7qFileEOF)}, \
  {N7Q_SLOT_n7qFileFlush, Word(&n7qFileFlush)}, \
  {N7Q_SLOT_n7qFileGetChar, Word(&n7qFileGetChar)}, \
  {N7Q_SLOT_n7qFileGetDriveFreeSpace, Word(&n7qFileGetDriveFreeSpace)}, \
  {N7Q_SLOT_n7qFileGetInt, Word(&n7qFileGetInt)}, \
  {N7Q_SLOT_n7qFileGetModifiedTime, Word(&n7qFileGetModifiedTime)}, \
  {N7Q_SLOT_n7qFileGetPathInt, Word(&n7qFileGetPathInt)}, \
  {N7Q_SLOT_n7qFileGetPathString, Word(&n7qFileGetPathString)}, \
  {N7Q_SLOT_n7qFileGetSize, Word(&n7qFileGetSize)}, \
  {N7Q_SLOT_n7qFileListClose, Word(&n7qFileListClose)}, \
  {N7Q_SLOT_n7qFileListDirectory, Word(&n7qFileListDirectory)}, \
  {N7Q_SLOT_n7qFileListNext, Word(&n7qFileListNext)}, \
  {N7Q_SLOT_n7qFileMakeDirectory, Word(&n7qFileMakeDirectory)}, \
  {N7Q_SLOT_n7qFileOpen, Word(&n7qFileOpen)}, \
  {N7Q_SLOT_n7qFileOpenFromMemory, Word(&n7qFileOpenFromMemory)}, \
  {N7Q_SLOT_n7qFilePutChar, Word(&n7qFilePutChar)}, \
  {N7Q_SLOT_n7qFileRead, Word(&n7qFileRead)}, \
  {N7Q_SLOT_n7qFileReadString, Word(&n7qFileReadString)}, \
  {N7Q_SLOT_n7qFileRename, Word(&n7qFileRename)}, \
  {N7Q_SLOT_n7qFileSeek, Word(&n7qFileSeek)}, \
  {N7Q_SLOT_n7qFileTell, Word(&n7qFileTell)}, \
  {N7Q_SLOT_n7qFileTruncate, Word(&n7qFileTruncate)}, \
  {N7Q_SLOT_n7qFileUnsupported, Word(&n7qFileUnsupported)}, \
  {N7Q_SLOT_n7qFileWrite, Word(&n7qFileWrite)},

#include "sound/media_modules.h"
#define N7Q_BIND_MEDIA_MODULES \
  {N7Q_SLOT_n7qAudioGetInt, Word(&n7qAudioGetInt)}, \
  {N7Q_SLOT_n7qAudioSetInt, Word(&n7qAudioSetInt)}, \
  {N7Q_SLOT_n7qSoundGetInt, Word(&n7qSoundGetInt)}, \
  {N7Q_SLOT_n7qSoundSetInt, Word(&n7qSoundSetInt)}, \
  {N7Q_SLOT_n7qVideoGetInt, Word(&n7qVideoGetInt)}, \
  {N7Q_SLOT_n7qVideoSetInt, Word(&n7qVideoSetInt)},

#include "surface/surface_module.h"
#define N7Q_BIND_SURFACE_MODULE \
  {N7Q_SLOT_n7qSurfacePtr, Word(&n7qSurfacePtr)},

namespace {

// One failure answer per result convention of export_slots.def.
N7Q_APPCALL void ExportFallbackNone() {}
N7Q_APPCALL int32_t ExportFallbackStatus() { return 1; }
N7Q_APPCALL int32_t ExportFallbackCount() { return -1; }
N7Q_APPCALL uint32_t ExportFallbackHandle() { return 0; }
N7Q_APPCALL int32_t ExportFallbackItems() { return 0; }
N7Q_APPCALL void* ExportFallbackPointer() { return nullptr; }
N7Q_APPCALL int32_t ExportFallbackFlag() { return 0; }
N7Q_APPCALL uint32_t ExportFallbackValue() { return 0; }
N7Q_APPCALL uint32_t ExportFallbackNoChar() { return 0xFFFF; }
N7Q_APPCALL int64_t ExportFallbackCount64() { return -1; }
N7Q_APPCALL int64_t ExportFallbackValue64() { return 0; }
// Error code 5: the module is not started.
N7Q_APPCALL int32_t ExportFallbackError() { return 5; }
N7Q_APPCALL const char* ExportFallbackText() { return ""; }
N7Q_APPCALL int32_t ExportFallbackChoice() { return 0; }
N7Q_APPCALL uint32_t ExportFallbackGl() { return 0; }

template <typename F>
void* Word(F* function) {
  return reinterpret_cast<void*>(function);
}

void* const kFallbacks[kExportSlotCount] = {
#define N7Q_SLOT(name, flags, fallback) Word(&ExportFallback##fallback),
#include "export_slots.def"
#undef N7Q_SLOT
};

struct ExportBinding {
  int slot;
  void* function;
};

#define N7Q_ERROR_BINDING(module, device, getSlot, stringSlot)                            \
  {N7Q_SLOT_n7q##module##GetError, Word(&n7q##module##GetError)},                         \
      {N7Q_SLOT_n7q##module##GetErrorString, Word(&n7q##module##GetErrorString)},
#define N7Q_ERROR_SLOT_CHECK(module, device, getSlot, stringSlot)                          \
  static_assert(N7Q_SLOT_n7q##module##GetError == getSlot &&                              \
                    N7Q_SLOT_n7q##module##GetErrorString == stringSlot,                   \
                "error export rows and the slot table disagree");
N7Q_ERROR_EXPORTS(N7Q_ERROR_SLOT_CHECK)

// Slots served by the modules of this build.
const ExportBinding kModuleBindings[] = {
    N7Q_ERROR_EXPORTS(N7Q_ERROR_BINDING)
    N7Q_BIND_CALLBACK_REGISTRY
    N7Q_BIND_CRYPTO
    N7Q_BIND_TIMER
    N7Q_BIND_CONFIG
    N7Q_BIND_DEBUG_MODULE
    N7Q_BIND_DEVICE_MODULE
    N7Q_BIND_MEMORY
    N7Q_BIND_COMPRESSION
    N7Q_BIND_FILE_MODULE
    N7Q_BIND_MEDIA_MODULES
    N7Q_BIND_SURFACE_MODULE
};
#undef N7Q_ERROR_BINDING
#undef N7Q_ERROR_SLOT_CHECK

}  // namespace

void* ExportSlotFallback(int slot) {
  return slot >= 0 && slot < kExportSlotCount ? kFallbacks[slot] : nullptr;
}

void* ExportSlotFunction(int slot) {
  if (slot < 0 || slot >= kExportSlotCount) return nullptr;
  for (const ExportBinding& b : kModuleBindings)
    if (b.slot == slot) return b.function;
  return kFallbacks[slot];
}
