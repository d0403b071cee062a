// Sound recording from the OSS device: /dev/dsp opened with the extension's channel count and
// rate (the driver's grants are written back), 16-bit little-endian samples, and a reader
// thread that hands every block to the extension.
#include <fcntl.h>
#include <pthread.h>
#include <setjmp.h>
#include <sys/ioctl.h>
#include <sys/soundcard.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "host/host_record.h"
#include "posix_traits.h"
#include "host/host_sound.h"
#include "host/host_upcalls.h"
#include "foreign_thread.h"
#include "host_record_linux.h"

namespace {

constexpr char kDspPath[] = "/dev/dsp";
enum : int {
  kReadBytes = 2048,
  kSampleBytes = 2,
  kApplyVolume = 1,
  kMsPerSecond = 1000,
};

int SystemOpen(const char* path, int flags) { return open(path, flags); }
int SystemIoctl(int fd, unsigned long request, int* value) { return ioctl(fd, request, value); }
ssize_t SystemRead(int fd, void* buffer, size_t bytes) { return read(fd, buffer, bytes); }
int SystemClose(int fd) { return close(fd); }

const DspCalls kSystemCalls = {SystemOpen, SystemIoctl, SystemRead, SystemClose};

struct Recorder {
  const DspCalls* calls;
  int fd;                    // -1 while closed
  pthread_t thread;
  uint8_t threadLive;        // started and not yet joined (application side only)
  std::atomic<int> running;  // the reader thread reads while set
  int channels;              // granted
  int rate;                  // granted, Hz
  int16_t samples[kReadBytes / kSampleBytes];
};

Recorder recorder = {&kSystemCalls, -1, {}, 0, {0}, 1, 0, {}};

// Set on the reader thread: a stop from the recording callback must not wait for itself.
thread_local bool on_reader_thread = false;

void WaitOneBlock() {
  long ms = static_cast<long>(kReadBytes) * kMsPerSecond /
            (static_cast<long>(recorder.rate > 0 ? recorder.rate : 1) * recorder.channels * kSampleBytes);
  timespec t = {ms / kMsPerSecond, (ms % kMsPerSecond + 1) * 1000000L};
  if (t.tv_nsec >= 1000000000L) t.tv_nsec = 999999999L;
  nanosleep(&t, nullptr);
}

void DspReadBlock() {
  ssize_t n = recorder.calls->read(recorder.fd, recorder.samples, kReadBytes);
  int count = n > 0 ? static_cast<int>(n / kSampleBytes) : 0;
  SoundRecordDeliver(recorder.samples, count, 0, recorder.rate, kApplyVolume);
  // A device that fails would otherwise call the application with empty blocks at full speed.
  if (n < 0 && recorder.running.load(std::memory_order_acquire)) WaitOneBlock();
}

void* DspReaderThread(void*) {
  on_reader_thread = true;
  sigjmp_buf back;
  // A fault in the application's recording callback comes back here once reported: the
  // reader stops delivering.
  if (sigsetjmp(back, 1) != 0) {
    ForeignThreadBack(nullptr);
    while (recorder.running.load(std::memory_order_acquire)) WaitOneBlock();
    return nullptr;
  }
  ForeignThreadBack(&back);
  while (recorder.running.load(std::memory_order_acquire)) DspReadBlock();
  ForeignThreadBack(nullptr);
  return nullptr;
}

void CloseDevice() {
  if (recorder.fd < 0) return;
  recorder.calls->close(recorder.fd);
  recorder.fd = -1;
}

// Waits for a reader thread that was told to stop (by the callback itself) and closes.
void Reap() {
  if (recorder.threadLive) {
    pthread_join(recorder.thread, nullptr);
    recorder.threadLive = 0;
  }
  CloseDevice();
}

}  // namespace

const DspCalls* DspCallsSet(const DspCalls* calls) {
  const DspCalls* previous = recorder.calls;
  recorder.calls = calls ? calls : &kSystemCalls;
  return previous;
}

namespace {

int OssRecordStart() {
  if (on_reader_thread) return 1;
  Reap();
  int stereo = 0, rate = 0;
  SoundRecordRequested(&stereo, &rate);
  int fd = recorder.calls->open(kDspPath, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 1;
  recorder.fd = fd;
  int reset = 0, format = AFMT_S16_LE, block = 0;
  stereo = stereo ? 1 : 0;
  const struct {
    unsigned long request;
    int* value;
  } kRequests[] = {{SNDCTL_DSP_RESET, &reset},
                   {SNDCTL_DSP_STEREO, &stereo},
                   {SNDCTL_DSP_SPEED, &rate},
                   {SNDCTL_DSP_SETFMT, &format},
                   {SNDCTL_DSP_GETBLKSIZE, &block}};
  for (const auto& r : kRequests) {
    if (recorder.calls->ioctl(fd, r.request, r.value) == -1) {
      CloseDevice();
      return 1;
    }
  }
  SoundRecordGranted(stereo, rate);
  recorder.channels = stereo ? 2 : 1;
  recorder.rate = rate;
  recorder.running.store(1, std::memory_order_release);
  if (pthread_create(&recorder.thread, nullptr, DspReaderThread, nullptr) != 0) {
    recorder.running.store(0, std::memory_order_release);
    CloseDevice();
    return 1;
  }
  recorder.threadLive = 1;
  return 0;
}

int OssRecordStop() {
  recorder.running.store(0, std::memory_order_release);
  // From the callback: the thread ends once it returns; the next start or stop waits for it.
  if (on_reader_thread) return 0;
  Reap();
  return 0;
}

}  // namespace

const HostSoundRecordOps kHostSoundRecordOps = {
    .start = OssRecordStart,
    .stop = OssRecordStop,
    .poll = nullptr,
};
