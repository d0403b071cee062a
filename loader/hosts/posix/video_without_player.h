// The Video roles' answers of a host without a video player, which the Linux hosts and the
// tests' host share: pause and resume have nothing to act on, the properties are those of no
// playback.
#pragma once

#include "host/host_upcalls.h"

// Pause and resume: (Video, 6, 1) and 1.
inline int VideoWithoutPlayerPauseOrResume() {
  SetError(kErrVideo, 6, kErrorLevelRejected);
  return 1;
}

// Properties 1 and 2 are 0, 5 is 1; others (Video, 1, 1) and -1.
inline int VideoWithoutPlayerGetInt(int property) {
  if (property == 1 || property == 2) return 0;
  if (property == 5) return 1;
  SetError(kErrVideo, 1, kErrorLevelRejected);
  return -1;
}

// Property 0 (the volume) is taken; others (Video, 1, 1) and 1.
inline int VideoWithoutPlayerSetInt(int property) {
  if (property == 0) return 0;
  SetError(kErrVideo, 1, kErrorLevelRejected);
  return 1;
}
