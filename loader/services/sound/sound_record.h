// The n7qSoundRecord extension: the host captures 16-bit samples on a thread of its own and
// hands each block here (SoundRecordDeliver, host/host_upcalls.h), which passes it on to the
// application's callback, resampled and scaled when the asked rate or volume differ.
#pragma once

#include <stdint.h>

#include "host/host_upcalls.h"
#include "n7q_abi.h"
#include "name_hash.h"

constexpr uint32_t kSoundRecordExtId = NameHash("n7qSoundRecord");

// Handed to the recording callback (an application interface: 32-bit words).
struct SoundRecordInfo {
  const int16_t* samples;
  int32_t count;
  int32_t reserved;  // 0
};
typedef void (N7Q_APPCALL* SoundRecordCallback)(SoundRecordInfo* info, void* user);

enum SoundRecordProperty : int {
  kSoundRecordPropRecording = 0,  // read only
  kSoundRecordPropVolume = 1,     // 256 = unity
  kSoundRecordPropStereo = 2,
  kSoundRecordPropFrequency = 3,  // Hz
  kSoundRecordPropAvailable = 4,  // read only
};
enum : int32_t { kSoundRecordErrBadArgument = 1, kSoundRecordErrWrongState = 14 };

// The extension's function table, in table order (6 entries, no flags), and its globals.
N7Q_EXT_TABLE_DECLARE(kSoundRecordExtTable);
constexpr uint32_t kSoundRecordExtGlobalsBytes = 56;
int SoundRecordInit();
void SoundRecordTerminate();
// The extension's poll in every host step: the host's recording work while it runs.
void SoundRecordPoll();

N7Q_APPCALL int SoundRecordReserved();
N7Q_APPCALL int32_t SoundRecordGetError();
N7Q_APPCALL int n7qSoundRecordGetInt(int property);
N7Q_APPCALL int n7qSoundRecordSetInt(int property, int value);
N7Q_APPCALL int n7qSoundRecordStart(SoundRecordCallback callback, void* user);
// Also called by the run loop when an application ends.
N7Q_APPCALL int n7qSoundRecordStop();
