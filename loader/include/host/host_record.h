// Sound recording roles (the n7qSoundRecord extension, offered where the host's extension set
// has kHostExtSoundRecord). The host delivers recorded samples by SoundRecordDeliver from a
// thread of its own.
#pragma once

// Called by the extension's init; 0, or 1 when the host cannot record.
int HostSoundRecordInit();
// Opens the device with the format SoundRecordRequested gives and starts the reader thread;
// 0 / 1.
int HostSoundRecordStart();
// Stops the reader thread and closes the device; no delivery follows once it returns; 0.
int HostSoundRecordStop();
// The recording's per-step work (the extension's poll while it runs); may do nothing.
void HostSoundRecordPoll();
