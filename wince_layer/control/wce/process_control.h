// The programs started. Nothing is ever run: each CreateProcessW is recorded and answers as
// the device would for a program that starts (unless a failure rule of the call log says
// otherwise, or the program is refused below).
#pragma once

namespace wce {

struct WinceProcessStart {
  WCHAR program[MAX_PATH];
  WCHAR command_line[MAX_PATH];  // "" for none
  BOOL started;
};
int WinceProcessCount();
// The index-th call from the reset on (0 first); false past the end.
bool WinceProcessAt(int index, WinceProcessStart* start);
// From now on a start of that program (case folds) fails with error, as for a missing file.
void WinceProcessRefuse(LPCWSTR program, DWORD error);

}  // namespace wce
