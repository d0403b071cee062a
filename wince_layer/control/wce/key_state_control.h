// The keys held down on the device, as GetAsyncKeyState answers them (all up after a reset).
#pragma once

namespace wce {

// The answer for vk from now on (0x8000 down, 0 up; any other value is answered as given).
void WinceSetAsyncKeyState(UINT vk, SHORT state);

}  // namespace wce
