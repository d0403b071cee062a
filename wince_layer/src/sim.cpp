// The SIM card: files by address; handles are records the caller's HSIM points to.

#include <string.h>

#include <map>
#include <memory>
#include <vector>

#include "layer_internal.h"
#include "wince_control.h"

namespace wce {
namespace {

// Plays a SIM card from memory: one SimState, guarded by the layer lock, holds the files and the
// open handles. WinceSimInsert and WinceSimSetFile set the card up; a caller then gets an HSIM
// from SimInitialize and passes it to the info and read calls, which check the handle before they
// look at the file. Presence is asked only in SimInitialize, so a handle already open outlives a
// change of it.
struct SimFile {
  DWORD type;
  std::vector<BYTE> bytes;
};
// Only the record's address matters: it is the HSIM's value.
struct SimHandle {
  int unused;
};
struct SimState {
  bool present = true;
  std::map<DWORD, SimFile> files;
  // Held by pointer, so that a record keeps its address, and the HSIM its value, when the vector
  // grows.
  std::vector<std::unique_ptr<SimHandle>> handles;
};
SimState sim_card;

// Packs a Win32 error into an HRESULT: ERROR_INVALID_PARAMETER, 87 or 0x57, becomes 0x80070057.
constexpr HRESULT Failure(DWORD error) { return static_cast<HRESULT>(0x80070000u | (error & 0xFFFF)); }

// Lock held.
bool IsOpen(HSIM sim) {
  // Compares addresses without following the caller's value, so a stale or made-up handle is just
  // not found.
  for (const auto& h : sim_card.handles) {
    if (reinterpret_cast<HSIM>(h.get()) == sim) return true;
  }
  return false;
}

}  // namespace

void SimReset() {
  LayerLock();
  sim_card = SimState{};
  LayerUnlock();
}

void WinceSimInsert(bool present) {
  LayerLock();
  sim_card.present = present;
  LayerUnlock();
}

void WinceSimSetFile(DWORD address, DWORD record_type, const BYTE* bytes, DWORD size) {
  LayerLock();
  // Null bytes make an empty file whatever size says; a file already at the address is replaced,
  // type and all.
  sim_card.files[address] = SimFile{record_type, std::vector<BYTE>(bytes, bytes + (bytes ? size : 0))};
  LayerUnlock();
}

int WinceSimOpenHandles() {
  LayerLock();
  int n = static_cast<int>(sim_card.handles.size());
  LayerUnlock();
  return n;
}

HRESULT SimInitialize(DWORD flags, SIMCALLBACK callback, DWORD param, HSIM* sim) {
  if (CallFails("SimInitialize", {flags, Arg(reinterpret_cast<void*>(callback)), param})) return Failure(GetLastError());
  if (sim == nullptr) return Failure(ERROR_INVALID_PARAMETER);
  LayerLock();
  HRESULT result = S_OK;
  if (!sim_card.present) {
    result = Failure(ERROR_NOT_READY);
  } else {
    sim_card.handles.push_back(std::make_unique<SimHandle>());
    *sim = reinterpret_cast<HSIM>(sim_card.handles.back().get());
  }
  LayerUnlock();
  return result;
}

HRESULT SimDeinitialize(HSIM sim) {
  if (CallFails("SimDeinitialize", {Arg(sim)})) return Failure(GetLastError());
  LayerLock();
  HRESULT result = Failure(ERROR_INVALID_HANDLE);
  for (size_t i = 0; i < sim_card.handles.size(); ++i) {
    if (reinterpret_cast<HSIM>(sim_card.handles[i].get()) != sim) continue;
    // Erasing frees the record and shifts the later ones down, so the loop must stop here.
    sim_card.handles.erase(sim_card.handles.begin() + static_cast<long>(i));
    result = S_OK;
    break;
  }
  LayerUnlock();
  return result;
}

HRESULT SimGetRecordInfo(HSIM sim, DWORD address, SIMRECORDINFO* info) {
  if (CallFails("SimGetRecordInfo", {Arg(sim), address})) return Failure(GetLastError());
  if (info == nullptr || info->cbSize != sizeof(SIMRECORDINFO)) return Failure(ERROR_INVALID_PARAMETER);
  LayerLock();
  HRESULT result = S_OK;
  auto it = sim_card.files.find(address);
  // The handle is judged first: a bad one is reported even when the file is missing too.
  if (!IsOpen(sim)) {
    result = Failure(ERROR_INVALID_HANDLE);
  } else if (it == sim_card.files.end()) {
    result = Failure(ERROR_FILE_NOT_FOUND);
  } else {
    info->dwParams = SIM_PARAM_RECORDINFO_ALL;
    info->dwRecordType = it->second.type;
    info->dwItemCount = it->second.type == SIM_RECORDTYPE_DEDICATED ? 0 : 1;
    info->dwSize = static_cast<DWORD>(it->second.bytes.size());
  }
  LayerUnlock();
  return result;
}

HRESULT SimReadRecord(HSIM sim, DWORD address, DWORD record_type, DWORD index, BYTE* data,
                      DWORD buffer_size, DWORD* bytes_read) {
  if (CallFails("SimReadRecord", {Arg(sim), address, record_type, buffer_size})) return Failure(GetLastError());
  if (data == nullptr || bytes_read == nullptr) return Failure(ERROR_INVALID_PARAMETER);
  LayerLock();
  HRESULT result = S_OK;
  auto it = sim_card.files.find(address);
  if (!IsOpen(sim)) {
    result = Failure(ERROR_INVALID_HANDLE);
  } else if (it == sim_card.files.end()) {
    result = Failure(ERROR_FILE_NOT_FOUND);
  } else if (it->second.type != record_type || record_type == SIM_RECORDTYPE_DEDICATED) {
    // The caller must name the stored type; a dedicated file is refused even then.
    result = Failure(ERROR_INVALID_PARAMETER);
  } else {
    // One record per file here: the index of a record file must name it.
    bool records = record_type == SIM_RECORDTYPE_CYCLIC || record_type == SIM_RECORDTYPE_LINEAR;
    if (records && index != 1) {
      result = Failure(ERROR_INVALID_PARAMETER);
    } else {
      DWORD n = static_cast<DWORD>(it->second.bytes.size());
      // A short buffer is no error: 20 bytes read into 8 give the first 8, *bytes_read 8 and S_OK.
      if (n > buffer_size) n = buffer_size;
      // An empty vector's data() may be null, which memcpy must not be given even for no bytes.
      if (n > 0) memcpy(data, it->second.bytes.data(), n);
      *bytes_read = n;
    }
  }
  LayerUnlock();
  return result;
}

}  // namespace wce
