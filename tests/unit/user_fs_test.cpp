// Application file systems: registration, and the adaptor driver over a scripted file system
// that logs every call the File module makes into it.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdint.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "error_state.h"
#include "memory/memory.h"
#include "module_table.h"
#include "files/file_module.h"
#include "callback/callback_registry.h"
#include "files/user_fs.h"
#include "host/host_file.h"
#include "file_test_support.h"
#include "thread_state_fixture.h"

namespace {

using n7q_test::Err;
using n7q_test::TakeError;

// One scripted file system: files by path, folders by path with their names, a call log.
struct Script {
  std::string name;  // written into the log
  std::map<std::string, std::string> files;
  std::map<std::string, std::vector<std::string>> folders;
  std::vector<std::string> log;
  struct Open {
    std::string path;
    size_t pos;
  };
  std::map<int, Open> open;
  int next = 1;
  size_t room = SIZE_MAX;  // bytes its writes may still take (a full medium)
  // Runs inside the named function before it answers (re-entry, self-removal).
  std::map<std::string, std::function<void()>> hooks;
  struct Dir {
    std::vector<std::string> names;
    size_t next;
  };
  std::map<int, Dir> dirs;

  void Note(const std::string& call) {
    log.push_back(call);
    auto it = hooks.find(call.substr(0, call.find('(')));
    if (it != hooks.end()) {
      auto hook = it->second;
      hooks.erase(it);
      hook();
    }
  }
};

Script* scripts[2];

template <int N>
struct Fs {
  static Script& S() { return *scripts[N]; }
  static N7Q_APPCALL int Open(uintptr_t path, uintptr_t mode, uintptr_t bits, uintptr_t) {
    std::string p = reinterpret_cast<const char*>(path);
    S().Note("open(" + p + "," + reinterpret_cast<const char*>(mode) + "," + std::to_string(bits) + ")");
    if (!S().files.count(p)) return 0;
    int h = 100 * (N + 1) + S().next++;
    S().open[h] = {p, 0};
    return h;
  }
  // Notes the call after reading: a hook that removes the file system runs after the data.
  static N7Q_APPCALL int Read(uintptr_t buffer, uintptr_t item, uintptr_t count, uintptr_t handle) {
    size_t n = 0;
    auto it = S().open.find(static_cast<int>(handle));
    if (it != S().open.end()) {
      const std::string& data = S().files[it->second.path];
      n = std::min<size_t>(count, data.size() - it->second.pos);
      memcpy(reinterpret_cast<void*>(buffer), data.data() + it->second.pos, n);
      it->second.pos += n;
    }
    S().Note("read(" + std::to_string(item) + "," + std::to_string(count) + ")");
    return static_cast<int>(n);
  }
  static N7Q_APPCALL int Reserved(uintptr_t, uintptr_t, uintptr_t, uintptr_t) {
    S().Note("reserved()");
    return 0;
  }
  static N7Q_APPCALL int Seek(uintptr_t handle, uintptr_t offset, uintptr_t whence, uintptr_t) {
    S().Note("seek(" + std::to_string(static_cast<int32_t>(offset)) + "," + std::to_string(whence) + ")");
    auto it = S().open.find(static_cast<int>(handle));
    if (it == S().open.end()) return 1;
    int64_t size = S().files[it->second.path].size();
    int64_t base = whence == 0 ? 0 : whence == 1 ? int64_t(it->second.pos) : size;
    int64_t p = base + static_cast<int32_t>(offset);
    if (p < 0 || p > size) return 1;
    it->second.pos = size_t(p);
    return 0;
  }
  static N7Q_APPCALL int Tell(uintptr_t handle, uintptr_t, uintptr_t, uintptr_t) {
    S().Note("tell()");
    auto it = S().open.find(static_cast<int>(handle));
    return it == S().open.end() ? -1 : static_cast<int>(it->second.pos);
  }
  static N7Q_APPCALL int Close(uintptr_t handle, uintptr_t, uintptr_t, uintptr_t) {
    S().Note("close()");
    return S().open.erase(static_cast<int>(handle)) ? 0 : 1;
  }
  static N7Q_APPCALL int DirOpen(uintptr_t path, uintptr_t, uintptr_t, uintptr_t) {
    std::string p = reinterpret_cast<const char*>(path);
    S().Note("dirOpen(" + p + ")");
    auto it = S().folders.find(p);
    if (it == S().folders.end()) return 0;
    int h = 900 + S().next++;
    S().dirs[h] = {it->second, 0};
    return h;
  }
  static N7Q_APPCALL int DirNext(uintptr_t dir, uintptr_t name, uintptr_t size, uintptr_t) {
    S().Note("dirNext(" + std::to_string(size) + ")");
    Script::Dir& d = S().dirs[static_cast<int>(dir)];
    if (d.next >= d.names.size()) return 1;
    snprintf(reinterpret_cast<char*>(name), size, "%s", d.names[d.next++].c_str());
    return 0;
  }
  static N7Q_APPCALL int DirClose(uintptr_t dir, uintptr_t, uintptr_t, uintptr_t) {
    S().Note("dirClose()");
    S().dirs.erase(static_cast<int>(dir));
    return 0;
  }
  static N7Q_APPCALL int Write(uintptr_t data, uintptr_t item, uintptr_t count, uintptr_t handle) {
    S().Note("write(" + std::to_string(item) + "," + std::to_string(count) + ")");
    auto it = S().open.find(static_cast<int>(handle));
    if (it == S().open.end()) return 0;
    std::string& f = S().files[it->second.path];
    count = std::min<size_t>(count, S().room);
    S().room -= count;
    f.replace(it->second.pos, count, reinterpret_cast<const char*>(data), count);
    it->second.pos += count;
    return static_cast<int>(count);
  }
  static N7Q_APPCALL int Remove(uintptr_t path, uintptr_t, uintptr_t, uintptr_t) {
    std::string p = reinterpret_cast<const char*>(path);
    S().Note("remove(" + p + ")");
    return S().files.erase(p) ? 0 : 1;
  }
  static UserFileSystem Table(bool writable) {
    UserFileSystem t = {};
    AppFunction fns[] = {Open, Read, Reserved, Seek, Tell, Close, DirOpen, DirNext, DirClose, Write, Remove};
    for (int i = 0; i < 11; ++i) t.words[i] = reinterpret_cast<void*>(fns[i]);
    if (!writable) t.words[kUserFsWrite] = t.words[kUserFsRemove] = nullptr;
    return t;
  }
};

std::vector<std::string> Take(Script& s) {
  std::vector<std::string> out;
  out.swap(s.log);
  return out;
}

using Log = std::vector<std::string>;

class UserFsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    n7q_test::AttachTestThread();
    char tmpl[] = "/tmp/n7q_userfs_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    base_ = tmpl;
    mkdir((base_ + "/rom").c_str(), 0755);
    mkdir((base_ + "/ram").c_str(), 0755);
    std::ofstream(base_ + "/rom/archive.bin") << "ARCHIVE";
    ASSERT_EQ(FileInit(), 0);
    FileDriveSetRoot(kDriveRom, (base_ + "/rom").c_str());
    FileDriveSetRoot(kDriveRam, (base_ + "/ram").c_str());
    a_.name = "a";
    b_.name = "b";
    a_.files = {{"arc/a.txt", "hello"}, {"zip://r.txt", "zipped"}};
    a_.folders = {{"arc", {"a.txt"}}, {"empty", {}}};
    b_.files = {{"arc/a.txt", "from b"}};
    scripts[0] = &a_;
    scripts[1] = &b_;
    ta_ = Fs<0>::Table(false);
    tb_ = Fs<1>::Table(true);
    TakeError();
  }

  void TearDown() override {
    FileStop();
    std::string cmd = "rm -rf '" + base_ + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
    n7q_test::DetachTestThread();
  }

  std::string base_;
  Script a_, b_;
  UserFileSystem ta_, tb_;
};

