// The configuration store: one list of (NameHash of section + key, value text) entries.
// Values stay text and are converted when read, so one setting reads as a string, an
// integer or a boolean. Errors go to device 18: 1 bad argument, 4 not found (level 0),
// 6 not a number or boolean word.
#pragma once

#include <stdint.h>

#include "name_hash.h"
#include "module_state.h"
#include "n7q_abi.h"

enum : int32_t { kConfigErrBadArgument = 1, kConfigErrNotFound = 4, kConfigErrNotNumber = 6 };
enum : uint32_t { kConfigStateBlockId = kStateBlockConfig, kConfigStringMax = 255 };

// The main section, written [N7Q] in files (case is folded).
#define N7Q_CONFIG_MAIN_SECTION "n7q"

struct ConfigEntry {
  uint32_t hash;
  uint32_t offset;  // of the value text in the pool
};

struct ConfigStore {
  ConfigEntry* entries;
  uint32_t entryCount;
  uint32_t entryCapacity;
  char* pool;             // NUL-terminated value texts, identical texts stored once
  uint32_t poolUsed;
  uint32_t poolCapacity;
  // Text parser state.
  uint32_t sectionHash;  // 0 = no valid section
  uint8_t conditionTrue;
  const char* osName;
  const char* className;
  int32_t deviceId;
  // Open-addressed indexes that answer the two first-equal searches without a scan: a slot
  // holds an entry's position + 1, or a pool text's offset + 1, and 0 when empty. Each
  // names the first entry of a hash and the first copy of a text, as a scan would find.
  uint32_t* entryIndex;
  uint32_t entryIndexSize;  // slots, a power of two, or 0
  uint32_t* textIndex;
  uint32_t textIndexSize;
  uint32_t textCount;        // texts in the pool
};

// Module start and stop; readers return 1 while the module is stopped.
int ConfigInit();
void ConfigTerminate();
// The store while the module runs, else null.
ConfigStore* ConfigStoreGet();

// Hash of section followed directly by key.
uint32_t ConfigHash(const char* section, const char* key);

// Application exports: 0 success, 1 failure. String outputs must hold 256 bytes.
N7Q_APPCALL int n7qConfigGetInt(const char* section, const char* key, int32_t* out);
N7Q_APPCALL int n7qConfigGetIntHash(uint32_t hash, int32_t* out);
N7Q_APPCALL int n7qConfigGetString(const char* section, const char* key, char* out);
N7Q_APPCALL int n7qConfigGetStringHash(uint32_t hash, char* out);

// Readers of the main section.
int ConfigGetString(const char* key, char* out);
int ConfigGetInt(const char* key, int32_t* out);
int ConfigGetIntDefault(const char* key, int32_t fallback);
// A key of another section, the same way.
int ConfigGetSectionIntDefault(const char* section, const char* key, int32_t fallback);
// 1 when the value (or the default, when the setting is missing or not a number) is non-zero.
int ConfigGetBoolDefault(const char* key, int32_t fallback);

// First found over pairs walked in step through two null-terminated lists: pair n is
// (section n or the last section, key n or the last key) until both lists have ended.
int ConfigGetStringFirst(const char* const* sections, const char* const* keys, char* out);
// The same, the first pair whose value is found and parses as an integer.
int ConfigGetIntFirst(const char* const* sections, const char* const* keys, int32_t* out);

// Store: add the entry, or replace the value of the entry with this hash.
int ConfigSetHash(uint32_t hash, const char* value);
// Add an entry; an existing one is replaced only with replace non-zero.
int ConfigSet(const char* section, const char* key, const char* value, int replace);

// Leading blanks skipped; true/on -> 1, false/off -> 0 (prefix, any case), else a C integer
// (decimal, 0x hexadecimal, 0 octal) with anything after it ignored. 0 ok, 1 not convertible.
int ConfigParseIntOrBool(const char* text, int32_t* out);
