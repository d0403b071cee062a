// The power-notification thread: it waits on its message queue and turns the power
// manager's notices into the main window's messages 0x8003 / 0x8005 (the device left or
// entered the on state) and 0x8004 (the supply changed). The main thread only sets the stop
// flag and signals the queue; it closes the queue itself once the thread has ended, so that
// no side signals a closed handle.
#include "window/wince_activity.h"

namespace {

enum : wce::DWORD { kPowerMessageBytes = sizeof(wce::POWER_BROADCAST) + sizeof(wce::POWER_BROADCAST_POWER_INFO) };

}  // namespace

wce::DWORD PowerNotifyThread(wce::LPVOID mainWindow) {
  wce::HWND window = static_cast<wce::HWND>(mainWindow);
  WinceWindowRecord* r = WinceWindowRecordGet();
  wce::MSGQUEUEOPTIONS options = {sizeof(options), 0, 0, kPowerMessageBytes, wce::TRUE};
  wce::HANDLE queue = wce::CreateMsgQueue(nullptr, &options);
  wce::HANDLE requested =
      queue ? wce::RequestPowerNotifications(queue, wce::PBT_TRANSITION | wce::PBT_POWERSTATUSCHANGE) : nullptr;
  r->powerQueue.store(queue);
  if (!requested) {
    r->powerStop.store(1);
    return 0;
  }
  alignas(4) wce::BYTE message[kPowerMessageBytes];
  // The flag is read after the queue is published: a stop that found no queue to signal is
  // seen here before the first wait.
  while (!r->powerStop.load()) {
    wce::WaitForSingleObject(queue, wce::INFINITE);
    wce::DWORD read = 0, flags = 0;
    if (!wce::ReadMsgQueue(queue, message, sizeof(message), &read, 0, &flags)) continue;
    if (read < 2 * sizeof(wce::DWORD)) continue;
    const wce::POWER_BROADCAST* notice = reinterpret_cast<const wce::POWER_BROADCAST*>(message);
    if (notice->Message == wce::PBT_TRANSITION) {
      wce::PostMessageW(window, (notice->Flags & wce::POWER_STATE_ON) ? kPowerOnMessage : kPowerOffMessage, 0, 0);
    } else if (notice->Message == wce::PBT_POWERSTATUSCHANGE) {
      wce::PostMessageW(window, kPowerStatusMessage, 0, 0);
    }
  }
  wce::StopPowerNotifications(requested);
  return 0;
}

void PowerNotifyStop() {
  WinceWindowRecord* r = WinceWindowRecordGet();
  r->powerStop.store(1);
  wce::HANDLE queue = r->powerQueue.load();
  if (queue) wce::EventModify(queue, wce::EVENT_SET);
}

void PowerNotifyEnd() {
  WinceWindowRecord* r = WinceWindowRecordGet();
  PowerNotifyStop();
  if (r->powerThread) {
    wce::WaitForSingleObject(r->powerThread, wce::INFINITE);
    wce::CloseHandle(r->powerThread);
    r->powerThread = nullptr;
  }
  wce::HANDLE queue = r->powerQueue.exchange(nullptr);
  if (queue) wce::CloseMsgQueue(queue);
}
