// Keyboard roles.
#pragma once

#include <stdint.h>

// Keyboard property numbers (n7qKeyboardGetInt / n7qKeyboardSetInt), which the host answers
// where the Keyboard module does not.
enum : int32_t {
  kKeyboardPropKeypad = 0,
  kKeyboardPropAlpha = 1,
  kKeyboardPropDirection = 2,
  kKeyboardPropDpadSteps = 3,
  kKeyboardPropCharInput = 4,
};

int HostKeyboardInit();

void HostKeyboardTerminate();

void HostKeyboardPoll();

int HostKeyboardGetInt(int property);

// 1 with an error where the host sets nothing.
int HostKeyboardSetInt(int property, int value);

// Writes the key's display name into buffer (with its terminator when terminate is set).
int HostKeyboardGetKeyName(char* buffer, int keyId, int terminate);

// The real KeyId used for abstract key 200-210 when no setting names one.
int HostKeyboardDefaultAbsKey(int abstractKey);
