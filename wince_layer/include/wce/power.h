// Point-to-point message queues, power notifications into them, the power status and the
// power state request.
#pragma once

namespace wce {

struct MSGQUEUEOPTIONS {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwMaxMessages;  // 0: no limit
  DWORD cbMaxMessage;
  BOOL bReadAccess;
};
static_assert(sizeof(MSGQUEUEOPTIONS) == 20, "the queue options record is 20 bytes");
enum : DWORD { MSGQUEUE_NOPRECOMMIT = 1, MSGQUEUE_ALLOW_BROKEN = 2, MSGQUEUE_MSGALERT = 1, ERROR_OUTOFMEMORY = 14 };

// The queue handle is waitable: signalled while a message waits (or EventModify set it).
HANDLE CreateMsgQueue(LPCWSTR name, MSGQUEUEOPTIONS* options);
// A message larger than size fails with ERROR_INSUFFICIENT_BUFFER and stays; an empty queue
// waits up to timeout ms, then ERROR_TIMEOUT.
BOOL ReadMsgQueue(HANDLE queue, void* buffer, DWORD size, DWORD* read, DWORD timeout, DWORD* flags);
BOOL WriteMsgQueue(HANDLE queue, const void* buffer, DWORD size, DWORD timeout, DWORD flags);
BOOL CloseMsgQueue(HANDLE queue);

enum : DWORD {
  PBT_TRANSITION = 0x1, PBT_RESUME = 0x2, PBT_POWERSTATUSCHANGE = 0x4, PBT_POWERINFOCHANGE = 0x8,
  POWER_NOTIFY_ALL = 0xFFFFFFFFu,
  POWER_STATE_ON = 0x00010000, POWER_STATE_OFF = 0x00020000, POWER_STATE_CRITICAL = 0x00040000,
  POWER_STATE_BOOT = 0x00080000, POWER_STATE_IDLE = 0x00100000, POWER_STATE_SUSPEND = 0x00200000,
  POWER_FORCE = 0x00001000,
};
// The header of every power notification; the state name follows it.
struct POWER_BROADCAST {
  DWORD Message;  // a PBT_ kind
  DWORD Flags;    // POWER_STATE_ flags of the new state
  DWORD Length;   // bytes of SystemPowerState
  WCHAR SystemPowerState[1];
};
struct POWER_BROADCAST_POWER_INFO {
  DWORD dwNumLevels;
  DWORD dwBatteryLifeTime;
  DWORD dwBatteryFullLifeTime;
  DWORD dwBackupBatteryLifeTime;
  DWORD dwBackupBatteryFullLifeTime;
  BYTE bACLineStatus;
  BYTE bBatteryFlag;
  BYTE bBatteryLifePercent;
  BYTE bBackupBatteryFlag;
  BYTE bBackupBatteryLifePercent;
};
static_assert(sizeof(POWER_BROADCAST) + sizeof(POWER_BROADCAST_POWER_INFO) == 44,
              "a power notification with its power information is 44 bytes");
// Notifications of the kinds in flags go into the queue until StopPowerNotifications.
HANDLE RequestPowerNotifications(HANDLE queue, DWORD flags);
BOOL StopPowerNotifications(HANDLE notifications);

struct SYSTEM_POWER_STATUS_EX2 {
  BYTE ACLineStatus;  // 0 offline, 1 online, 255 unknown
  BYTE BatteryFlag;
  BYTE BatteryLifePercent;
  BYTE Reserved1;
  DWORD BatteryLifeTime;
  DWORD BatteryFullLifeTime;
  BYTE Reserved2;
  BYTE BackupBatteryFlag;
  BYTE BackupBatteryLifePercent;
  BYTE Reserved3;
  DWORD BackupBatteryLifeTime;
  DWORD BackupBatteryFullLifeTime;
  DWORD BatteryVoltage;
  DWORD BatteryCurrent;
  DWORD BatteryAverageCurrent;
  DWORD BatteryAverageInterval;
  DWORD BatterymAHourConsumed;
  DWORD BatteryTemperature;
  DWORD BackupBatteryVoltage;
  BYTE BatteryChemistry;
};
static_assert(sizeof(SYSTEM_POWER_STATUS_EX2) == 56, "the power status record is 56 bytes");
enum : BYTE { AC_LINE_OFFLINE = 0, AC_LINE_ONLINE = 1, AC_LINE_UNKNOWN = 0xFF };
// The bytes copied (at most length), 0 on failure. update asks the driver afresh.
DWORD GetSystemPowerStatusEx2(SYSTEM_POWER_STATUS_EX2* status, DWORD length, BOOL update);
// ERROR_SUCCESS; a state name and a POWER_STATE_ value select the state.
DWORD SetSystemPowerState(LPCWSTR state_name, DWORD state, DWORD options);

}  // namespace wce
