// Kills a secure storage put at each change it makes to ram://, one run per change: a forked
// child's nth change (an open, a write, a close, a rename or a removal through ram://'s
// driver) kills it with SIGKILL before the change is made, so the parent finds the files as a
// power cut or a killed process at that moment leaves them.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "error_state.h"
#include "files/secure_storage.h"
#include "files/file_module.h"
#include "host/host_file.h"

namespace n7q_test {
namespace secure_kill {

inline FileDriver saved;
inline int changes = 0;
inline int kill_at = 0;

inline void Change() {
  if (++changes == kill_at) raise(SIGKILL);
}
inline void* N7Q_APPCALL Open(const char* path, const char* mode, uint32_t bits) {
  Change();
  return saved.open(path, mode, bits);
}
inline int32_t N7Q_APPCALL Write(const void* data, int32_t count, void* handle) {
  Change();
  return saved.write(data, count, handle);
}
inline int32_t N7Q_APPCALL Close(void* handle) {
  Change();
  return saved.close(handle);
}
inline int32_t N7Q_APPCALL Remove(const char* path) {
  Change();
  return saved.remove(path);
}
inline int32_t N7Q_APPCALL Rename(const char* from, const char* to) {
  Change();
  return saved.rename(from, to);
}

}  // namespace secure_kill

// Runs put in a child that dies before its nth change to ram://. True when it was killed;
// false when put ended first (it makes fewer changes), or the child ended otherwise.
inline bool PutKilledAtChange(int n, const std::function<void()>& put) {
  pid_t pid = fork();
  if (pid == 0) {
    FileDriverSlot* ram = FileSlot(kDriveRam);
    secure_kill::saved = ram->ops;
    secure_kill::changes = 0;
    secure_kill::kill_at = n;
    ram->ops.open = secure_kill::Open;
    ram->ops.write = secure_kill::Write;
    ram->ops.close = secure_kill::Close;
    ram->ops.remove = secure_kill::Remove;
    ram->ops.rename = secure_kill::Rename;
    put();
    _exit(0);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return false;
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Kills a put of a new block at each of its changes in turn, over an old block (and over
// nothing, the very first put), and checks what the next run finds: the old block or the new
// one (or no data before a first put), never a broken block; once a kill has left the new one,
// a later kill never brings the old back. The next run is a get, or a put of a third block
// that must succeed. reset(withOld) makes ram:// hold the old block alone (or nothing);
// leftovers() names any file besides appdata.bvk in ram://'s folder.
inline void CheckPutKilledAtEachChange(const std::function<void(bool withOld)>& reset,
                                       const std::function<std::string()>& leftovers) {
  const std::string oldBlock = "old block 1", newBlock = "new block 2", third = "third block";
  const int32_t n = static_cast<int32_t>(oldBlock.size());
  for (bool withOld : {true, false}) {
    for (bool byPut : {false, true}) {
      SCOPED_TRACE(std::string(withOld ? "over an old block" : "first put") + (byPut ? ", then a put" : ", then a get"));
      int killed = 0;
      bool newSeen = false, oldSeen = false;
      for (int change = 1;; ++change) {
        SCOPED_TRACE("killed before change " + std::to_string(change));
        ASSERT_LT(change, 40) << "the put never ended";
        reset(withOld);
        if (!PutKilledAtChange(change, [&] { n7qSecureStoragePut(newBlock.data(), n); })) break;
        ++killed;
        if (byPut) {
          ASSERT_EQ(n7qSecureStoragePut(third.data(), n), 0) << "a put after the kill";
        }
        char buf[16] = {};
        int32_t r = n7qSecureStorageGet(buf, n);
        ErrorSlot& slot = ThreadRuntimeStateGet()->errorSlots[kErrSecureStorage];
        int32_t error = slot.code;
        slot = {0, 0};
        std::string got(buf, static_cast<size_t>(n));
        if (byPut) {
          EXPECT_EQ(r, 0);
          EXPECT_EQ(got, third);
        } else if (r != 0) {
          EXPECT_FALSE(withOld) << "error " << error;
          EXPECT_EQ(error, kSecureErrNoData) << "nothing stored before the first put";
          EXPECT_FALSE(newSeen) << "the new block came back unstored";
          oldSeen = true;
        } else if (got == newBlock) {
          newSeen = true;
        } else {
          EXPECT_EQ(got, oldBlock);
          EXPECT_FALSE(newSeen) << "the old block came back after the new one was in place";
          oldSeen = true;
        }
        EXPECT_EQ(leftovers(), "") << "the next call tidies what the kill left";
      }
      // The open, the write, the close and the rename to its name at the least.
      EXPECT_GE(killed, 4);
      if (!byPut) {
        EXPECT_TRUE(oldSeen) << "an early kill keeps what was there";
        // Over an old block the last change removes it, and a kill there keeps the new one;
        // a first put's last change is the one that stores it.
        if (withOld) {
          EXPECT_TRUE(newSeen) << "a late kill keeps the new block";
        }
      }
    }
  }
}

}  // namespace n7q_test
