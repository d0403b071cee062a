// Recording from the OSS device through the Linux host's reader thread, with the device calls
// answered by a fake: the requests and their order, the grants written back, failures that
// close the device, failing reads that wait, a stop from the callback, and a tone made by
// sox recorded and measured by sox.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/soundcard.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "../support/wait_until.h"
#include "error_state.h"
#include "ext/extension_registry.h"
#include "host_record_linux.h"
#include "memory/memory.h"
#include "module_table.h"
#include "sound/sound_record.h"

namespace {

constexpr int kFakeFd = 77;

// The fake device. Its reads run on the reader thread; the test reads what they left under
// the mutex.
struct FakeDsp {
  std::mutex lock;
  std::vector<std::string> calls;
  std::string openedPath;
  int openFlags = 0;
  int openResult = kFakeFd;
  unsigned long failRequest = 0;  // this request answers -1
  int grantRate = 0;              // SPEED writes this back (0: the asked rate)
  int grantStereo = -1;           // STEREO writes this back (-1: the asked value)
  std::vector<int16_t> data;      // served in the reads' sizes, then reads fail
  size_t served = 0;
  std::atomic<int> reads{0};
  std::atomic<int> closes{0};
  int readDelayUs = 2000;
  int failReads = 0;
};
FakeDsp* dsp = nullptr;

const char* RequestName(unsigned long request) {
  switch (request) {
    case SNDCTL_DSP_RESET: return "reset";
    case SNDCTL_DSP_STEREO: return "stereo";
    case SNDCTL_DSP_SPEED: return "speed";
    case SNDCTL_DSP_SETFMT: return "format";
    case SNDCTL_DSP_GETBLKSIZE: return "block";
    default: return "other";
  }
}

int FakeOpen(const char* path, int flags) {
  std::lock_guard<std::mutex> g(dsp->lock);
  dsp->openedPath = path;
  dsp->openFlags = flags;
  dsp->calls.push_back("open");
  return dsp->openResult;
}
int FakeIoctl(int fd, unsigned long request, int* value) {
  std::lock_guard<std::mutex> g(dsp->lock);
  EXPECT_EQ(kFakeFd, fd);
  dsp->calls.push_back(std::string(RequestName(request)) + " " + std::to_string(*value));
  if (request == dsp->failRequest) return -1;
  if (request == SNDCTL_DSP_SPEED && dsp->grantRate) *value = dsp->grantRate;
  if (request == SNDCTL_DSP_STEREO && dsp->grantStereo >= 0) *value = dsp->grantStereo;
  if (request == SNDCTL_DSP_GETBLKSIZE) *value = 2048;
  return 0;
}
ssize_t FakeRead(int fd, void* buffer, size_t bytes) {
  EXPECT_EQ(kFakeFd, fd);
  dsp->reads++;
  usleep(dsp->readDelayUs);
  std::lock_guard<std::mutex> g(dsp->lock);
  size_t left = (dsp->data.size() - dsp->served) * 2;
  if (dsp->failReads || left == 0) return -1;
  size_t n = bytes < left ? bytes : left;
  memcpy(buffer, dsp->data.data() + dsp->served, n);
  dsp->served += n / 2;
  return static_cast<ssize_t>(n);
}
int FakeClose(int fd) {
  EXPECT_EQ(kFakeFd, fd);
  dsp->closes++;
  std::lock_guard<std::mutex> g(dsp->lock);
  dsp->calls.push_back("close");
  return 0;
}
const DspCalls kFake = {FakeOpen, FakeIoctl, FakeRead, FakeClose};


// What the callback saw (it runs on the reader thread).
struct Received {
  std::mutex lock;
  std::vector<int16_t> samples;
  int callbacks = 0, emptyBlocks = 0, maxBlock = 0;
  int stopFromCallbackAfter = 0;  // > 0: the callback stops the recording at that call
  int stopResult = -1;
  std::atomic<int> afterStop{0};
} * received = nullptr;

void N7Q_APPCALL OnBlock(SoundRecordInfo* info, void*) {
  std::lock_guard<std::mutex> g(received->lock);
  received->callbacks++;
  if (info->count == 0) received->emptyBlocks++;
  if (info->count > received->maxBlock) received->maxBlock = info->count;
  received->samples.insert(received->samples.end(), info->samples, info->samples + info->count);
  if (received->callbacks != received->stopFromCallbackAfter) return;
  received->stopResult = n7qSoundRecordStop();
  // Still inside the callback well after the stop: a stop elsewhere must wait for the end.
  usleep(100000);
  received->afterStop = 1;
}

class DspRecordTest : public ::testing::Test {
 protected:
  FakeDsp fake;
  Received got;
  void SetUp() override {
    dsp = &fake;
    received = &got;
    DspCallsSet(&kFake);
    ASSERT_EQ(0, LoaderHeapInit());
    ASSERT_EQ(0, ModuleStart(kModTimer | kModCallbacks | kModThreadCore | kModExt));
    ErrorRecordingEnable();
    ASSERT_EQ(0, ExtensionGet("n7qSoundRecord", kSoundRecordExtId, nullptr, 0));
  }
  void TearDown() override {
    ModuleStop(kAllModules);
    DspCallsSet(nullptr);
    LoaderHeapTerminate();
  }
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> g(fake.lock);
    return fake.calls;
  }
  // Waits until the fake served all its data (or the time is up).
  void WaitServed() {
    WaitUntil("the device's samples to be read", [this] {
      std::lock_guard<std::mutex> g(fake.lock);
      return fake.served == fake.data.size();
    });
  }
};

