// Telephony (TAPI 2.0): line devices, their capabilities and their addresses' capabilities.
// Capability records are variable-sized: the caller sets dwTotalSize; TAPI fills the fixed
// part, adds the texts when they fit and always says in dwNeededSize what all of it takes.
#pragma once

namespace wce {

// A plain 32-bit number rather than a pointer like the layer's other handles, so the compiler
// accepts any DWORD, a device number included, where this handle is expected.
typedef DWORD HLINEAPP;
typedef void (*LINECALLBACK)(DWORD device, DWORD message, DWORD_PTR instance, DWORD_PTR param1,
                             DWORD_PTR param2, DWORD_PTR param3);
// All of these have the top bit set, so as a signed LONG each is negative: 0x80000002 becomes
// -2147483646. A test for a result below zero therefore catches them all, while success is 0.
enum : LONG {
  LINEERR_BADDEVICEID = static_cast<LONG>(0x80000002u),
  LINEERR_INCOMPATIBLEAPIVERSION = static_cast<LONG>(0x8000000Cu),
  LINEERR_INVALADDRESSID = static_cast<LONG>(0x80000011u),
  LINEERR_INVALAPPHANDLE = static_cast<LONG>(0x80000015u),
  LINEERR_INVALPOINTER = static_cast<LONG>(0x80000035u),
  LINEERR_OPERATIONFAILED = static_cast<LONG>(0x80000048u),
  LINEERR_STRUCTURETOOSMALL = static_cast<LONG>(0x8000004Du),
};
enum : DWORD {
  LINEINITIALIZEEXOPTION_USEHIDDENWINDOW = 1, LINEINITIALIZEEXOPTION_USEEVENT = 2,
  LINEINITIALIZEEXOPTION_USECOMPLETIONPORT = 3,
  STRINGFORMAT_UNICODE = 3,
};
// The caller sets dwTotalSize and dwOptions before lineInitializeEx. In TAPI the event option
// makes hEvent an output, while the completion port option makes hEvent and dwCompletionKey
// inputs.
struct LINEINITIALIZEEXPARAMS {
  DWORD dwTotalSize;
  DWORD dwNeededSize;
  DWORD dwUsedSize;
  DWORD dwOptions;
  HANDLE hEvent;  // the event (or completion port) the options name
  DWORD dwCompletionKey;
};
// Five DWORDs and one handle give 24 bytes only while a HANDLE takes 4, so this holds the build to
// 32-bit pointers.
static_assert(sizeof(LINEINITIALIZEEXPARAMS) == 24);
// In TAPI four zeros mean that the device has no extensions; the extension version passed on is
// then 0.
struct LINEEXTENSIONID { DWORD dwExtensionID0, dwExtensionID1, dwExtensionID2, dwExtensionID3; };
struct LINEDIALPARAMS { DWORD dwDialPause, dwDialSpeed, dwDigitDuration, dwWaitForDialtone; };

// A caller can pass just the fixed 252 bytes, read dwNeededSize, then allocate that much and ask
// again. If a five-letter line name were the only text, it would take 12 bytes in 16-bit units, so
// 264 in all.
struct LINEDEVCAPS {
  DWORD dwTotalSize;
  DWORD dwNeededSize;
  DWORD dwUsedSize;
  DWORD dwProviderInfoSize;
  DWORD dwProviderInfoOffset;
  DWORD dwSwitchInfoSize;
  DWORD dwSwitchInfoOffset;
  DWORD dwPermanentLineID;
  DWORD dwLineNameSize;    // bytes, terminator included
  // A byte count, so add it to a BYTE pointer to the record, not to a LINEDEVCAPS pointer.
  DWORD dwLineNameOffset;  // from the record's start
  DWORD dwStringFormat;
  DWORD dwAddressModes;
  // Bounds the address argument of lineGetAddressCaps: TAPI numbers addresses from 0 to this count
  // less one.
  DWORD dwNumAddresses;
  DWORD dwBearerModes, dwMaxRate, dwMediaModes, dwGenerateToneModes, dwGenerateToneMaxNumFreq,
      dwGenerateDigitModes, dwMonitorToneMaxNumFreq, dwMonitorToneMaxNumEntries,
      dwMonitorDigitModes, dwGatherDigitsMinTimeout, dwGatherDigitsMaxTimeout,
      dwMedCtlDigitMaxListSize, dwMedCtlMediaMaxListSize, dwMedCtlToneMaxListSize,
      dwMedCtlCallStateMaxListSize, dwDevCapFlags, dwMaxNumActiveCalls, dwAnswerMode,
      dwRingModes, dwLineStates, dwUUIAcceptSize, dwUUIAnswerSize, dwUUIMakeCallSize,
      dwUUIDropSize, dwUUISendUserUserInfoSize, dwUUICallInfoSize;
  LINEDIALPARAMS MinDialParams, MaxDialParams, DefaultDialParams;
  DWORD dwNumTerminals, dwTerminalCapsSize, dwTerminalCapsOffset, dwTerminalTextEntrySize,
      dwTerminalTextSize, dwTerminalTextOffset, dwDevSpecificSize, dwDevSpecificOffset,
      dwLineFeatures, dwSettableDevStatus, dwDeviceClassesSize, dwDeviceClassesOffset;
};
// 63 DWORDs: the three dial parameter records supply 12 of them. Adding, dropping or resizing a
// field would shift the offsets callers rely on.
static_assert(sizeof(LINEDEVCAPS) == 252, "TAPI 2.0's fixed device capabilities");

// Follows the same sizing protocol as LINEDEVCAPS, but describes one address of a line; its fixed
// part is 57 DWORDs.
struct LINEADDRESSCAPS {
  DWORD dwTotalSize;
  DWORD dwNeededSize;
  DWORD dwUsedSize;
  DWORD dwLineDeviceID;
  DWORD dwAddressSize;    // bytes, terminator included
  DWORD dwAddressOffset;  // from the record's start
  DWORD dwDevSpecificSize;
  DWORD dwDevSpecificOffset;
  DWORD dwAddressSharing, dwAddressStates, dwCallInfoStates, dwCallerIDFlags, dwCalledIDFlags,
      dwConnectedIDFlags, dwRedirectionIDFlags, dwRedirectingIDFlags, dwCallStates,
      dwDialToneModes, dwBusyModes, dwSpecialInfo, dwDisconnectModes, dwMaxNumActiveCalls,
      dwMaxNumOnHoldCalls, dwMaxNumOnHoldPendingCalls, dwMaxNumConference, dwMaxNumTransConf,
      dwAddrCapFlags, dwCallFeatures, dwRemoveFromConfCaps, dwRemoveFromConfState,
      dwTransferModes, dwParkModes, dwForwardModes, dwMaxForwardEntries, dwMaxSpecificEntries,
      dwMinFwdNumRings, dwMaxFwdNumRings, dwMaxCallCompletions, dwCallCompletionConds,
      dwCallCompletionModes, dwNumCompletionMessages, dwCompletionMsgTextEntrySize,
      dwCompletionMsgTextSize, dwCompletionMsgTextOffset, dwAddressFeatures,
      dwPredictiveAutoTransferStates, dwNumCallTreatments, dwCallTreatmentListSize,
      dwCallTreatmentListOffset, dwDeviceClassesSize, dwDeviceClassesOffset, dwMaxCallDataSize,
      dwCallFeatures2, dwMaxNoAnswerTimeout, dwConnectedModes, dwOfferingModes,
      dwAvailableMediaModes;
};
static_assert(sizeof(LINEADDRESSCAPS) == 228, "TAPI 2.0's fixed address capabilities");

// api_version in: the highest the caller knows; out: TAPI's (2.0). The number of line
// devices into devices.
LONG lineInitializeEx(HLINEAPP* app, HINSTANCE instance, LINECALLBACK callback,
                      LPCWSTR friendly_name, DWORD* devices, DWORD* api_version,
                      LINEINITIALIZEEXPARAMS* params);
// Ends the use of app, which must not be passed to the other line calls afterwards.
LONG lineShutdown(HLINEAPP app);
// Call this for each device after lineInitializeEx and pass the agreed version to the capability
// calls. Versions carry the major number in the high word, so 2.0 is 0x00020000; low and high
// bound what the caller accepts.
LONG lineNegotiateAPIVersion(HLINEAPP app, DWORD device, DWORD low, DWORD high,
                             DWORD* api_version, LINEEXTENSIONID* extension);
LONG lineGetDevCaps(HLINEAPP app, DWORD device, DWORD api_version, DWORD ext_version,
                    LINEDEVCAPS* caps);
LONG lineGetAddressCaps(HLINEAPP app, DWORD device, DWORD address, DWORD api_version,
                        DWORD ext_version, LINEADDRESSCAPS* caps);

}  // namespace wce
