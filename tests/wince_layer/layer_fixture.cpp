/*
 * Gives each test a freshly reset layer whose root is a new host folder, and deletes that folder
 * afterwards. The host file helpers build their paths on the root that SetUp makes, so they work
 * only after it. The clock helpers poll how many threads sit in timed waits, so a test moves held
 * time only once someone waits for it.
 */
#include "layer_fixture.h"

#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "../support/wait_until.h"

namespace {
int RemoveEntry(const char* path, const struct stat*, int, FTW*) { return remove(path); }
}  // namespace

void WinceTest::SetUp() {
  wce::WinceReset();
  std::string pattern = std::string(N7Q_BINARY_DIR) + "/wince_sandbox_XXXXXX";
  // mkdtemp writes the real name over the X's, so it needs a writable buffer, and pattern is the
  // folder's path afterwards.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  root_ = pattern;
  wce::WinceSetRoot(root_.c_str());
}

void WinceTest::TearDown() {
  wce::WinceReset();
  // FTW_DEPTH visits a folder after its contents, as remove() refuses one that isn't empty;
  // FTW_PHYS keeps the walk from following symbolic links out of the sandbox.
  nftw(root_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

void WinceTest::WriteHostFile(const std::string& name, const std::string& bytes) const {
  std::ofstream(Host(name), std::ios::binary) << bytes;
}

std::string WinceTest::ReadHostFile(const std::string& name) const {
  std::ifstream in(Host(name), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WinceTest::MakeHostFolder(const std::string& name) const { mkdir(Host(name).c_str(), 0777); }

bool AwaitWaiters(int n, const char* what) {
  return WaitUntil(what, [n] { return wce::WinceClockWaiters() == n; });
}

HeldClockDriver::HeldClockDriver(uint32_t stepMs, uint32_t limitMs)
    : thread_([this, stepMs, limitMs] {
        // The limit is checked before a step, so the last one may pass it: steps of 30 with a
        // limit of 100 end at 120.
        while (!stop_.load() && moved_.load() < limitMs) {
          if (wce::WinceClockWaiters() > 0) {
            wce::WinceClockAdvance(stepMs);
            moved_.fetch_add(stepMs);
          } else {
            std::this_thread::yield();
          }
        }
      }) {}

void HeldClockDriver::Stop() {
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
}
