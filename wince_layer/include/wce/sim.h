// The cellular library's SIM manager: files of the SIM by address, their record information
// and their contents. Failures are HRESULTs with the high bit set.
#pragma once

namespace wce {

struct HSIM__; typedef HSIM__* HSIM;
typedef void (*SIMCALLBACK)(DWORD notify_code, const void* data, DWORD data_size, DWORD param);
enum : DWORD {
  SIM_INIT_NONE = 0,
  SIM_RECORDTYPE_UNKNOWN = 0, SIM_RECORDTYPE_TRANSPARENT = 1, SIM_RECORDTYPE_CYCLIC = 2,
  SIM_RECORDTYPE_LINEAR = 3, SIM_RECORDTYPE_MASTER = 4, SIM_RECORDTYPE_DEDICATED = 5,
  SIM_PARAM_RECORDINFO_RECORDTYPE = 1, SIM_PARAM_RECORDINFO_ITEMCOUNT = 2,
  SIM_PARAM_RECORDINFO_SIZE = 4, SIM_PARAM_RECORDINFO_ALL = 7,
  ERROR_NOT_READY = 21,
};
struct SIMRECORDINFO {
  DWORD cbSize;  // sizeof(SIMRECORDINFO), set by the caller
  DWORD dwParams;
  DWORD dwRecordType;
  DWORD dwItemCount;
  DWORD dwSize;
};
static_assert(sizeof(SIMRECORDINFO) == 20);
HRESULT SimInitialize(DWORD flags, SIMCALLBACK callback, DWORD param, HSIM* sim);
HRESULT SimDeinitialize(HSIM sim);
HRESULT SimGetRecordInfo(HSIM sim, DWORD address, SIMRECORDINFO* info);
// The index counts for cyclic and linear files only; a transparent file gives its bytes (at
// most buffer_size), and record_type must be the file's.
HRESULT SimReadRecord(HSIM sim, DWORD address, DWORD record_type, DWORD index, BYTE* data,
                      DWORD buffer_size, DWORD* bytes_read);

}  // namespace wce
