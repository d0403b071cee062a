// KeyIds: the named keys, the runs and the abstract keys of key_table.def.
#pragma once

enum KeyId : int {
#define N7Q_KEY(id, name, config, display) kKey##name = id,
#define N7Q_KEY_RUN(first, name, count) kKey##name = first,
#define N7Q_ABS_KEY(id, name, setting) kKey##name = id,
#include "key_table.def"
#undef N7Q_KEY
#undef N7Q_KEY_RUN
#undef N7Q_ABS_KEY
  kKeyLastReal = 128,
  kKeyAbsFirst = kKeyAbsGameA,
  kKeyAbsLast = kKeyAbsBsk,
  kKeyIdCount = 211,  // the state arrays cover 0-210
};
