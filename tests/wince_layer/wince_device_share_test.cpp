// Two programs on one device: the named mutexes and top-level windows of one are the other's
// to find, ask, show and bring to the front; an ended program leaves none of them behind.
// The other program is a child process with its own copy of the layer; it joins the device
// after the fork (a joined layer's thread would not survive one), tells what it did through a
// pipe, and ends with _exit. The devices' tables lie in a runtime folder of the test's own.
// Folders and files that another user planted where the tables go are never written.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "layer_fixture.h"
#include "wince_api.h"

using namespace wce;

namespace {

enum : UINT { kAskIdentity = 0x8F01, kHang = 0x8010, kNote = 0x8011 };
constexpr LRESULT kIdentity = 0x5A17;

int to_parent = -1;  // the child's end of the pipe

void Tell(const std::string& what) { (void)!write(to_parent, (what + "\n").data(), what.size() + 1); }

LRESULT OtherProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case kAskIdentity: Tell("asked"); return kIdentity;
    case WM_ACTIVATE: Tell((wp & 0xFFFF) == WA_INACTIVE ? "inactive" : "active"); return 0;
    case kNote: Tell("note " + std::to_string(wp) + " " + std::to_string(lp)); return 0;
    case kHang: {
      // Busy between two looks at its queue, then gone without answering.
      Tell("hung");
      timespec pause{1, 0};
      nanosleep(&pause, nullptr);
      _exit(0);
    }
    case WM_CLOSE: Tell("close"); DestroyWindow(w); PostQuitMessage(0); return 0;
    default: return DefWindowProcW(w, m, wp, lp);
  }
}

// The other program: the mutex, its main window behind a second window of its own (as if the
// user had left it for another), "ready", then its message loop until it quits.
[[noreturn]] void OtherProgram(const std::string& root, int out) {
  to_parent = out;
  bool ok = WinceDeviceShare(root.c_str()) && CreateMutexW(nullptr, TRUE, u"n7q_game") != nullptr &&
            GetLastError() == ERROR_SUCCESS;
  WNDCLASSW c{};
  c.lpfnWndProc = OtherProc;
  c.lpszClassName = u"n7qMainWndClass";
  ok = ok && RegisterClassW(&c) != 0;
  HWND main = ok ? CreateWindowExW(0, u"n7qMainWndClass", u"game", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr, nullptr) : nullptr;
  c.lpszClassName = u"OtherShell";
  c.lpfnWndProc = DefWindowProcW;
  HWND shell = RegisterClassW(&c) != 0 ? CreateWindowExW(0, u"OtherShell", u"", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr, nullptr) : nullptr;
  if (main == nullptr || shell == nullptr || !SetForegroundWindow(shell)) {
    Tell("failed");
    _exit(1);
  }
  Tell("ready");
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  _exit(0);
}

// A folder of the test's own beside the sandbox, removed afterwards.
std::string MadeFolder(const char* what) {
  std::string pattern = std::string(N7Q_BINARY_DIR) + "/wince_" + what + "_XXXXXX";
  return mkdtemp(pattern.data()) != nullptr ? pattern : "";
}

void RemoveFolder(const std::string& folder) {
  if (folder.empty() || folder[0] != '/') return;
  std::string command = "rm -rf '" + folder + "'";
  EXPECT_EQ(system(command.c_str()), 0) << command;
}

class DeviceShareTest : public WinceTest {
 protected:
  void SetUp() override {
    WinceTest::SetUp();
    runtime_ = MadeFolder("runtime");
    temp_ = MadeFolder("temp");
    ASSERT_FALSE(runtime_.empty());
    ASSERT_FALSE(temp_.empty());
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    setenv("TMPDIR", temp_.c_str(), 1);
  }
  void TearDown() override {
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    if (from_child_ >= 0) close(from_child_);
    WinceTest::TearDown();
    unsetenv("XDG_RUNTIME_DIR");
    unsetenv("TMPDIR");
    RemoveFolder(runtime_);
    RemoveFolder(runtime_ + ".real");
    RemoveFolder(temp_);
  }

  // Starts the other program on the device of that folder (this test's "\" by default), then
  // joins this test's device.
  void StartOther(std::string device = "") {
    if (device.empty()) device = root_;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    child_ = fork();
    ASSERT_GE(child_, 0);
    if (child_ == 0) {
      close(fds[0]);
      OtherProgram(device, fds[1]);
    }
    close(fds[1]);
    from_child_ = fds[0];
    ASSERT_EQ(NextLine(), "ready");
    ASSERT_TRUE(WinceDeviceShare(root_.c_str()));
  }