TEST_F(UserFsTest, RegistrationRules) {
  EXPECT_EQ(n7qFileAddUserFileSystem(nullptr), 1);
  EXPECT_EQ(TakeError(), (Err{kFileErrBadArgument, 1}));
  // Every one of words 0-8 must be set, the reserved word 2 included; 9-15 may be NULL.
  for (int w = 0; w < 9; ++w) {
    UserFileSystem t = ta_;
    t.words[w] = nullptr;
    EXPECT_EQ(n7qFileAddUserFileSystem(&t), 1) << w;
    EXPECT_EQ(TakeError(), (Err{kFileErrBadArgument, 1})) << w;
  }
  UserFileSystem copies[4];
  for (int i = 0; i < 4; ++i) {
    copies[i] = ta_;
    copies[i].words[12] = reinterpret_cast<void*>(uintptr_t(i + 1));  // tell them apart
    EXPECT_EQ(n7qFileAddUserFileSystem(&copies[i]), 0) << i;
  }
  EXPECT_EQ(n7qFileAddUserFileSystem(&tb_), 1);
  EXPECT_EQ(TakeError(), (Err{kFileErrNoFreeSlot, 1}));
  EXPECT_EQ(a_.log, Log{}) << "registration calls nothing";
  // Removal compares all 64 bytes.
  UserFileSystem other = copies[2];
  other.words[15] = reinterpret_cast<void*>(uintptr_t(7));
  EXPECT_EQ(n7qFileRemoveUserFileSystem(&other), 1);
  EXPECT_EQ(TakeError(), (Err{kFileErrNotFound, 1}));
  EXPECT_EQ(n7qFileRemoveUserFileSystem(nullptr), 1);
  EXPECT_EQ(TakeError(), (Err{kFileErrBadArgument, 1}));
  UserFileSystem noOpen = copies[2];
  noOpen.words[0] = nullptr;
  EXPECT_EQ(n7qFileRemoveUserFileSystem(&noOpen), 1);
  EXPECT_EQ(TakeError(), (Err{kFileErrBadArgument, 1}));
  UserFileSystem same = copies[2];
  EXPECT_EQ(n7qFileRemoveUserFileSystem(&same), 0);
  EXPECT_EQ(n7qFileRemoveUserFileSystem(&same), 1) << "removed once";
  EXPECT_EQ(n7qFileAddUserFileSystem(&tb_), 0) << "its slot is free again";
}