TEST_F(DspRecordTest, RequestsInOrder) {
  ASSERT_EQ(0, n7qSoundRecordStart(OnBlock, nullptr));
  EXPECT_EQ("/dev/dsp", fake.openedPath);
  EXPECT_EQ(O_RDONLY, fake.openFlags & O_ACCMODE);
  EXPECT_TRUE(fake.openFlags & O_CLOEXEC);
  ASSERT_EQ(0, n7qSoundRecordStop());
  const std::vector<std::string> want = {"open",         "reset 0",   "stereo 0", "speed 44100",
                                         "format 16",    "block 0",   "close"};
  EXPECT_EQ(want, Calls());
  EXPECT_EQ(1, fake.closes.load());
}

// The driver's answers replace what was asked for.
TEST_F(DspRecordTest, GrantsAreWrittenBack) {
  fake.grantRate = 22050;
  fake.grantStereo = 0;
  ASSERT_EQ(0, n7qSoundRecordSetInt(kSoundRecordPropStereo, 1));
  ASSERT_EQ(0, n7qSoundRecordStart(OnBlock, nullptr));
  EXPECT_EQ(22050, n7qSoundRecordGetInt(kSoundRecordPropFrequency));
  EXPECT_EQ(0, n7qSoundRecordGetInt(kSoundRecordPropStereo));
  ASSERT_EQ(0, n7qSoundRecordStop());
  EXPECT_EQ("stereo 1", Calls()[2]);
}

// Any request that fails leaves recording off with the device closed again.
TEST_F(DspRecordTest, FailingRequestClosesTheDevice) {
  const unsigned long kRequests[] = {SNDCTL_DSP_RESET, SNDCTL_DSP_STEREO, SNDCTL_DSP_SPEED, SNDCTL_DSP_SETFMT,
                                     SNDCTL_DSP_GETBLKSIZE};
  int closes = 0;
  for (unsigned long request : kRequests) {
    SCOPED_TRACE(RequestName(request));
    fake.failRequest = request;
    EXPECT_EQ(1, n7qSoundRecordStart(OnBlock, nullptr));
    EXPECT_EQ(0, n7qSoundRecordGetInt(kSoundRecordPropRecording));
    EXPECT_EQ(++closes, fake.closes.load());
    EXPECT_EQ(0, fake.reads.load());
  }
  fake.failRequest = 0;
  fake.openResult = -1;
  EXPECT_EQ(1, n7qSoundRecordStart(OnBlock, nullptr));
  EXPECT_EQ(closes, fake.closes.load());
}

// The system's calls on an ordinary file as /dev/dsp (the test's qemu-arm -L folder holds an
// empty one): it opens, its first request fails, and it is closed again (the next descriptor
// opened takes its number).
TEST_F(DspRecordTest, OrdinaryFileIsNoDevice) {
  DspCallsSet(nullptr);
  int before = open("/dev/dsp", O_RDONLY);
  ASSERT_GE(before, 0);
  struct stat st;
  ASSERT_EQ(0, fstat(before, &st));
  close(before);
  ASSERT_TRUE(S_ISREG(st.st_mode)) << "run with the console overlay as qemu-arm -L";
  EXPECT_EQ(1, n7qSoundRecordStart(OnBlock, nullptr));
  EXPECT_EQ(0, n7qSoundRecordGetInt(kSoundRecordPropRecording));
  int after = open("/dev/null", O_RDONLY);
  EXPECT_EQ(before, after);
  close(after);
}

