// One device, several programs. Each program started on the device is a process of this
// machine, so what a device's kernel keeps for all of them, the named mutexes and the top-level
// windows, lies in a table file that every program of the device maps, changed under a lock
// on that file. The device is its folder (by the folder's file identity); its table lives in
// a folder of the user's own outside the device's files: the user's runtime folder, else one
// in the machine's temporary folder. Any user can make names in the temporary folder, so the
// folders are taken only as opened and checked (the user's, written by nobody else), and every
// file in them is opened through the checked folder and never through a link; where that
// does not hold, the program has the device to itself.
// A program's life is a lock it holds on a file of its own: the system drops it when the
// process ends however it ends, so the next program that looks finds the entries of an ended
// program gone and clears them. A message for another program's window travels as a datagram
// to that program's socket, where a thread of its layer hands it to the window's thread, as a
// device hands a message to the thread that owns the window; answers travel back the same way.

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "device_share.h"
#include "device_socket.h"
#include "layer_internal.h"
#include "windows_internal.h"
#include "wince_control.h"

namespace wce {
namespace {

enum : uint32_t {
  kMagic = 0x4E37440Cu,  // changes with the table's layout
  kPrograms = 64,
  kWindows = 256,
  kMutexes = 64,
  kHolders = 16,
  kClassUnits = 64,
  kTitleUnits = 128,
  kNameUnits = 261,
  kTickMs = 50,      // how often the listener looks at waits on other programs
  kSendTries = 200,  // a full socket is tried again every millisecond this often
};
// Another program's window: this bit, the slot's generation and the slot. Local windows lie
// far below (windows_internal.h).
constexpr uintptr_t kForeignBase = 0x40000000u;
constexpr uintptr_t kForeignMask = 0xF0000000u;

struct SharedWindow {
  int32_t pid;  // 0: a free slot
  uint32_t local;  // its handle in its own program
  uint32_t raised;  // the device's raise count when it last came to the top
  uint16_t gen;
  uint8_t visible, pad;
  char16_t class_name[kClassUnits];
  char16_t title[kTitleUnits];
};
struct SharedMutex {
  uint8_t used, abandoned;
  uint16_t pad;
  int32_t owner_pid;  // 0 when free
  uint32_t owner_thread, count;
  int32_t holders[kHolders];  // the programs with a handle on it (0: none)
  char16_t name[kNameUnits];
};
struct DeviceTable {
  uint32_t magic, size, raises;
  int32_t programs[kPrograms];  // the programs that joined (0: none)
  SharedWindow windows[kWindows];
  SharedMutex mutexes[kMutexes];
};

struct Packet {
  uint32_t ask;  // DeviceAsk
  int32_t from;
  uint32_t id, window, message, ok;
  uint64_t wparam, lparam, result;
};

struct Pending {
  uint32_t id;
  int32_t pid;
  SentMessage* sent;
};

struct ShareState {
  bool joined = false;
  int32_t pid = 0;
  int devices_fd = -1;  // the folder of every device's folder
  std::string name;     // the device's folder there
  int folder_fd = -1;   // the device's table, lock files and sockets
  std::string via;      // the device's folder through its descriptor, for the sockets' names
  std::string note;     // why the device could not be joined safely ("" when it was)
  int table_fd = -1, alive_fd = -1, socket_fd = -1;
  DeviceTable* table = nullptr;
  pthread_t listener{};
  std::atomic<bool> stop{false};
  std::vector<Pending> pending;
  uint32_t next_id = 1;
  int mutex_waiters = 0;
  bool exit_hook = false;
};
ShareState share;

std::string NameOf(int32_t pid, const char* what) { return std::to_string(pid) + what; }
// A socket is named by a path: this one reaches the device's folder through its descriptor.
std::string SocketPathOf(int32_t pid) { return share.via + NameOf(pid, ".sock"); }

constexpr int kFolderOpen = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A folder opened that only this user writes: its own, no link, writable by nobody else.
// Else -1, with why said in the note.
int CheckedFolder(int fd, const std::string& shown) {
  if (fd < 0) {
    share.note = shown + (errno == ELOOP || errno == ENOTDIR ? " is a link or no folder"
                                                             : " cannot be opened: " + std::string(strerror(errno)));
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    char facts[64];
    snprintf(facts, sizeof facts, " is not this user's own (owner %u, mode %04o)", static_cast<unsigned>(st.st_uid),
             static_cast<unsigned>(st.st_mode & 07777));
    share.note = shown + facts;
    close(fd);
    return -1;
  }
  return fd;
}

// The folder name in parent, made when missing, then opened and checked.
int OwnFolder(int parent, const char* name, const std::string& shown) {
  if (mkdirat(parent, name, 0700) != 0 && errno != EEXIST) {
    share.note = shown + " cannot be made: " + strerror(errno);
    return -1;
  }
  return CheckedFolder(openat(parent, name, kFolderOpen), shown);
}

// The folder of the devices' folders: in the user's runtime folder when that is the user's
// own, else in the temporary folder. -1 (the note says why) when neither is safe.
int DevicesFolder() {
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    int top = CheckedFolder(open(runtime, kFolderOpen), runtime);
    int fd = top >= 0 ? OwnFolder(top, "wince-devices", std::string(runtime) + "/wince-devices") : -1;
    if (top >= 0) close(top);
    if (fd >= 0) return fd;
  }
  const char* temp = getenv("TMPDIR");
  std::string base = temp != nullptr && temp[0] == '/' ? temp : "/tmp";
  int top = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (top < 0) {
    share.note = base + " cannot be opened: " + strerror(errno);
    return -1;
  }
  std::string name = "wince-devices-" + std::to_string(getuid());
  int fd = OwnFolder(top, name.c_str(), base + "/" + name);
  close(top);
  if (fd >= 0) share.note.clear();  // the runtime folder's refusal left no harm
  return fd;
}

// A file of the device's folder: never through a link.
int OpenIn(int folder, const std::string& name, int flags) {
  return openat(folder, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0600);
}

// The table file's lock, for one change or look (the layer lock keeps this program's threads
// apart; this keeps the programs apart).
struct TableLock {
  TableLock() {
    while (flock(share.table_fd, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~TableLock() { flock(share.table_fd, LOCK_UN); }
};

bool Alive(int32_t pid) {
  if (pid == share.pid) return true;
  int fd = OpenIn(share.folder_fd, NameOf(pid, ".alive"), O_RDONLY);
  if (fd < 0) return false;
  bool alive = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return alive;
}

void ForgetProgram(int32_t pid) {
  DeviceTable* t = share.table;
  for (int32_t& p : t->programs) {
    if (p == pid) p = 0;
  }
  for (SharedWindow& w : t->windows) {
    if (w.pid == pid) w.pid = 0;
  }
  for (SharedMutex& m : t->mutexes) {
    if (!m.used) continue;
    if (m.owner_pid == pid) m.owner_pid = 0, m.owner_thread = 0, m.count = 0, m.abandoned = 1;
    bool held = false;
    for (int32_t& h : m.holders) {
      if (h == pid) h = 0;
      held |= h != 0;
    }
    if (!held) m = SharedMutex{};
  }
  if (pid != share.pid) {
    unlinkat(share.folder_fd, NameOf(pid, ".alive").c_str(), 0);
    unlinkat(share.folder_fd, NameOf(pid, ".sock").c_str(), 0);
  }
}

// Clears what ended programs left. Table lock held.
void Purge() {
  std::vector<int32_t> seen, dead;
  auto look = [&](int32_t pid) {
    if (pid == 0 || pid == share.pid || std::find(seen.begin(), seen.end(), pid) != seen.end()) return;
    seen.push_back(pid);
    if (!Alive(pid)) dead.push_back(pid);
  };
  for (int32_t pid : share.table->programs) look(pid);
  for (const SharedWindow& w : share.table->windows) look(w.pid);
  for (const SharedMutex& m : share.table->mutexes) {
    if (!m.used) continue;
    look(m.owner_pid);
    for (int32_t h : m.holders) look(h);
  }
  for (int32_t pid : dead) ForgetProgram(pid);
}

void CopyUnits(char16_t* to, size_t units, const std::u16string& from) {
  size_t n = std::min(from.size(), units - 1);
  from.copy(to, n);
  to[n] = 0;
}

HWND ForeignHandle(uint32_t slot) {
  return reinterpret_cast<HWND>(kForeignBase | (uintptr_t{share.table->windows[slot].gen} << 12) | (uintptr_t{slot} << 2));
}

// Another live program's window: false when none; its row is copied.
bool ForeignWindow(HWND window, SharedWindow* row) {
  if (!share.joined || !DeviceWindowForm(window)) return false;
  uintptr_t v = reinterpret_cast<uintptr_t>(window) & ~uintptr_t{3};
  uint32_t slot = static_cast<uint32_t>((v >> 2) & 0x3FF), gen = static_cast<uint32_t>((v >> 12) & 0xFFFF);
  if (slot >= kWindows) return false;
  TableLock lock;
  const SharedWindow& w = share.table->windows[slot];
  if (w.pid == 0 || w.pid == share.pid || w.gen != gen) return false;
  if (!Alive(w.pid)) {
    ForgetProgram(w.pid);
    return false;
  }
  *row = w;
  return true;
}

// Sends a packet to a program; a full socket is tried again, with the layer lock given up
// meanwhile so that this program's own listener can go on. False when the program is gone.
bool SendPacket(int32_t pid, Packet p) {
  p.from = share.pid;
  std::string to = SocketPathOf(pid);
  for (uint32_t tries = 0;; ++tries) {
    devsock::Sent sent = devsock::SendTo(share.socket_fd, to.c_str(), &p, sizeof p);
    if (sent == devsock::Sent::Ok) return true;
    if (sent == devsock::Sent::Gone || tries >= kSendTries) return false;
    LayerUnlock();
    timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
    LayerLock();
  }
}

// ---- The listener: what other programs ask of this one's windows ---------------------------
void Answer(int32_t pid, uint32_t id, LRESULT result, bool ok) {
  Packet p{static_cast<uint32_t>(DeviceAsk::Reply), 0, id, 0, 0, ok ? 1u : 0u, 0, 0, static_cast<uint64_t>(result)};
  SendPacket(pid, p);
}

void Handle(const Packet& p) {
  DeviceAsk ask = static_cast<DeviceAsk>(p.ask);
  if (ask == DeviceAsk::Reply) {
    for (size_t i = 0; i < share.pending.size(); ++i) {
      Pending& pending = share.pending[i];
      if (pending.id != p.id || pending.pid != p.from) continue;
      SentMessage* s = pending.sent;
      s->result = static_cast<LRESULT>(p.result);
      s->failed = p.ok == 0;
      s->done = true;
      share.pending.erase(share.pending.begin() + static_cast<long>(i));
      LayerWakeThread(s->sender);
      return;
    }
    return;  // its sender stopped waiting
  }
  HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(p.window));
  Window* w = WindowOf(window);
  ThreadRecord* t = w != nullptr && !w->destroying ? ThreadById(w->thread) : nullptr;
  if (t == nullptr) {
    if (ask == DeviceAsk::Send) Answer(p.from, p.id, 0, false);
    return;
  }
  if (ask == DeviceAsk::Post) {
    PostLocked(window, p.message, static_cast<WPARAM>(p.wparam), static_cast<LPARAM>(p.lparam));
    return;
  }
  // Sent messages, showing and activation run on the window's thread, as its own calls would.
  SentMessage* s = new SentMessage{window, p.message, static_cast<WPARAM>(p.wparam), static_cast<LPARAM>(p.lparam),
                                   0, false, false, false, ask != DeviceAsk::Send, nullptr};
  s->device_ask = p.ask;
  s->device_from = p.from;
  s->device_id = p.id;
  t->sent.push_back(s);
  LayerWakeThread(t);
}

// Sends whose receiving program ended fail; waits on another program's mutex look again.
void Tick() {
  for (size_t i = share.pending.size(); i-- > 0;) {
    if (Alive(share.pending[i].pid)) continue;
    SentMessage* s = share.pending[i].sent;
    s->failed = true;
    s->done = true;
    share.pending.erase(share.pending.begin() + static_cast<long>(i));
    LayerWakeThread(s->sender);
  }
  if (share.mutex_waiters > 0) LayerChanged();
}

void* Listen(void*) {
  while (!share.stop.load()) {
    bool ready = devsock::WaitReadable(share.socket_fd, kTickMs);
    LayerLock();
    if (ready) {
      Packet p;
      while (devsock::Receive(share.socket_fd, &p, sizeof p)) Handle(p);
    }
    Tick();
    LayerUnlock();
  }
  return nullptr;
}

void CloseAll() {
  if (share.table != nullptr) munmap(share.table, sizeof(DeviceTable));
  for (int* fd : {&share.table_fd, &share.alive_fd, &share.folder_fd, &share.devices_fd}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  devsock::Close(share.socket_fd);
  share.socket_fd = -1;
  share.table = nullptr;
}

void LeaveAtExit() { DeviceShareLeave(); }

// The names in a folder opened (. and .. left out).
std::vector<std::string> NamesIn(int folder) {
  std::vector<std::string> names;
  int fd = dup(folder);
  DIR* d = fd >= 0 ? fdopendir(fd) : nullptr;
  if (d == nullptr) {
    if (fd >= 0) close(fd);
    return names;
  }
  rewinddir(d);
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  return names;
}

// A program killed before it could leave leaves its device's table behind when no program
// comes after it; the devices none of whose programs lives any more are cleared away here.
// Their table's lock keeps this apart from a program joining one of them.
void SweepEndedDevices(int devices, const std::string& own) {
  std::vector<std::string> all = NamesIn(devices);
  if (all.size() > 256) all.resize(256);
  for (const std::string& device : all) {
    if (device == own) continue;
    int folder = openat(devices, device.c_str(), kFolderOpen);
    if (folder < 0) continue;
    int table = OpenIn(folder, "table", O_RDWR);
    if (table < 0 || flock(table, LOCK_EX | LOCK_NB) != 0) {
      if (table >= 0) close(table);
      close(folder);
      continue;
    }
    std::vector<std::string> names = NamesIn(folder);
    bool alive = false;
    for (const std::string& name : names) {
      if (name.size() <= 6 || name.compare(name.size() - 6, 6, ".alive") != 0) continue;
      int fd = OpenIn(folder, name, O_RDONLY);
      alive |= fd >= 0 && flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
      if (fd >= 0) close(fd);
    }
    if (!alive) {
      for (const std::string& name : names) unlinkat(folder, name.c_str(), 0);
      unlinkat(devices, device.c_str(), AT_REMOVEDIR);
    }
    close(table);
    close(folder);
  }
}

// The device's table in its folder, made when missing, and locked; -1 (the note says why)
// when it cannot be had safely. The last program to leave removes table and folder: one
// opened just before that is opened again.
int TableOpen() {
  for (int tries = 0; tries < 10; ++tries) {
    if (share.folder_fd >= 0) close(share.folder_fd);
    share.folder_fd = OwnFolder(share.devices_fd, share.name.c_str(), "the device's folder " + share.name);
    if (share.folder_fd < 0) return -1;
    int fd = OpenIn(share.folder_fd, "table", O_RDWR | O_CREAT | O_EXCL);
    if (fd < 0 && errno == EEXIST) fd = OpenIn(share.folder_fd, "table", O_RDWR);
    if (fd < 0 && errno == ENOENT) continue;  // it went meanwhile
    if (fd < 0) {
      share.note = "the device's table " + share.name + "/table " +
                   (errno == ELOOP ? std::string("is a link") : "cannot be opened: " + std::string(strerror(errno)));
      return -1;
    }
    flock(fd, LOCK_EX);
    struct stat opened, named, folder, folder_named;
    bool here = fstat(fd, &opened) == 0 && fstatat(share.folder_fd, "table", &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                opened.st_ino == named.st_ino && fstat(share.folder_fd, &folder) == 0 &&
                fstatat(share.devices_fd, share.name.c_str(), &folder_named, AT_SYMLINK_NOFOLLOW) == 0 &&
                folder.st_ino == folder_named.st_ino;
    if (!here) {
      close(fd);
      continue;
    }
    // Only a table this user made is changed: never a file linked in.
    if (!S_ISREG(opened.st_mode) || opened.st_uid != geteuid() || opened.st_nlink != 1) {
      share.note = "the device's table " + share.name + "/table is not a file of this user's own";
      close(fd);
      return -1;
    }
    return fd;
  }
  share.note = "the device's folder " + share.name + " kept going away";
  return -1;
}

}  // namespace

bool DeviceShared() { return share.joined; }

bool DeviceWindowForm(HWND window) {
  return (reinterpret_cast<uintptr_t>(window) & kForeignMask) == kForeignBase;
}

bool DeviceWindowFactsOf(HWND window, DeviceWindowFacts* facts) {
  SharedWindow w;
  if (!ForeignWindow(window, &w)) return false;
  *facts = DeviceWindowFacts{w.class_name, w.title, w.visible != 0};
  return true;
}

std::vector<HWND> DeviceWindowsOfOthers() {
  std::vector<HWND> out;
  if (!share.joined) return out;
  TableLock lock;
  Purge();
  std::vector<uint32_t> slots;
  for (uint32_t i = 0; i < kWindows; ++i) {
    int32_t pid = share.table->windows[i].pid;
    if (pid != 0 && pid != share.pid) slots.push_back(i);
  }
  std::sort(slots.begin(), slots.end(), [](uint32_t a, uint32_t b) {
    return share.table->windows[a].raised > share.table->windows[b].raised;
  });
  for (uint32_t slot : slots) out.push_back(ForeignHandle(slot));
  return out;
}

void DeviceWindowPublish(const Window* window, bool raised) {
  if (!share.joined || window == nullptr || window->parent != nullptr) return;
  uint32_t local = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window->handle));
  TableLock lock;
  DeviceTable* t = share.table;
  SharedWindow* slot = nullptr;
  for (int pass = 0; pass < 2 && slot == nullptr; ++pass) {
    for (SharedWindow& w : t->windows) {
      if (w.pid == share.pid && w.local == local) slot = &w;
    }
    for (SharedWindow& w : t->windows) {
      if (slot == nullptr && w.pid == 0) {
        slot = &w;
        slot->pid = share.pid;
        slot->local = local;
        ++slot->gen;
      }
    }
    if (slot == nullptr) Purge();  // a full table may hold ended programs' windows
  }
  if (slot == nullptr) return;  // the device's table is full: the others do not see it
  CopyUnits(slot->class_name, kClassUnits, WindowClassName(window->handle));
  CopyUnits(slot->title, kTitleUnits, window->title);
  slot->visible = window->visible ? 1 : 0;
  if (raised) slot->raised = ++t->raises;
}

void DeviceWindowWithdraw(HWND local) {
  if (!share.joined) return;
  uint32_t value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(local));
  TableLock lock;
  for (SharedWindow& w : share.table->windows) {
    if (w.pid == share.pid && w.local == value) w.pid = 0;
  }
}

bool DeviceWindowAsk(HWND window, DeviceAsk ask, UINT message, WPARAM wparam, LPARAM lparam) {
  SharedWindow w;
  if (!ForeignWindow(window, &w)) return SetLastError(ERROR_INVALID_WINDOW_HANDLE), false;
  Packet p{static_cast<uint32_t>(ask), 0, 0, w.local, message, 0, static_cast<uint64_t>(wparam), static_cast<uint64_t>(lparam), 0};
  return SendPacket(w.pid, p) || (SetLastError(ERROR_INVALID_WINDOW_HANDLE), false);
}

bool DeviceSendStart(SentMessage* s) {
  SharedWindow w;
  if (!ForeignWindow(s->window, &w)) return SetLastError(ERROR_INVALID_WINDOW_HANDLE), false;
  uint32_t id = share.next_id++;
  share.pending.push_back(Pending{id, w.pid, s});
  Packet p{static_cast<uint32_t>(DeviceAsk::Send), 0, id, w.local, s->message, 0,
           static_cast<uint64_t>(s->wparam), static_cast<uint64_t>(s->lparam), 0};
  if (SendPacket(w.pid, p)) return true;
  DeviceSendDrop(s);
  return SetLastError(ERROR_INVALID_WINDOW_HANDLE), false;
}

void DeviceSendDrop(SentMessage* s) {
  for (size_t i = 0; i < share.pending.size(); ++i) {
    if (share.pending[i].sent == s) share.pending.erase(share.pending.begin() + static_cast<long>(i));
  }
}

void DeviceSendAnswer(const SentMessage* s, LRESULT result, bool ok) {
  if (share.joined) Answer(s->device_from, s->device_id, result, ok);
}

// ---- Named mutexes ---------------------------------------------------------------------------
int DeviceMutexOpen(const std::u16string& name, bool initial_owner, DWORD thread_id, bool* existed) {
  *existed = false;
  TableLock lock;
  Purge();
  DeviceTable* t = share.table;
  int free_slot = -1;
  for (int i = 0; i < static_cast<int>(kMutexes); ++i) {
    SharedMutex& m = t->mutexes[i];
    if (!m.used) {
      if (free_slot < 0) free_slot = i;
      continue;
    }
    if (name != m.name) continue;
    *existed = true;
    bool listed = false;
    for (int32_t h : m.holders) listed |= h == share.pid;
    for (int32_t& h : m.holders) {
      if (!listed && h == 0) h = share.pid, listed = true;
    }
    if (!listed) return SetLastError(ERROR_TOO_MANY_OPEN_FILES), -1;
    return i;
  }
  if (free_slot < 0 || name.size() >= kNameUnits) return SetLastError(ERROR_TOO_MANY_OPEN_FILES), -1;
  SharedMutex& m = t->mutexes[free_slot];
  m = SharedMutex{};
  m.used = 1;
  m.holders[0] = share.pid;
  CopyUnits(m.name, kNameUnits, name);
  if (initial_owner) m.owner_pid = share.pid, m.owner_thread = thread_id, m.count = 1;
  return free_slot;
}

DWORD DeviceMutexTryTake(int slot, DWORD thread_id) {
  TableLock lock;
  Purge();
  SharedMutex& m = share.table->mutexes[slot];
  if (m.owner_pid != 0 && (m.owner_pid != share.pid || m.owner_thread != thread_id)) return WAIT_TIMEOUT;
  m.owner_pid = share.pid;
  m.owner_thread = thread_id;
  ++m.count;
  if (m.abandoned) {
    m.abandoned = 0;
    return WAIT_ABANDONED;
  }
  return WAIT_OBJECT_0;
}

DWORD DeviceMutexRelease(int slot, DWORD thread_id) {
  TableLock lock;
  SharedMutex& m = share.table->mutexes[slot];
  if (m.owner_pid != share.pid || m.owner_thread != thread_id) return ERROR_NOT_OWNER;
  if (--m.count == 0) m.owner_pid = 0, m.owner_thread = 0;
  return ERROR_SUCCESS;
}

void DeviceMutexClose(int slot) {
  if (!share.joined) return;
  TableLock lock;
  SharedMutex& m = share.table->mutexes[slot];
  if (m.owner_pid == share.pid) m.owner_pid = 0, m.owner_thread = 0, m.count = 0, m.abandoned = 1;
  bool held = false;
  for (int32_t& h : m.holders) {
    if (h == share.pid) h = 0;
    held |= h != 0;
  }
  if (!held) m = SharedMutex{};
}

void DeviceMutexesAbandon(DWORD thread_id) {
  if (!share.joined) return;
  TableLock lock;
  for (SharedMutex& m : share.table->mutexes) {
    if (m.used && m.owner_pid == share.pid && m.owner_thread == thread_id) {
      m.owner_pid = 0, m.owner_thread = 0, m.count = 0, m.abandoned = 1;
    }
  }
}

void DeviceMutexWaiters(int delta) { share.mutex_waiters += delta; }

// ---- Joining and leaving ---------------------------------------------------------------------
bool WinceDeviceShare(const char* host_folder) {
  DeviceShareLeave();
  share.note.clear();
  struct stat device;
  if (host_folder == nullptr || stat(host_folder, &device) != 0 || !S_ISDIR(device.st_mode)) return false;
  char name[64];
  snprintf(name, sizeof name, "%llx-%llx", static_cast<unsigned long long>(device.st_dev),
           static_cast<unsigned long long>(device.st_ino));

  LayerLock();
  share.name = name;
  share.pid = static_cast<int32_t>(getpid());
  share.stop = false;
  share.devices_fd = DevicesFolder();
  if (share.devices_fd >= 0) SweepEndedDevices(share.devices_fd, share.name);
  share.table_fd = share.devices_fd >= 0 ? TableOpen() : -1;
  bool ok = share.table_fd >= 0;
  if (ok) {
    TableLock lock;  // already held: the removal test above took it
    share.via = "/proc/self/fd/" + std::to_string(share.folder_fd) + "/";
    struct stat st;
    ok = fstat(share.table_fd, &st) == 0 && (st.st_size == sizeof(DeviceTable) || ftruncate(share.table_fd, sizeof(DeviceTable)) == 0);
    void* map = ok ? mmap(nullptr, sizeof(DeviceTable), PROT_READ | PROT_WRITE, MAP_SHARED, share.table_fd, 0) : MAP_FAILED;
    ok = map != MAP_FAILED;
    if (ok) {
      share.table = static_cast<DeviceTable*>(map);
      if (share.table->magic != kMagic || share.table->size != sizeof(DeviceTable)) {
        memset(share.table, 0, sizeof(DeviceTable));
        share.table->magic = kMagic;
        share.table->size = sizeof(DeviceTable);
      }
      // What an ended program of the same number left is not this one's.
      ForgetProgram(share.pid);
      Purge();
      // This program's life: a lock the system drops when the process ends.
      std::string alive = NameOf(share.pid, ".alive");
      unlinkat(share.folder_fd, alive.c_str(), 0);
      share.alive_fd = OpenIn(share.folder_fd, alive, O_RDWR | O_CREAT | O_EXCL);
      ok = share.alive_fd >= 0 && flock(share.alive_fd, LOCK_EX | LOCK_NB) == 0;
      share.socket_fd = ok ? devsock::OpenBound(SocketPathOf(share.pid).c_str()) : -1;
      ok = share.socket_fd >= 0;
      int32_t* free_row = nullptr;
      for (int32_t& p : share.table->programs) {
        if (free_row == nullptr && p == 0) free_row = &p;
      }
      ok = ok && free_row != nullptr;  // a device of 64 programs is full
      if (ok) *free_row = share.pid;
    }
  }
  ok = ok && pthread_create(&share.listener, nullptr, Listen, nullptr) == 0;
  share.joined = ok;
  if (!ok) CloseAll();
  LayerUnlock();
  if (ok && !share.exit_hook) {
    share.exit_hook = true;
    atexit(LeaveAtExit);  // before the layer's own state goes
  }
  return ok;
}

const char* WinceDeviceShareNote() { return share.note.c_str(); }

void DeviceShareLeave() {
  LayerLock();
  bool joined = share.joined;
  share.joined = false;
  LayerUnlock();
  if (!joined) return;
  share.stop = true;
  pthread_join(share.listener, nullptr);
  LayerLock();
  {
    TableLock lock;
    ForgetProgram(share.pid);
    Purge();
    bool last = true;
    for (int32_t p : share.table->programs) last &= p == 0;
    if (last) {  // the device's table goes with its last program
      unlinkat(share.folder_fd, "table", 0);
      unlinkat(share.folder_fd, NameOf(share.pid, ".sock").c_str(), 0);
      unlinkat(share.folder_fd, NameOf(share.pid, ".alive").c_str(), 0);
      unlinkat(share.devices_fd, share.name.c_str(), AT_REMOVEDIR);
    }
  }
  for (Pending& p : share.pending) {
    p.sent->failed = true;
    p.sent->done = true;
    LayerWakeThread(p.sent->sender);
  }
  share.pending.clear();
  unlinkat(share.folder_fd, NameOf(share.pid, ".sock").c_str(), 0);
  unlinkat(share.folder_fd, NameOf(share.pid, ".alive").c_str(), 0);
  CloseAll();
  share.mutex_waiters = 0;
  LayerUnlock();
}

}  // namespace wce
