// Feeds arbitrary UTF-16 names to the device's file calls over a folder of its own whose
// entries include links that lead out, a folder link out and names that are no UTF-8.
// Whatever the name: nothing outside the folder is read, made, changed or removed; a file or
// folder made by a name is removed by the same name; a move that worked moves back.
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "wince_api.h"
#include "wince_control.h"

namespace {

// Filled in by Once on the first input and kept for the life of the process; an empty base means
// nothing is set up yet. All inputs share this one tree, so each operation has to undo what it
// did.
std::string base, root, outside;
const char kSecret[] = "SECRET";

int RemoveEntry(const char* path, const struct stat*, int, FTW*) { return remove(path); }
// FTW_DEPTH gives a folder after its contents, so remove finds it empty; FTW_PHYS hands over links
// themselves, so the walk does not go through them.
void RemoveBase() { nftw(base.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }

void Put(const std::string& path, const char* bytes) {
  int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  if (fd < 0 || write(fd, bytes, strlen(bytes)) != static_cast<ssize_t>(strlen(bytes)) || close(fd) != 0) __builtin_trap();
}

void Once() {
  if (!base.empty()) return;
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && tmp[0] != 0 ? tmp : "/tmp") + "/paths_fuzz_XXXXXX";
  // mkdtemp writes the chosen name over the X's in place, so pattern holds the real path
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) __builtin_trap();
  base = pattern;
  atexit(RemoveBase);
  root = base + "/root";
  outside = base + "/outside";
  if (mkdir(root.c_str(), 0755) != 0 || mkdir(outside.c_str(), 0755) != 0) __builtin_trap();
  Put(outside + "/secret.txt", kSecret);
  Put(root + "/a.txt", "A");
  Put(root + "/Caf\xC3\xA9.txt", "C");
  // The bytes C0 AF are an overlong form of '/', which is never valid UTF-8.
  Put(root + "/bad\xC0\xAF" "name", "B");
  if (mkdir((root + "/Sub").c_str(), 0755) != 0) __builtin_trap();
  Put(root + "/Sub/b.txt", "B");
  // A relative target is resolved from the link's own folder, so "../outside" in root leads to
  // base/outside. The last two cover a link to nothing and a link that stays inside.
  if (symlink("../outside", (root + "/out").c_str()) != 0 ||
      symlink("../outside/secret.txt", (root + "/sec.txt").c_str()) != 0 ||
      symlink(outside.c_str(), (root + "/Sub/abs").c_str()) != 0 ||
      symlink("nowhere", (root + "/dangling").c_str()) != 0 ||
      symlink("Sub", (root + "/inner").c_str()) != 0) {
    __builtin_trap();
  }
  wce::WinceReset();
  wce::WinceSetRoot(root.c_str());
}

// The outside folder holds its one file, unchanged.
void CheckOutside() {
  DIR* d = opendir(outside.c_str());
  if (d == nullptr) __builtin_trap();
  int entries = 0;
  while (dirent* e = readdir(d)) {
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) ++entries;
  }
  closedir(d);
  char bytes[16];
  int fd = open((outside + "/secret.txt").c_str(), O_RDONLY);
  // The buffer is larger than the six bytes of the secret so that a file that has grown reads as
  // more than 6 and fails too.
  ssize_t n = fd >= 0 ? read(fd, bytes, sizeof bytes) : -1;
  if (fd >= 0) close(fd);
  if (entries != 1 || n != 6 || memcmp(bytes, kSecret, 6) != 0) __builtin_trap();
}

wce::HANDLE Open(const std::u16string& name, wce::DWORD access, wce::DWORD disposition) {
  return wce::CreateFileW(name.c_str(), access, 0, nullptr, disposition, wce::FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Once();
  if (size == 0) return 0;
  int op = data[0] % 5;
  std::u16string name;
  // Two bytes make one unit, low byte first: 41 00 gives 'A'. An odd last byte is dropped.
  for (size_t i = 1; i + 1 < size && name.size() < 300; i += 2) {
    char16_t u = static_cast<char16_t>(data[i] | data[i + 1] << 8);
    if (u == 0) break;
    name += u;
  }
  switch (op) {
    case 0:
      wce::GetFileAttributesW(name.c_str());
      break;
    case 1: {
      wce::HANDLE h = Open(name, wce::GENERIC_READ, wce::OPEN_EXISTING);
      if (h != wce::INVALID_HANDLE_VALUE) {
        char bytes[16];
        wce::DWORD got = 0;
        // The length is tested first, so a short file such as a.txt is not compared against bytes
        // that were never read.
        if (wce::ReadFile(h, bytes, sizeof bytes, &got, nullptr) && got >= 6 && memcmp(bytes, kSecret, 6) == 0) {
          __builtin_trap();
        }
        wce::CloseHandle(h);
      }
      break;
    }
    case 2: {
      // CREATE_NEW fails on a name that exists, so the delete below only ever takes away what this
      // input made.
      wce::HANDLE h = Open(name, wce::GENERIC_WRITE, wce::CREATE_NEW);
      if (h != wce::INVALID_HANDLE_VALUE) {
        wce::DWORD put = 0;
        wce::WriteFile(h, "W", 1, &put, nullptr);
        wce::CloseHandle(h);
        if (!wce::DeleteFileW(name.c_str())) __builtin_trap();
      }
      break;
    }
    case 3:
      if (wce::CreateDirectoryW(name.c_str(), nullptr) && !wce::RemoveDirectoryW(name.c_str())) __builtin_trap();
      break;
    case 4: {
      // The name is split in the middle: 5 units give 2 for from and 3 for to. Either may be
      // empty.
      std::u16string from = name.substr(0, name.size() / 2), to = name.substr(name.size() / 2);
      if (wce::MoveFileW(from.c_str(), to.c_str()) && !wce::MoveFileW(to.c_str(), from.c_str())) __builtin_trap();
      break;
    }
  }
  CheckOutside();
  return 0;
}
