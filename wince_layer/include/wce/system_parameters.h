// System-wide parameters.
#pragma once

namespace wce {

enum : UINT { SPI_GETWORKAREA = 0x30 };
// SPI_GETWORKAREA: the screen without the task bar and the menu bar, into a RECT; the device's
// texts of device.h (SPI_GETPLATFORMTYPE, SPI_GETOEMINFO).
BOOL SystemParametersInfoW(UINT action, UINT param, void* value, UINT win_ini);

}  // namespace wce
