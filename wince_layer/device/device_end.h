// How a run of the stand-in device ends. However it ends (the program's own end, SIGINT,
// SIGTERM, SIGHUP or SIGQUIT, the window destroyed), every device-side thread stops first and every output is
// written once, before anything of the layer goes.
#pragma once

#include <string>

// The program did not close within this time of the shell's close (a signal, the window
// gone): its outputs are written and the process ends.
enum : int { kDeviceCloseWaitMs = 10000 };
// The status of a run ended so after the window was destroyed (after a signal it is
// 128 + the signal's number, as for every end a signal brought).
enum : int { kDeviceNotClosedStatus = 3 };

// First in the device's start, before any thread starts: SIGINT, SIGTERM, SIGHUP and SIGQUIT
// go to the shell's thread alone, which closes the program on them; SIGPIPE is ignored, so a
// write to a closed pipe fails (EPIPE) instead of ending the process. outputs writes the outputs of
// device_start.cpp (the logs) at the end. false (said why on standard error) when the shell
// cannot start.
bool DeviceShellStart(void (*outputs)());

// As a device's shell closes a program: WM_CLOSE to each of the program's top-level windows
// (the shell's own excepted), as their close boxes give it. Any thread.
void DeviceCloseProgram();

// The window's display is gone (any thread but the shell's): the shell closes the program
// and waits for it as it does on a signal; why is said on standard error.
void DeviceShellClosed(const char* why);

// Whether an output file can be written, tried now (a new file is taken away again), so that
// a place that takes no file is said before the program runs; false with the reason.
bool DeviceOutputUsable(const char* path, std::string* why);

// The end, once, from whichever path comes first: stops the scenario, the shots, the window
// and the shell, writes every output, and answers the status the process ends with: status,
// or 128 + the signal's number when a signal closed the program. When the shell is already
// ending the process (the program did not close in time) it never returns.
int DeviceEnd(int status);
