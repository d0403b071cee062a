// Device module: properties, quit and pause state, exit and launch, Yield.
#pragma once

#include "n7q_abi.h"

// Reads OverrideArch, OverrideVFP and HandleCPUExceptions after the configuration is loaded.
void DeviceReadOverrides();

N7Q_APPCALL int n7qDeviceGetInt(int property);
N7Q_APPCALL int n7qDeviceQuitRequested();
N7Q_APPCALL void n7qDeviceRequestQuit();
N7Q_APPCALL void n7qDeviceYield(int ms);

// Wakes threads waiting for an event (posted or dispatched events, fired timers).
void DeviceEventWake();