TEST_F(UserFsTest, RemovalClosesItsHandles) {
  ASSERT_EQ(n7qFileAddUserFileSystem(&ta_), 0);
  uint32_t h = n7qFileOpen("arc/a.txt", "rb");
  ASSERT_NE(h, 0u);
  Take(a_);
  ASSERT_EQ(n7qFileRemoveUserFileSystem(&ta_), 0);
  EXPECT_EQ(Take(a_), (Log{"close()"}));
  EXPECT_TRUE(a_.open.empty());
  EXPECT_EQ(n7qFileClose(h), 1) << "the handle is gone";
  EXPECT_EQ(n7qFileCheckExists("arc/a.txt"), 0);
}

TEST_F(UserFsTest, AdaptorSemantics) {
  ASSERT_EQ(n7qFileAddUserFileSystem(&ta_), 0);
  // A folder is one that lists a name: an empty folder counts as none.
  EXPECT_EQ(n7qFileGetPathInt("arc", 1), 1);
  EXPECT_EQ(Take(a_), (Log{"dirOpen(arc)", "dirNext(128)", "dirClose()"}));
  EXPECT_EQ(n7qFileGetPathInt("empty", 1), 0);
  EXPECT_EQ(Take(a_), (Log{"dirOpen(empty)", "dirNext(128)", "dirClose()"}));
  // isFile and size through open, seek, tell and close.
  EXPECT_EQ(n7qFileCheckExists("arc/a.txt"), 1);
  Log exists = Take(a_);
  ASSERT_FALSE(exists.empty());
  for (size_t i = 0; i < exists.size(); ++i)
    EXPECT_EQ(exists[i], i % 2 ? "close()" : "open(arc/a.txt,rb,9)") << i;
  EXPECT_EQ(n7qFileGetPathInt("arc/a.txt", 4), 5);
  Log size = Take(a_);
  Log tail(size.end() - 4, size.end());
  EXPECT_EQ(tail, (Log{"open(arc/a.txt,rb,9)", "seek(0,2)", "tell()", "close()"}));
  EXPECT_TRUE(a_.open.empty());
  // A handle: read, seek and tell go to its functions, unbuffered; the reserved word never.
  uint32_t h = n7qFileOpen("arc/a.txt", "rb");
  ASSERT_NE(h, 0u);
  char buf[8] = {};
  EXPECT_EQ(n7qFileRead(buf, 1, 3, h), 3);
  EXPECT_EQ(std::string(buf, 3), "hel");
  EXPECT_EQ(n7qFileSeek(h, 1, 1), 0);
  EXPECT_EQ(n7qFileTell(h), 4);
  EXPECT_EQ(n7qFileRead(buf, 1, 8, h), 1);
  EXPECT_EQ(buf[0], 'o');
  Log reads = Take(a_);
  EXPECT_NE(std::find(reads.begin(), reads.end(), "read(1,3)"), reads.end());
  EXPECT_NE(std::find(reads.begin(), reads.end(), "seek(1,1)"), reads.end());
  for (const std::string& call : reads) EXPECT_NE(call, "reserved()");
  // Listings: its own prefix, and prefix-less folders after rom:// and ram://.
  a_.folders["zip://"] = {"r.txt", "s.txt"};
  for (const char* folder : {"zip://", "arc"}) {
    FileList* list = n7qFileListDirectory(folder);
    ASSERT_NE(list, nullptr) << folder;
    Log names;
    char name[128];
    while (n7qFileListNext(list, name, sizeof name) == 0) names.push_back(name);
    n7qFileListClose(list);
    EXPECT_EQ(names, std::string(folder) == "arc" ? Log{"a.txt"} : (Log{"r.txt", "s.txt"})) << folder;
  }
  char drive[8];
  EXPECT_STREQ(n7qFileGetPathString("arc/a.txt", 7, drive, sizeof drive), "user");
  n7qFileClose(h);
  EXPECT_TRUE(a_.open.empty());
}

