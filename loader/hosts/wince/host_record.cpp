// Recording roles of loader_wince: no recording device (its extension set lacks the
// recording extension, so nothing asks).
#include "host/host_record.h"

int HostSoundRecordInit() { return 1; }
int HostSoundRecordStart() { return 1; }
int HostSoundRecordStop() { return 1; }
void HostSoundRecordPoll() {}