  // The child's next line; "timed out waiting for the other program" after 10 s.
  std::string NextLine() {
    std::string line;
    char c;
    for (;;) {
      pollfd in{from_child_, POLLIN, 0};
      if (poll(&in, 1, 10000) <= 0) return "timed out waiting for the other program (after \"" + line + "\")";
      if (read(from_child_, &c, 1) != 1) return "the other program ended (after \"" + line + "\")";
      if (c == '\n') return line;
      line += c;
    }
  }

  // Its exit status, once it has ended.
  int Ended() {
    int status = 0;
    EXPECT_EQ(waitpid(child_, &status, 0), child_);
    child_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  static HWND FindByEnum(const char16_t* class_name) {
    struct Look {
      const char16_t* class_name;
      HWND found;
    } look{class_name, nullptr};
    EnumWindows(
        [](HWND h, LPARAM context) -> BOOL {
          Look* l = reinterpret_cast<Look*>(context);
          WCHAR name[64];
          if (GetClassNameW(h, name, 64) == 0 || std::u16string(name) != l->class_name) return TRUE;
          l->found = h;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&look));
    return look.found;
  }

  pid_t child_ = 0;
  int from_child_ = -1;
  std::string runtime_, temp_;  // XDG_RUNTIME_DIR and TMPDIR
};

TEST_F(DeviceShareTest, TheSecondProgramSeesTheFirstsMutexAndWindowAndHandsOverToIt) {
  StartOther();
  HANDLE same = CreateMutexW(nullptr, TRUE, u"n7q_game");
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(WaitForSingleObject(same, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the other program owns it";
  // Names are case-sensitive: a name differing in letter case is another mutex.
  HANDLE other = CreateMutexW(nullptr, TRUE, u"n7q_Game");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));

  HWND found = FindByEnum(u"n7qMainWndClass");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(FindWindowW(u"n7qmainwndclass", u"GAME"), found);
  EXPECT_TRUE(IsWindow(found));
  EXPECT_TRUE(IsWindowVisible(found));
  WCHAR title[16];
  EXPECT_EQ(GetWindowTextW(found, title, 16), 4);
  EXPECT_EQ(std::u16string(title), u"game");

  DWORD_PTR answer = 0;
  ASSERT_EQ(SendMessageTimeout(found, kAskIdentity, 0, 0, SMTO_NORMAL, 200, &answer), 1);
  EXPECT_EQ(answer, static_cast<DWORD_PTR>(kIdentity));
  EXPECT_EQ(NextLine(), "asked");
  EXPECT_TRUE(ShowWindow(found, SW_SHOW));
  EXPECT_TRUE(SetForegroundWindow(found));
  EXPECT_EQ(NextLine(), "active") << "the window behind came to the front of its program";
  EXPECT_TRUE(PostMessageW(found, kNote, 7, 9));
  EXPECT_EQ(NextLine(), "note 7 9");
  EXPECT_TRUE(PostMessageW(found, WM_CLOSE, 0, 0));
  EXPECT_EQ(NextLine(), "close");
  EXPECT_EQ(Ended(), 0);

  // Its window went with it; the mutex it owned is abandoned to this program's wait.
  EXPECT_FALSE(IsWindow(found));
  EXPECT_EQ(FindByEnum(u"n7qMainWndClass"), nullptr);
  EXPECT_EQ(WaitForSingleObject(same, 0), static_cast<DWORD>(WAIT_ABANDONED));
  EXPECT_TRUE(ReleaseMutex(same));
  CloseHandle(same);
  CloseHandle(other);
}

TEST_F(DeviceShareTest, AProgramThatWasKilledLeavesNeitherItsMutexNorItsWindow) {
  StartOther();
  HWND found = FindByEnum(u"n7qMainWndClass");
  ASSERT_NE(found, nullptr);
  kill(child_, SIGKILL);
  EXPECT_EQ(Ended(), -1);

  EXPECT_FALSE(IsWindow(found));
  EXPECT_EQ(FindWindowW(u"n7qMainWndClass", nullptr), nullptr);
  EXPECT_EQ(FindByEnum(u"n7qMainWndClass"), nullptr);
  DWORD_PTR answer = 0;
  EXPECT_EQ(SendMessageTimeout(found, kAskIdentity, 0, 0, SMTO_NORMAL, 200, &answer), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_FALSE(SetForegroundWindow(found));
  HANDLE fresh = CreateMutexW(nullptr, TRUE, u"n7q_game");
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)) << "the ended program's name is free";
  EXPECT_EQ(WaitForSingleObject(fresh, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  CloseHandle(fresh);
}

// The name of a host folder's device among the devices: by the folder's file identity.
std::string DeviceNameOf(const std::string& folder) {
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) return "";
  char name[64];
  snprintf(name, sizeof name, "%llx-%llx", static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino));
  return name;
}

