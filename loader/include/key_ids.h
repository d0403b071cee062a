// KeyIds: the named keys of key_table.def, the runs, and the abstract keys.
#pragma once

enum KeyId : int {
#define N7Q_KEY(id, name, config, display) kKey##name = id,
#include "key_table.def"
#undef N7Q_KEY
  kKeyDigit0 = 13,    // 13-22: 0-9
  kKeyLetterA = 23,   // 23-48: A-Z
  kKeyF1 = 49,        // 49-57: F1-F9, 58 F10
  kKeyF10 = 58,
  kKeyNumPad0 = 59,   // 59-68
  kKeyButton1 = 89,   // 89-96
  kKeyF11 = 97,
  kKeyF12 = 98,
  kKeyLastReal = 128,
  kKeyAbsFirst = 200,  // AbsGameA
  kKeyAbsOk = 208,
  kKeyAbsAsk = 209,
  kKeyAbsLast = 210,   // AbsBSK
  kKeyIdCount = 211,   // the state arrays cover 0-210
};
