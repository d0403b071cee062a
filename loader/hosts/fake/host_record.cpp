// Fake recording device: nothing captures; starts and stops are counted, and the tests call
// SoundRecordDeliver as a reader thread would.
#include "host/host_record.h"

#include "posix_traits.h"
#include "host/host_upcalls.h"
#include "host_fake_control.h"

namespace n7q_test {
int record_start_result = 0;
int record_granted_rate = 0;
int record_requested_stereo = -1;
int record_requested_rate = -1;
int record_starts = 0;
int record_stops = 0;

namespace {

int FakeRecordStart() {
  record_starts++;
  SoundRecordRequested(&record_requested_stereo, &record_requested_rate);
  if (record_start_result != 0) return 1;
  if (record_granted_rate) SoundRecordGranted(record_requested_stereo, record_granted_rate);
  return 0;
}
int FakeRecordStop() {
  n7q_test::record_stops++;
  return 0;
}

}  // namespace
}  // namespace n7q_test

const HostSoundRecordOps kHostSoundRecordOps = {
    .start = n7q_test::FakeRecordStart,
    .stop = n7q_test::FakeRecordStop,
    .poll = nullptr,
};
