// Which function each slot binds to: the module column of export_slots.def names the module
// that serves it; a slot whose module is not in this build (column 0) answers with its
// fallback, which fails the call the way the module would, so an image that reaches such a
// slot gets a failure result instead of a jump to address 0.
#include <stddef.h>

#include "error_state.h"
#include "export/export_table.h"
#include "n7q_abi.h"

// N7Q_BIND_<module>: how a slot of that module column binds, beside the header that
// declares the module's functions. A module named in export_slots.def but missing here does
// not compile.
#define N7Q_BIND_0(name, fallback) Word(&ExportFallback##fallback)

#include "callback/callback_registry.h"
#define N7Q_BIND_Callbacks(name, fallback) Word(&name)
#include "crypto/crypto.h"
#define N7Q_BIND_Crypto(name, fallback) Word(&name)
#include "timer/timer.h"
#define N7Q_BIND_Timer(name, fallback) Word(&name)
#include "config/config.h"
#define N7Q_BIND_Config(name, fallback) Word(&name)
#include "debug/debug_module.h"
#include "debug_screen/debug_text.h"
#define N7Q_BIND_Debug(name, fallback) Word(&name)
#include "device/device_module.h"
#define N7Q_BIND_Device(name, fallback) Word(&name)
#include "memory/memory.h"
#define N7Q_BIND_Memory(name, fallback) Word(&name)
#include "compression/compression.h"
#define N7Q_BIND_Compression(name, fallback) Word(&name)
#include "files/file_module.h"
#include "files/user_fs.h"
#define N7Q_BIND_File(name, fallback) Word(&name)
#include "files/secure_storage.h"
#define N7Q_BIND_SecureStorage(name, fallback) Word(&name)
#include "sound/media_modules.h"
#include "sound/sound_module.h"
#define N7Q_BIND_Sound(name, fallback) Word(&name)
#define N7Q_BIND_Audio(name, fallback) Word(&name)
#define N7Q_BIND_Video(name, fallback) Word(&name)
#include "surface/surface_module.h"
#define N7Q_BIND_Surface(name, fallback) Word(&name)
#include "input/keyboard_module.h"
#define N7Q_BIND_Keyboard(name, fallback) Word(&name)
#include "input/pointer_module.h"
#define N7Q_BIND_Pointer(name, fallback) Word(&name)
#include "input/input_modules.h"
#define N7Q_BIND_Accelerometer(name, fallback) Word(&name)
#define N7Q_BIND_Vibra(name, fallback) Word(&name)
#include "sockets/socket_module.h"
#define N7Q_BIND_Socket(name, fallback) Word(&name)
#include "ext/extension_registry.h"
#define N7Q_BIND_Ext(name, fallback) Word(&name)
#include "gl/gl_module.h"
#define N7Q_BIND_GL(name, fallback) Word(&name)
#define N7Q_BIND_GLBridge(name, fallback) Word(kGLSlotEntry_##name)
// error_state.h: every module's GetError and GetErrorString.
#define N7Q_BIND_Error(name, fallback) Word(&name)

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
#define N7Q_SLOT(name, flags, fallback, module) Word(&ExportFallback##fallback),
#include "export_slots.def"
#undef N7Q_SLOT
};

#define N7Q_ERROR_SLOT_CHECK(module, device, getSlot, stringSlot)                                    \
  static_assert(N7Q_SLOT_n7q##module##GetError == getSlot,                                          \
                "N7Q_ERROR_EXPORTS (error_state.h) puts n7q" #module "GetError in slot " #getSlot      \
                ", which export_slots.def gives to another export");                                \
  static_assert(N7Q_SLOT_n7q##module##GetErrorString == stringSlot,                                 \
                "N7Q_ERROR_EXPORTS (error_state.h) puts n7q" #module "GetErrorString in slot "         \
                #stringSlot ", which export_slots.def gives to another export");                    \
  static_assert(device == kErr##module, "N7Q_ERROR_EXPORTS (error_state.h) gives " #module          \
                " the error block " #device ", which the module list's kErr" #module " does not");
N7Q_ERROR_EXPORTS(N7Q_ERROR_SLOT_CHECK)
#undef N7Q_ERROR_SLOT_CHECK

// What each slot enters: its module's function, or its fallback.
void* const kFunctions[kExportSlotCount] = {
#define N7Q_SLOT(name, flags, fallback, module) N7Q_BIND_##module(name, fallback),
#include "export_slots.def"
#undef N7Q_SLOT
};

}  // namespace

void* ExportSlotFallback(int slot) {
  return slot >= 0 && slot < kExportSlotCount ? kFallbacks[slot] : nullptr;
}

void* ExportSlotFunction(int slot) {
  return slot >= 0 && slot < kExportSlotCount ? kFunctions[slot] : nullptr;
}
