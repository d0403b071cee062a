// The facts that set one host apart from another, answered once by each host. Where the hosts'
// forms of a shared behaviour differ, the shared code asks one of these facts, never which
// program it runs in.
#pragma once

#include <stdint.h>

struct HostReserveOps;
struct HostSoundRecordOps;
struct HostThreadOps;
struct SurfaceDesc;

// RSASSA-PKCS1-v1_5 with SHA-1 on the platform's own crypto: big-endian signature, modulus and
// exponent, the 20-byte hash. 0 valid, 1 not (also for anything the platform cannot check).
typedef int (*HostRsaVerifyFn)(const uint8_t* signature, int signatureLength, const uint8_t* hash,
                               int hashLength, const uint8_t* modulus, int modulusLength,
                               const uint8_t* exponent, int exponentLength);

// Facts are plain members. Optional capabilities are nullable members: a host fills those it
// offers; NULL means "not offered", and the shared code then does without.
struct HostTraits {
  const HostThreadOps* threads;  // OS threads, thread-local keys, mutexes and semaphores
                                 // (host/host_thread.h); NULL: none
  uint8_t guardedMemory;      // 1: page protection, so blocks can have inaccessible guard pages
  uint32_t loaderHeapBytes;   // the loader heap's first region
  const HostSoundRecordOps* soundRecord;  // sound capture (host/host_record.h), which the
                                          // n7qSoundRecord extension needs; NULL: none
  int32_t libraryClosed;      // what an application's library free answers for a closed
                              // library (the other of 0 and 1 when it was not closed)
  const char* zlibVersion;    // the compression library version the inflate streams ask for
  uint8_t directEntry;        // 1: with StackSwitch 0 the application's entry runs on the
                              // loader's own stack (no fibre), and an early end jumps back
  // The display's own rotating copy, which takes the place of the pair converters: the full
  // blit offers it its work first; 0 done, 1 not handled (the general blitter then runs).
  // NULL: the pair converters and the general blitter.
  int (*rotateBlit)(const SurfaceDesc* source, const SurfaceDesc* destination, int rotation);
  // Rebuilds the display when a rotation, a resume or a native-window request asked for it:
  // 1 when it did, else 0. Where offered, a buffer swap first runs a zero sleep slice and this,
  // and a rebuild stands in for the swap. NULL: the display is never rebuilt.
  int (*displayRebuild)();
  // The device core stops (after every application run), before HostDeviceTerminate: the host
  // gives back what it took of the display (orientation, a repaint of the screen). NULL:
  // nothing to give back.
  void (*releaseDisplay)();
  uint8_t glLibrariesKept;    // 1: the GL libraries are the display driver's: once loaded they
                              // stay for later runs of the same GL version
  uint8_t glVersionEarly;     // 1: the GL version can be read before any context exists
  uint8_t eglErrorOptional;   // 1: the NoEGLError setting may stand in for eglGetError
  const uint32_t* pollOrder;  // the modules' started bits in the order a host step polls
                              // them, 0-terminated; null: the module list's poll order
  HostRsaVerifyFn rsaVerify;  // RSA signatures checked by the platform; NULL: on the loader's
                              // own arithmetic
  uint8_t debugBreakSetting;  // 1: the debug-break setting (commandline db) is read; 0: it is
                              // always off, so the loader never stops at a breakpoint
  const HostReserveOps* reserve;  // reserved address space (host/host_memory.h), which the
                                  // application stacks lie in; NULL: none (guard pages or a
                                  // canary zone guard them)
};

// The host's traits: the same record for the whole process.
const HostTraits* HostTraitsGet();