TEST_F(UserFsTest, WritesAndReadOnlyFileSystems) {
  ASSERT_EQ(n7qFileAddUserFileSystem(&ta_), 0);
  // Its own drive prefix, read-only: "r+" is refused before its open is called.
  uint32_t r = n7qFileOpen("zip://r.txt", "rb");
  EXPECT_NE(r, 0u);
  n7qFileClose(r);
  Take(a_);
  EXPECT_EQ(n7qFileOpen("zip://r.txt", "r+"), 0u);
  EXPECT_EQ(TakeError(), (Err{kFileErrAccessDenied, 1}));
  // Only its existence tests reach it.
  for (const std::string& call : Take(a_))
    if (call.rfind("open(", 0) == 0) {
      EXPECT_EQ(call, "open(zip://r.txt,rb,9)");
    }
  // A prefix-less write never opens a file on an application file system: it goes to ram://.
  ASSERT_EQ(n7qFileAddUserFileSystem(&tb_), 0);
  uint32_t w = n7qFileOpen("arc/a.txt", "wb");
  ASSERT_NE(w, 0u);
  EXPECT_EQ(n7qFileWrite("new", 1, 3, w), 1 * 3);
  n7qFileClose(w);
  for (Script* s : {&a_, &b_})
    for (const std::string& call : Take(*s)) {
      EXPECT_EQ(call.find("write("), std::string::npos) << s->name << " " << call;
      if (call.rfind("open(", 0) == 0) {
        EXPECT_NE(call.find(",rb,9)"), std::string::npos) << s->name << " " << call;
      }
    }
  EXPECT_EQ(b_.files["arc/a.txt"], "from b");
  std::ifstream in(base_ + "/ram/arc/a.txt");
  std::string onRam((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(onRam, "new");
  // With its own prefix, a writable one is written through its write function.
  b_.files["zip://w.txt"] = "....";
  w = n7qFileOpen("zip://w.txt", "r+");
  ASSERT_NE(w, 0u);
  EXPECT_EQ(n7qFileWrite("ab", 1, 2, w), 2);
  n7qFileClose(w);
  EXPECT_EQ(b_.files["zip://w.txt"], "ab..");
  EXPECT_EQ(n7qFileDelete("zip://w.txt"), 0);
  EXPECT_EQ(b_.files.count("zip://w.txt"), 0u);
}

// A file system's write that takes only part of the bytes fails the write, and the writes
// after it fail before reaching it, until a seek or a flush.
TEST_F(UserFsTest, AWriteTakenInPartFailsTheWritesAfterIt) {
  ASSERT_EQ(n7qFileAddUserFileSystem(&tb_), 0);
  b_.files["zip://w.txt"] = "";
  b_.room = 4;
  uint32_t w = n7qFileOpen("zip://w.txt", "r+");
  ASSERT_NE(w, 0u);
  EXPECT_EQ(n7qFileWrite("abcdef", 1, 6, w), 0);
  EXPECT_EQ(TakeError(), (Err{kFileErrWriteFailed, 2}));
  b_.room = SIZE_MAX;
  Take(b_);
  EXPECT_EQ(n7qFileWrite("gh", 1, 2, w), 0);
  EXPECT_EQ(TakeError(), (Err{kFileErrWriteFailed, 2}));
  EXPECT_EQ(n7qFilePutChar('i', w), -1);
  EXPECT_EQ(TakeError(), (Err{kFileErrWriteFailed, 1}));
  for (const std::string& call : Take(b_)) EXPECT_EQ(call.find("write("), std::string::npos) << call;
  EXPECT_EQ(b_.files["zip://w.txt"], "abcd") << "nothing lands behind the lost bytes";
  ASSERT_EQ(n7qFileSeek(w, 0, 2), 0);
  EXPECT_EQ(n7qFileWrite("gh", 1, 2, w), 2);
  EXPECT_EQ(b_.files["zip://w.txt"], "abcdgh");
  // A flush lifts it too.
  b_.room = 0;
  EXPECT_EQ(n7qFileWrite("jk", 1, 2, w), 0);
  b_.room = SIZE_MAX;
  EXPECT_EQ(n7qFileWrite("jk", 1, 2, w), 0);
  EXPECT_EQ(n7qFileFlush(w), 0);
  EXPECT_EQ(n7qFileWrite("jk", 1, 2, w), 2);
  n7qFileClose(w);
  EXPECT_EQ(b_.files["zip://w.txt"], "abcdghjk");
}

TEST_F(UserFsTest, AfterTheRunItsHandlesReportAnAbsentDriver) {
  ASSERT_EQ(n7qFileAddUserFileSystem(&ta_), 0);
  uint32_t h = n7qFileOpen("arc/a.txt", "rb");
  ASSERT_NE(h, 0u);
  Take(a_);
  UserFsClearAll();
  char buf[4];
  EXPECT_EQ(n7qFileRead(buf, 1, 4, h), 0);
  EXPECT_EQ(TakeError(), (Err{kFileErrSlotAbsent, 2}));
  EXPECT_EQ(n7qFileSeek(h, 0, 0), 1);
  EXPECT_EQ(TakeError(), (Err{kFileErrSlotAbsent, 2}));
  EXPECT_EQ(n7qFileTell(h), -1);
  EXPECT_EQ(TakeError(), (Err{kFileErrSlotAbsent, 2}));
  EXPECT_EQ(a_.log, Log{}) << "nothing of the application is called any more";
  EXPECT_EQ(n7qFileCheckExists("arc/a.txt"), 0);
  EXPECT_EQ(n7qFileAddUserFileSystem(&ta_), 0) << "every table slot is free";
}

// A listing reads the folder once, however many names it holds, and gives them sorted, each
// once. (Finding which file system holds the folder opens it once more: the adaptor's folder
// test lists a name.)
TEST_F(UserFsTest, AListingReadsItsFolderOnce) {
  ASSERT_EQ(n7qFileAddUserFileSystem(&ta_), 0);
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) names.push_back("n" + std::to_string((i * 7919) % 1000) + ".dat");
  names.push_back(names[5]);
  a_.folders["zip://"] = names;
  Take(a_);
  FileList* list = n7qFileListDirectory("zip://");
  ASSERT_NE(list, nullptr);
  Log listed;
  char name[128];
  while (n7qFileListNext(list, name, sizeof name) == 0) listed.push_back(name);
  n7qFileListClose(list);
  Log opens;
  for (const std::string& call : Take(a_))
    if (call.rfind("dirOpen", 0) == 0) opens.push_back(call);
  EXPECT_EQ(opens, (Log{"dirOpen(zip://)", "dirOpen(zip://)"}));
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  EXPECT_EQ(listed, Log(names.begin(), names.end()));
}

// Re-entry: the application's function calls the File module again, which changes the
// current driver; the adaptor keeps using the table it started with.
TEST_F(UserFsTest, ReEntryReadsTheArchiveFromRom) {
  ASSERT_EQ(n7qFileAddUserFileSystem(&ta_), 0);
  ASSERT_EQ(n7qFileAddUserFileSystem(&tb_), 0);
  std::string archive;
  a_.folders["zip://"] = {"r.txt"};
  a_.hooks["dirOpen"] = [&] {
    uint32_t h = n7qFileOpen("rom://archive.bin", "rb");
    char buf[16];
    int32_t n = h ? n7qFileRead(buf, 1, sizeof buf, h) : 0;
    archive.assign(buf, n > 0 ? size_t(n) : 0);
    n7qFileClose(h);
  };
  EXPECT_EQ(n7qFileGetPathInt("zip://", 1), 1);
  EXPECT_EQ(archive, "ARCHIVE");
  // Every path is offered to it, rom:// ones too: leave out the tests of the archive's path.
  Log calls;
  for (const std::string& call : Take(a_))
    if (call.find("archive.bin") == std::string::npos) calls.push_back(call);
  EXPECT_EQ(calls, (Log{"dirOpen(zip://)", "dirNext(128)", "dirClose()"}));
}

TEST_F(UserFsTest, TheAdaptorKeepsItsTableWhenTheCurrentDriverChanges) {
  ASSERT_EQ(n7qFileAddUserFileSystem(&ta_), 0);
  ASSERT_EQ(n7qFileAddUserFileSystem(&tb_), 0);
  b_.files.clear();
  // Another thread (here: the open function itself) leaves the File module's current driver
  // on b's slot while a's size is being taken.
  FileDriverSlot* bSlot = nullptr;
  for (int i = kFileUserSlotFirst; i < kFileSlotCount; ++i)
    if (FileSlot(i)->present && FileSlot(i)->owner == 1) bSlot = FileSlot(i);
  ASSERT_NE(bSlot, nullptr);
  a_.hooks["open"] = [&] { FileState()->current = bSlot; };
  EXPECT_EQ(n7qFileGetPathInt("zip://r.txt", 4), 6);
  Log calls = Take(a_);
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(Log(calls.end() - 3, calls.end()), (Log{"seek(0,2)", "tell()", "close()"}));
  for (const std::string& call : Take(b_)) EXPECT_EQ(call.find("seek"), std::string::npos) << call;
  EXPECT_TRUE(a_.open.empty());
}

TEST_F(UserFsTest, AFileSystemRemovingItselfInACallback) {
  ASSERT_EQ(n7qFileAddUserFileSystem(&ta_), 0);
  a_.hooks["seek"] = [&] { EXPECT_EQ(n7qFileRemoveUserFileSystem(&ta_), 0); };
  EXPECT_EQ(n7qFileGetPathInt("zip://r.txt", 4), 6) << "its size is taken whole";
  EXPECT_TRUE(a_.open.empty()) << "the handle of the size test is closed";
  EXPECT_EQ(n7qFileCheckExists("zip://r.txt"), 0) << "and the file system is gone";
  // A read that removes it: the data read is still returned, its handle is closed.
  ASSERT_EQ(n7qFileAddUserFileSystem(&ta_), 0);
  uint32_t h = n7qFileOpen("arc/a.txt", "rb");
  ASSERT_NE(h, 0u);
  a_.hooks["read"] = [&] { EXPECT_EQ(n7qFileRemoveUserFileSystem(&ta_), 0); };
  char buf[8];
  EXPECT_EQ(n7qFileRead(buf, 1, 5, h), 5);
  EXPECT_EQ(std::string(buf, 5), "hello");
  EXPECT_TRUE(a_.open.empty());
  EXPECT_EQ(n7qFileClose(h), 1);
}

}  // namespace

namespace {

N7Q_APPCALL int FileEventHandler(uintptr_t, uintptr_t, uintptr_t, uintptr_t) { return 0; }

// The end of a run also drops every callback registered for the File device, and only those.
TEST(UserFsClearAllTest, DropsTheFileDevicesCallbacks) {
  ASSERT_EQ(0, LoaderHeapInit());
  ASSERT_EQ(0, ModuleStart(kModCallbacks | kModMemory | kModThreadCore));
  ASSERT_EQ(CallbackRegister(kFileErrorDevice, 4, 1, FileEventHandler, 0, 0, 0, 0), 0);
  ASSERT_EQ(CallbackRegister(kErrTimer, 4, 1, FileEventHandler, 0, 0, 0, 0), 0);
  ASSERT_EQ(CallbackIsRegistered(kFileErrorDevice, 1, 0), 1);
  UserFsClearAll();
  EXPECT_EQ(CallbackIsRegistered(kFileErrorDevice, 1, 0), 0);
  EXPECT_EQ(CallbackIsRegistered(kErrTimer, 1, 0), 1);
  CallbackRemoveAll();
  ModuleStop(kAllModules);
  LoaderHeapTerminate();
}

}  // namespace