TEST_F(DeviceShareTest, AKilledProgramWithNoSuccessorHasItsDeviceClearedByTheNextToJoinAny) {
  MakeHostFolder("elsewhere");  // another folder: another device
  std::string devices = runtime_ + "/wince-devices/";
  std::string table = devices + DeviceNameOf(Host("elsewhere"));
  StartOther(Host("elsewhere"));
  struct stat st;
  ASSERT_EQ(stat(table.c_str(), &st), 0) << table;
  kill(child_, SIGKILL);
  EXPECT_EQ(Ended(), -1);
  EXPECT_EQ(stat(table.c_str(), &st), 0) << "nothing cleared it yet";
  WinceReset();
  WinceSetRoot(root_.c_str());
  ASSERT_TRUE(WinceDeviceShare(root_.c_str()));
  EXPECT_NE(stat(table.c_str(), &st), 0) << table << " outlived its device's last program";
  // A device with a live program stays: this one's own.
  EXPECT_EQ(stat((devices + DeviceNameOf(root_)).c_str(), &st), 0);
  WinceReset();
  EXPECT_NE(stat((devices + DeviceNameOf(root_)).c_str(), &st), 0) << "the last program to leave takes its device's table along";
}

TEST_F(DeviceShareTest, ASendToAHungProgramGivesUpAtItsTimeOutAndFailsWhenItEnds) {
  StartOther();
  HWND found = FindByEnum(u"n7qMainWndClass");
  ASSERT_NE(found, nullptr);
  ASSERT_TRUE(PostMessageW(found, kHang, 0, 0));
  ASSERT_EQ(NextLine(), "hung");
  DWORD_PTR answer = 7;
  EXPECT_EQ(SendMessageTimeout(found, kAskIdentity, 0, 0, SMTO_NORMAL, 200, &answer), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  EXPECT_EQ(answer, 7u);
  // Without a time-out the sender waits until the program ends without answering.
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(SendMessageW(found, kAskIdentity, 0, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_EQ(Ended(), 0);
}

TEST_F(DeviceShareTest, AMutexReleasedInOneProgramIsTakenByAWaitInTheOther) {
  StartOther();
  HANDLE same = CreateMutexW(nullptr, FALSE, u"n7q_game");
  ASSERT_NE(same, nullptr);
  ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  HWND found = FindByEnum(u"n7qMainWndClass");
  ASSERT_NE(found, nullptr);
  // The other program ends while this one waits: the wait takes the abandoned mutex.
  ASSERT_TRUE(PostMessageW(found, WM_CLOSE, 0, 0));
  EXPECT_EQ(WaitForSingleObject(same, 10000), static_cast<DWORD>(WAIT_ABANDONED));
  EXPECT_EQ(NextLine(), "close");
  EXPECT_EQ(Ended(), 0);
  EXPECT_TRUE(ReleaseMutex(same));
  CloseHandle(same);
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Where the tables go, as another user or a careless one may have left it. The user's own
// file "victim" beside it must stay as it was, byte for byte; where the folder is not the
// user's own the program runs alone and the note names what it refused.
struct PlantCase {
  const char* what;
  bool needs_root;  // gives a folder to another user
  // Given the runtime and temporary folders, the device's name and the victim's path.
  std::function<void(const std::string& runtime, const std::string& temp, const std::string& device,
                     const std::string& victim)> plant;
  const char* devices;  // where the tables then lie: "runtime", "temp", or nullptr (alone)
  const char* note;     // what the note names when alone
};

constexpr uid_t kNobody = 65534;

void Plant(const std::string& devices, const std::string& device, const std::string& victim, bool hard = false) {
  ASSERT_EQ(mkdir(devices.c_str(), 0700), 0) << devices;
  ASSERT_EQ(mkdir((devices + "/" + device).c_str(), 0700), 0);
  std::string table = devices + "/" + device + "/table";
  ASSERT_EQ(hard ? link(victim.c_str(), table.c_str()) : symlink(victim.c_str(), table.c_str()), 0) << table;
}

TEST_F(DeviceShareTest, TablesGoOnlyWhereTheUserAloneWritesAndNeverThroughALink) {
  const std::string uid = std::to_string(getuid());
  const PlantCase cases[] = {
      {"a runtime folder of the user's own", false, [](auto&, auto&, auto&, auto&) {}, "runtime", ""},
      {"a runtime folder of another user's", true,
       [](auto& runtime, auto&, auto&, auto&) { ASSERT_EQ(chown(runtime.c_str(), kNobody, kNobody), 0); }, "temp", ""},
      {"a runtime folder open to all", false,
       [](auto& runtime, auto&, auto&, auto&) { ASSERT_EQ(chmod(runtime.c_str(), 0777), 0); }, "temp", ""},
      {"a runtime folder reached through a link", false,
       [](auto& runtime, auto&, auto&, auto&) {
         ASSERT_EQ(rename(runtime.c_str(), (runtime + ".real").c_str()), 0);
         ASSERT_EQ(symlink((runtime + ".real").c_str(), runtime.c_str()), 0);
       },
       "temp", ""},
      {"another user's devices folder with a linked table", true,
       [uid](auto& runtime, auto& temp, auto& device, auto& victim) {
         ASSERT_EQ(chmod(runtime.c_str(), 0777), 0);
         Plant(temp + "/wince-devices-" + uid, device, victim);
         ASSERT_EQ(chown((temp + "/wince-devices-" + uid).c_str(), kNobody, kNobody), 0);
       },
       nullptr, "is not this user's own (owner 65534"},
      {"a devices folder open to all with a linked table", false,
       [uid](auto& runtime, auto& temp, auto& device, auto& victim) {
         ASSERT_EQ(chmod(runtime.c_str(), 0777), 0);
         Plant(temp + "/wince-devices-" + uid, device, victim);
         ASSERT_EQ(chmod((temp + "/wince-devices-" + uid).c_str(), 0777), 0);
       },
       nullptr, "mode 0777"},
      {"a devices folder that links to a folder with a linked table", false,
       [uid](auto& runtime, auto& temp, auto& device, auto& victim) {
         ASSERT_EQ(chmod(runtime.c_str(), 0777), 0);
         Plant(temp + "/theirs", device, victim);
         ASSERT_EQ(symlink((temp + "/theirs").c_str(), (temp + "/wince-devices-" + uid).c_str()), 0);
       },
       nullptr, "is a link"},
      {"another user's device folder in the user's own", true,
       [](auto& runtime, auto&, auto& device, auto& victim) {
         Plant(runtime + "/wince-devices", device, victim);
         ASSERT_EQ(chown((runtime + "/wince-devices/" + device).c_str(), kNobody, kNobody), 0);
       },
       nullptr, "is not this user's own"},
      {"a linked table in the user's own folder", false,
       [](auto& runtime, auto&, auto& device, auto& victim) { Plant(runtime + "/wince-devices", device, victim); },
       nullptr, "table is a link"},
      {"a table that is a second name of the user's file", false,
       [](auto& runtime, auto&, auto& device, auto& victim) { Plant(runtime + "/wince-devices", device, victim, true); },
       nullptr, "table is not a file of this user's own"},
  };
  const std::string victim_bytes = "the user's own file, 29 bytes";
  for (const PlantCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_root && geteuid() != 0) continue;  // only root gives a folder away
    WinceReset();
    WinceSetRoot(root_.c_str());
    RemoveFolder(runtime_);
    RemoveFolder(runtime_ + ".real");
    RemoveFolder(temp_);
    ASSERT_EQ(mkdir(runtime_.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(temp_.c_str(), 0700), 0);
    const std::string victim = temp_ + "/victim";
    std::ofstream(victim, std::ios::binary) << victim_bytes;
    const std::string device = DeviceNameOf(root_);
    c.plant(runtime_, temp_, device, victim);
    if (HasFatalFailure()) return;

    bool joined = WinceDeviceShare(root_.c_str());
    EXPECT_EQ(FileBytes(victim), victim_bytes);
    if (c.devices == nullptr) {
      EXPECT_FALSE(joined);
      std::string note = WinceDeviceShareNote();
      EXPECT_NE(note.find(c.note), std::string::npos) << note;
      EXPECT_EQ(note.find('\n'), std::string::npos) << note;
      // Alone, the program still has its own mutexes.
      HANDLE m = CreateMutexW(nullptr, TRUE, u"n7q_game");
      EXPECT_NE(m, nullptr);
      CloseHandle(m);
      continue;
    }
    EXPECT_TRUE(joined);
    EXPECT_STREQ(WinceDeviceShareNote(), "");
    std::string devices = std::string(c.devices) == "runtime" ? runtime_ + "/wince-devices" : temp_ + "/wince-devices-" + uid;
    struct stat st;
    ASSERT_EQ(lstat((devices + "/" + device + "/table").c_str(), &st), 0) << devices;
    EXPECT_TRUE(S_ISREG(st.st_mode));
    ASSERT_EQ(lstat(devices.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
  }
}

}  // namespace
