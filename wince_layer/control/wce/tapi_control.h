// The device's telephony lines (a reset leaves none).
#pragma once

namespace wce {

// A line device with its name, its provider's text (which lengthens the capabilities) and
// the phone number of its one address (null: an address without a number). Its device id.
DWORD WinceTapiAddLine(LPCWSTR name, LPCWSTR provider_info, LPCWSTR address);
// Line applications not yet shut down.
int WinceTapiOpenApps();

}  // namespace wce
