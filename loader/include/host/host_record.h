// Sound capture, where a host offers it (its traits' soundRecord; the n7qSoundRecord extension
// exists only then). The host delivers recorded samples by SoundRecordDeliver from a thread of
// its own.
#pragma once

struct HostSoundRecordOps {
  // Opens the device with the format SoundRecordRequested gives and starts the reader thread;
  // 0 / 1.
  int (*start)();
  // Stops the reader thread and closes the device; no delivery follows once it returns; 0.
  int (*stop)();
  // The recording's per-step work (the extension's poll while it runs); NULL: none.
  void (*poll)();
};
