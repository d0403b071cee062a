// Secure storage: appdata.bvk holds a little-endian Adler-32 of the payload, then the payload.
// A new block is written whole to appdata.bvk.new and synced; only then does the old block
// step aside as appdata.bvk.old, the new one take its name, and the old one go. No step
// replaces an existing file (a rename that refuses its target works as well as one that
// replaces it), so a crash between any two steps leaves a whole block under one of the three
// names; the next call puts it back under its own name before it does anything else.
#include "files/secure_storage.h"

#include <zlib.h>

#include "files/file_internal.h"
#include "host/host_file.h"

namespace {

const char kStoreName[] = "appdata.bvk";
const char kStorePath[] = "ram://appdata.bvk";
const char kTempPath[] = "ram://appdata.bvk.new";
const char kOldPath[] = "ram://appdata.bvk.old";

int32_t Fail(int32_t code) {
  SetError(kErrSecureStorage, code, kErrorLevelRejected);
  return 1;
}

void PutLittle32(uint8_t* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetLittle32(const uint8_t* in) {
  return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
         static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
}

// Writes the block to the temporary file and pushes it to the disk; 0 when every byte is there.
int WriteTemp(uint32_t handle, const uint8_t* head, const void* payload, int32_t length) {
  if (n7qFileWrite(head, 4, 1, handle) != 1) return 1;
  if (n7qFileWrite(payload, length, 1, handle) != 1) return 1;
  FileHandleRecord* rec = FileRecordOf(handle);
  if (!rec) return 1;
  // The last bytes may still wait in the shared buffer: their write-back decides too.
  if (file_state.buffer.owner == rec && FileBufferHandBack()) return 1;
  if (n7qFileGetSize(handle) != length + 4) return 1;
  return HostFileSync(rec->driverHandle);
}

// ram://'s own driver (never an application file system mounted over it), or null.
FileDriverSlot* RamDriver() {
  FileDriverSlot* ram = FileSlot(kDriveRam);
  return ram && ram->present && !ram->viaGate && ram->ops.rename ? ram : nullptr;
}

bool Holds(FileDriverSlot* ram, const char* path) { return (FileDriverCall<&FileDriver::isFile>(ram, 0, path) & 0xFF) != 0; }
int Remove(FileDriverSlot* ram, const char* path) { return static_cast<int>(FileDriverCall<&FileDriver::remove>(ram, 1, path)); }
int Rename(FileDriverSlot* ram, const char* from, const char* to) {
  return static_cast<int>(FileDriverCall<&FileDriver::rename>(ram, 1, from, to));
}

// What a put cut short left behind. The temporary is whole once the old block has stepped
// aside (that step follows the sync); before that, the block under its own name is.
void Recover(FileDriverSlot* ram) {
  if (Holds(ram, kStorePath)) {
    if (Holds(ram, kTempPath)) Remove(ram, kTempPath);
    if (Holds(ram, kOldPath)) Remove(ram, kOldPath);
    return;
  }
  if (Holds(ram, kOldPath)) {
    if (!(Holds(ram, kTempPath) && Rename(ram, kTempPath, kStorePath) == 0)) Rename(ram, kOldPath, kStorePath);
    if (Holds(ram, kStorePath) && Holds(ram, kOldPath)) Remove(ram, kOldPath);
    return;
  }
  // A first block that was never finished: there was nothing before it.
  if (Holds(ram, kTempPath)) Remove(ram, kTempPath);
}

int32_t Delete() {
  if (FileDriverSlot* ram = RamDriver()) Recover(ram);
  if (n7qFileCheckExists(kStoreName) && n7qFileDelete(kStoreName)) return Fail(kSecureErrIo);
  return 0;
}

// Puts the written temporary in the old block's place; 0 when it holds the name.
int Replace(FileDriverSlot* ram) {
  bool hadOld = Holds(ram, kStorePath);
  if (hadOld && Rename(ram, kStorePath, kOldPath) != 0) return 1;
  if (Rename(ram, kTempPath, kStorePath) != 0) {
    if (hadOld) Rename(ram, kOldPath, kStorePath);
    return 1;
  }
  // Left behind, the old block is removed by the next call.
  if (hadOld) Remove(ram, kOldPath);
  return 0;
}

}  // namespace

int SecureStorageInit() { return 0; }
void SecureStorageStop() {}

// zlib's Adler-32 is the checksum of the format (RFC 1950).
uint32_t SecureStorageChecksum(const uint8_t* data, uint32_t n) {
  return static_cast<uint32_t>(adler32(adler32(0L, Z_NULL, 0), data, n));
}

N7Q_APPCALL int32_t n7qSecureStoragePut(const void* buffer, int32_t length) {
  if (!buffer) return Delete();
  // A longer payload would not fit the 16-bit file length and could never be read back.
  if (length <= 0 || length > kSecurePayloadMax) return Fail(kSecureErrBadArgument);
  uint8_t head[4];
  PutLittle32(head, SecureStorageChecksum(static_cast<const uint8_t*>(buffer),
                                          static_cast<uint32_t>(length)));
  // Built-in drives only: the renames below are ram://'s own.
  FileDriverSlot* ram = RamDriver();
  if (!ram) return Fail(kSecureErrIo);
  Recover(ram);
  uint32_t h = n7qFileOpen(kTempPath, "wbU");
  if (!h) return Fail(kSecureErrIo);
  int failed = FileRecordOf(h)->driver != ram || WriteTemp(h, head, buffer, length);
  if (n7qFileClose(h)) failed = 1;
  if (!failed && Replace(ram) != 0) failed = 1;
  if (failed) {
    Remove(ram, kTempPath);
    return Fail(kSecureErrIo);
  }
  return 0;
}

N7Q_APPCALL int32_t n7qSecureStorageGet(void* buffer, int32_t length) {
  if (!buffer || length <= 0) return Fail(kSecureErrBadArgument);
  if (FileDriverSlot* ram = RamDriver()) Recover(ram);
  if (!n7qFileCheckExists(kStoreName)) return Fail(kSecureErrNoData);
  int64_t size = FilePathQuery(kStoreName, 4, 0);
  if (size < 0) return Fail(kSecureErrIo);
  if (size > static_cast<int64_t>(length) + 4) return Fail(kSecureErrTooLarge);
  uint32_t h = n7qFileOpen(kStoreName, "rb");
  if (!h) return Fail(kSecureErrIo);
  uint8_t head[4] = {};
  int32_t headBytes = n7qFileRead(head, 1, 4, h);
  int32_t payload = headBytes == 4 ? n7qFileRead(buffer, 1, length, h) : 0;
  n7qFileClose(h);
  if (headBytes < 0 || payload < 0 || headBytes + payload != size) return Fail(kSecureErrIo);
  // Bytes the file did not hold are not left as they were.
  MemZero(static_cast<uint8_t*>(buffer) + payload, static_cast<uint32_t>(length - payload));
  // A block shorter than the buffer was stored with another length, or cut short.
  if (size < static_cast<int64_t>(length) + 4) return Fail(kSecureErrChecksum);
  if (SecureStorageChecksum(static_cast<const uint8_t*>(buffer), static_cast<uint32_t>(length)) !=
      GetLittle32(head))
    return Fail(kSecureErrChecksum);
  return 0;
}