// A device whose reads fail hands on empty blocks, one block's time apart (2048 bytes of
// mono 16-bit at 44100 Hz: about 12 ms), not as fast as the reads return. A busy machine
// only stretches the pauses, so the count is bounded by the time the run took.
TEST_F(DspRecordTest, FailingReadsWait) {
  fake.failReads = 1;
  fake.readDelayUs = 0;
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(0, n7qSoundRecordStart(OnBlock, nullptr));
  WaitUntil("three reads", [this] { return fake.reads.load() >= 3; });
  ASSERT_EQ(0, n7qSoundRecordStop());
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  int reads = fake.reads.load();
  EXPECT_GE(reads, 3);
  EXPECT_LE(reads, ms / 11 + 2) << "in " << ms << " ms";
  std::lock_guard<std::mutex> g(got.lock);
  EXPECT_EQ(reads, got.emptyBlocks);
  EXPECT_TRUE(got.samples.empty());
}

// The callback stops the recording on the reader thread: that stop does not wait for its own
// thread, no further callback comes, and the next stop (idle: error 14) waits for the thread.
TEST_F(DspRecordTest, StopFromTheCallback) {
  fake.data.assign(2048 * 20, 5);
  got.stopFromCallbackAfter = 2;
  ASSERT_EQ(0, n7qSoundRecordStart(OnBlock, nullptr));
  // The callback's own stop ends the recording.
  WaitUntil("the callback's stop", [] { return n7qSoundRecordGetInt(kSoundRecordPropRecording) == 0; });
  EXPECT_EQ(0, n7qSoundRecordGetInt(kSoundRecordPropRecording));
  EXPECT_EQ(1, n7qSoundRecordStop());
  EXPECT_EQ(1, got.afterStop.load());
  EXPECT_EQ(kSoundRecordErrWrongState, SoundRecordGetError());
  EXPECT_EQ(1, fake.closes.load());
  std::lock_guard<std::mutex> g(got.lock);
  EXPECT_EQ(0, got.stopResult);
  EXPECT_EQ(2, got.callbacks);
}

// A 1 kHz tone made by sox, recorded at unity and at half volume, and measured by sox.
TEST_F(DspRecordTest, SoxToneRecorded) {
  char dir[] = "/tmp/n7q-record.XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(dir));
  std::string tone = std::string(dir) + "/tone.raw";
  std::string made = "sox -n -t raw -r 44100 -e signed -b 16 -c 1 " + tone + " synth 0.5 sine 1000 vol 0.5";
  ASSERT_EQ(0, system(made.c_str()));
  FILE* f = fopen(tone.c_str(), "rb");
  ASSERT_NE(nullptr, f);
  std::vector<int16_t> samples(22050);
  ASSERT_EQ(samples.size(), fread(samples.data(), 2, samples.size(), f));
  fclose(f);
  struct Stat {
    double maximum, frequency;
  };
  auto measure = [&](int volume) {
    {
      std::lock_guard<std::mutex> g(got.lock);
      got.samples.clear();
      got.maxBlock = 0;
    }
    {
      std::lock_guard<std::mutex> g(fake.lock);
      fake.data = samples;
      fake.served = 0;
    }
    EXPECT_EQ(0, n7qSoundRecordSetInt(kSoundRecordPropVolume, volume));
    EXPECT_EQ(0, n7qSoundRecordStart(OnBlock, nullptr));
    WaitServed();
    EXPECT_EQ(0, n7qSoundRecordStop());
    std::string out = std::string(dir) + "/got.raw";
    FILE* o = fopen(out.c_str(), "wb");
    std::lock_guard<std::mutex> g(got.lock);
    EXPECT_GE(got.samples.size(), samples.size() - 1);
    EXPECT_LE(got.maxBlock, volume == 256 ? 1024 : 256);
    fwrite(got.samples.data(), 2, got.samples.size(), o);
    fclose(o);
    std::string command = "sox -t raw -r 44100 -e signed -b 16 -c 1 " + out + " -n stat 2>&1";
    FILE* p = popen(command.c_str(), "r");
    Stat s = {-1, -1};
    char line[160];
    while (fgets(line, sizeof line, p)) {
      sscanf(line, "Maximum amplitude: %lf", &s.maximum);
      sscanf(line, "Rough frequency: %lf", &s.frequency);
    }
    pclose(p);
    return s;
  };
  Stat unity = measure(256);
  EXPECT_NEAR(1000, unity.frequency, 20);
  EXPECT_NEAR(0.5, unity.maximum, 0.01);
  Stat half = measure(128);
  EXPECT_NEAR(1000, half.frequency, 20);
  EXPECT_NEAR(0.25, half.maximum, 0.01);
  std::string clean = std::string("rm -rf ") + dir;
  system(clean.c_str());
}

}  // namespace
