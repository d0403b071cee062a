// The OSS recording host's reader thread in a native build under ThreadSanitizer: a fake
// device keeps blocks coming while the application side starts and stops the recording many
// times, sometimes from inside the callback. No callback may run once a stop from the
// application side has returned, and the sanitizer must see no race.
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

#include "../support/bounded_wait.h"
#include "host/host_record.h"
#include "host/host_sound.h"
#include "host/host_upcalls.h"
#include "foreign_thread.h"
#include "host_record_linux.h"
#include "posix_traits.h"

namespace {

std::atomic<int> stopped{1};       // set once a stop from the application side returned
std::atomic<int> late_calls{0};    // callbacks that came after it
std::atomic<int> calls{0};
std::atomic<int> stop_in_callback_at{-1};
int frequency = 8000;

int FakeOpen(const char*, int) { return 3; }
int FakeIoctl(int, unsigned long, int*) { return 0; }
ssize_t FakeRead(int, void* buffer, size_t bytes) {
  usleep(50);
  memset(buffer, 1, bytes);
  return static_cast<ssize_t>(bytes);
}
int FakeClose(int) { return 0; }
const DspCalls kFake = {FakeOpen, FakeIoctl, FakeRead, FakeClose};

}  // namespace

void SoundRecordRequested(int* stereo, int* rate) {
  *stereo = 0;
  *rate = frequency;
}
void SoundRecordGranted(int, int rate) { frequency = rate; }
// No callback here faults: the reader's way back after a reported fault is never taken.
void ForeignThreadBack(sigjmp_buf*) {}
void SoundRecordDeliver(const int16_t* samples, int count, int, int, int) {
  if (stopped.load()) late_calls++;
  int n = calls.fetch_add(1) + 1;
  if (count > 0 && samples[0] != 0x0101) late_calls++;
  if (n == stop_in_callback_at.load()) kHostSoundRecordOps.stop();
}

int main() {
  DspCallsSet(&kFake);
  for (int round = 0; round < 200; round++) {
    calls = 0;
    // Every fourth round the callback stops the recording itself, on the reader thread.
    stop_in_callback_at = round % 4 == 0 ? 3 : -1;
    stopped = 0;
    if (kHostSoundRecordOps.start() != 0) {
      fprintf(stderr, "start failed in round %d\n", round);
      return 1;
    }
    if (!PollUntil("the round's callbacks", [round] { return calls.load() >= 5 || (round % 4 == 0 && calls.load() >= 3); })) {
      fprintf(stderr, "round %d\n", round);
      return 1;
    }
    kHostSoundRecordOps.stop();
    stopped = 1;
    usleep(500);
  }
  if (late_calls.load()) {
    fprintf(stderr, "%d callbacks after a stop returned\n", late_calls.load());
    return 1;
  }
  printf("record_stop_tsan: 200 rounds, no callback after stop\n");
  return 0;
}
