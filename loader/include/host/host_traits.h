// The facts that set one host apart from another, answered once by each host. Where the hosts'
// forms of a shared behaviour differ, the shared code asks one of these facts, never which
// program it runs in.
#pragma once

#include <stdint.h>

// The optional built-in extensions that need the host's own work: its extension set.
enum HostExtension : uint32_t {
  kHostExtSoundRecord = 0x1,  // n7qSoundRecord: the host captures sound
};

struct HostTraits {
  uint8_t threads;            // 1: OS threads, thread-local keys, mutexes and semaphores
  uint8_t guardedMemory;      // 1: page protection, so blocks can have inaccessible guard pages
  uint32_t loaderHeapBytes;   // the loader heap's first region
  uint32_t extensions;        // HostExtension bits
  int32_t libraryClosed;      // what an application's library free answers for a closed
                              // library (the other of 0 and 1 when it was not closed)
  const char* zlibVersion;    // the compression library version the inflate streams ask for
  uint8_t directEntry;        // 1: with StackSwitch 0 the application's entry runs on the
                              // loader's own stack (no fibre), and an early end jumps back
  const uint32_t* pollOrder;  // the modules' started bits in the order a host step polls
                              // them, 0-terminated; null: the module list's poll order
  uint8_t platformSignatures; // 1: RSA signatures are checked by the platform
                              // (HostCryptoRsaVerify), not on the loader's own arithmetic
  uint8_t debugBreakSetting;  // 1: the debug-break setting (commandline db) is read; 0: it is
                              // always off, so the loader never stops at a breakpoint
};

// The host's traits: the same record for the whole process.
const HostTraits* HostTraitsGet();
