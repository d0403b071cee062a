// What the programs started on one device share (device_share.cpp): the named mutexes and the
// top-level windows, in a table every program of the device maps, and the messages carried to
// another program's window. Lock held for every call, unless said otherwise.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "wince_api.h"

namespace wce {

struct SentMessage;
struct Window;

// A device folder was joined: the calls below reach the other programs.
bool DeviceShared();

// ---- Other programs' windows ----------------------------------------------------------------
// A handle of the form another program's window takes (it may be gone).
bool DeviceWindowForm(HWND window);
struct DeviceWindowFacts {
  std::u16string class_name, title;
  bool visible;
};
// False when no live program has that window.
bool DeviceWindowFactsOf(HWND window, DeviceWindowFacts* facts);
// The other programs' top-level windows, the most recently raised first.
std::vector<HWND> DeviceWindowsOfOthers();
// This program's top-level window as the others see it: its class, title and visibility; a
// raise counts it the device's newest. Withdrawn when it goes.
void DeviceWindowPublish(const Window* window, bool raised);
void DeviceWindowWithdraw(HWND local);
// What another program's window is asked to do without an answer; false (with the error set)
// when its program is gone.
enum class DeviceAsk : uint32_t { Send = 1, Post, Show, Foreground, Reply };
bool DeviceWindowAsk(HWND window, DeviceAsk ask, UINT message, WPARAM wparam, LPARAM lparam);
// A message sent to another program's window: its answer marks the message done (or failed,
// when that program ends first) and wakes the sender. False with the error set when it could
// not be delivered. A sender that stops waiting drops it.
bool DeviceSendStart(SentMessage* sent);
void DeviceSendDrop(SentMessage* sent);
// The answer to a message another program sent (ok false: the window could not answer).
void DeviceSendAnswer(const SentMessage* sent, LRESULT result, bool ok);

// ---- Named mutexes --------------------------------------------------------------------------
// The device's mutex of that name, made when no program has one; -1 (with the error set) when
// the table is full.
int DeviceMutexOpen(const std::u16string& name, bool initial_owner, DWORD thread_id, bool* existed);
// WAIT_OBJECT_0, WAIT_ABANDONED (an owner ended holding it) or WAIT_TIMEOUT.
DWORD DeviceMutexTryTake(int slot, DWORD thread_id);
// ERROR_SUCCESS, or ERROR_NOT_OWNER.
DWORD DeviceMutexRelease(int slot, DWORD thread_id);
void DeviceMutexClose(int slot);  // this program's last handle on it went
void DeviceMutexesAbandon(DWORD thread_id);
// A thread starts (+1) or stops (-1) waiting on a device mutex: while one waits, the device's
// changes are looked at a few times a second.
void DeviceMutexWaiters(int delta);

// Leaves the device (lock not held): this program's windows and mutexes are no longer seen.
void DeviceShareLeave();

}  // namespace wce
