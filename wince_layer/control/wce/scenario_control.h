// A scripted user: a thread of the layer that runs timed steps against the windows.
//
// One step a line, "<delay ms> <action> [arguments]", the delay (0..3600000) counted on the
// layer's clock from the previous step; empty lines and lines starting with '#' are skipped:
//   wait <class>        until a top-level window of that class exists
//   idle <class>        until that window is in front and its thread has since asked for
//                       its messages and found none while running on a stack of its own
//                       making: the application that the program runs on the stack it
//                       made for it waits for input (the start-up's own pumps do not count)
//   file <CE path>      until that file exists
//   key <vk>            press and release of a hardware key (0x01..0xFE, hex with 0x)
//   down <vk>           that key pressed and held (GetAsyncKeyState answers it down)
//   up <vk>             that key released
//   hotkey <vk>         as key: a press and a release
//   tap <x> <y>         (0..2047 each) the stylus pressed and lifted there (WinceTouch)
//   drag <x> <y> <x2> <y2>  pressed at the first point, moved in 8 even steps 20 ms apart to
//                       the second and lifted there
//   desktop             the shell's desktop window comes to the front
//   activate <class>    that window comes to the front
//   power on|off        a power transition notice
//   status <0|1>        the AC line status changes, with its notice
//   close <class>       WM_CLOSE posted to that window
//   shot <file>         the screen saved to that host file by the shot handler
#pragma once

#include <string>

namespace wce {

// Starts the runner; false (nothing runs) for a step it cannot read, *error naming the file
// and line ("<file>:<line>: <why>").
bool WinceScenarioStart(const std::string& script, const std::string& file, std::string* error);
// Reads the script as the start does, running nothing.
bool WinceScenarioCheck(const std::string& script, const std::string& file, std::string* error);
// What saves the screen for "shot <file>" (a script with that step is refused without one);
// false when the file could not be written.
typedef bool (*WinceShotFn)(const char* path);
void WinceScenarioShotHandler(WinceShotFn save);
// Waits until the runner has done every step (or was stopped); the steps done.
int WinceScenarioJoin();
// Ends the runner at its next wait (a step under way finishes; a waiting step is not done)
// and waits for it; the steps done. The device's end calls it before anything goes.
int WinceScenarioStop();

}  // namespace wce
