#include "config/config.h"

#include "clib/scan.h"
#include "clib/strings.h"
#include "error_state.h"
#include "host/host_memory.h"
#include "memory/memory.h"
#include "module_state.h"

struct ConfigState {
  ConfigStore* store;
};

namespace {
ConfigState config_state;
}  // namespace

// The store and its arrays come from the OS allocator, its out-of-memory message on.
static void* StoreRealloc(void* block, uint32_t size) { return n7qReallocOS(block, size, 1); }
static void StoreFree(void* block) { HostMemoryFree(block); }

static uint32_t GrownCapacity(uint32_t size, uint32_t capacity) {
  return size + 1 + (capacity > 15 ? capacity / 8 : 2);
}

int ConfigInit() {
  ModuleStateSet(kConfigStateBlockId, &config_state, sizeof(config_state));
  if (config_state.store) return 0;
  ConfigStore* store = static_cast<ConfigStore*>(n7qMallocOS(sizeof(ConfigStore), 1));
  if (!store) return 1;
  MemZero(store, sizeof(*store));
  store->conditionTrue = 1;
  config_state.store = store;
  return 0;
}

void ConfigTerminate() {
  if (ConfigStore* store = config_state.store) {
    StoreFree(store->entries);
    StoreFree(store->pool);
    StoreFree(store->entryIndex);
    StoreFree(store->textIndex);
    StoreFree(store);
  }
  ModuleStateClear(kConfigStateBlockId, &config_state, sizeof(config_state));
}

ConfigStore* ConfigStoreGet() { return config_state.store; }

uint32_t ConfigHash(const char* section, const char* key) {
  return NameHashContinue(NameHash(section), key);
}

// The indexes. Both keep at most half their slots filled and probe linearly from a mixed
// hash, so a search looks at a few slots whatever the store holds.
static uint32_t Mix(uint32_t h) {
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  return h ^ (h >> 16);
}

static uint32_t TextHash(const char* text) {
  uint32_t h = 2166136261u;
  for (; *text; ++text) h = (h ^ static_cast<uint8_t>(*text)) * 16777619u;
  return Mix(h);
}

// Slot of key in an index: the slot that names a match, or the empty slot where the search
// ended. matches(position) tells whether the element at position has the key.
template <typename Matches>
static uint32_t* Probe(uint32_t* index, uint32_t size, uint32_t hash, Matches matches) {
  uint32_t mask = size - 1;
  for (uint32_t i = hash & mask;; i = (i + 1) & mask)
    if (index[i] == 0 || matches(index[i] - 1)) return &index[i];
}

// A fresh zeroed index with room for need elements, or null when out of memory.
static uint32_t* NewIndex(uint32_t need, uint32_t* size) {
  uint32_t slots = 16;
  while (slots / 2 < need) slots *= 2;
  uint32_t* index = static_cast<uint32_t*>(n7qMallocOS(slots * sizeof(uint32_t), 1));
  if (!index) return nullptr;
  MemZero(index, slots * sizeof(uint32_t));
  *size = slots;
  return index;
}

// Makes room in the entry index for one more entry. Rebuilt in entry order, so the first
// entry of a hash keeps its slot. 1 when out of memory.
static int EntryIndexReserve(ConfigStore* store) {
  uint32_t need = store->entryCount + 1;
  if (need <= store->entryIndexSize / 2) return 0;
  uint32_t size;
  uint32_t* index = NewIndex(need, &size);
  if (!index) return 1;
  for (uint32_t i = 0; i < store->entryCount; ++i) {
    uint32_t hash = store->entries[i].hash;
    uint32_t* slot = Probe(index, size, Mix(hash),
                           [&](uint32_t at) { return store->entries[at].hash == hash; });
    if (*slot == 0) *slot = i + 1;
  }
  StoreFree(store->entryIndex);
  store->entryIndex = index;
  store->entryIndexSize = size;
  return 0;
}

// Makes room in the text index for one more text; rebuilt by walking the pool from its
// start, so the first copy of a text keeps its slot. 1 when out of memory.
static int TextIndexReserve(ConfigStore* store) {
  uint32_t need = store->textCount + 1;
  if (need <= store->textIndexSize / 2) return 0;
  uint32_t size;
  uint32_t* index = NewIndex(need, &size);
  if (!index) return 1;
  const char* pool = store->pool;
  for (uint32_t at = 0; at < store->poolUsed; at += StrLen(pool + at) + 1) {
    const char* text = pool + at;
    uint32_t* slot = Probe(index, size, TextHash(text),
                           [&](uint32_t offset) { return StrCompare(pool + offset, text) == 0; });
    if (*slot == 0) *slot = at + 1;
  }
  StoreFree(store->textIndex);
  store->textIndex = index;
  store->textIndexSize = size;
  return 0;
}

// Offset of an identical text already in the pool (the first, as a scan from the start
// finds it), or of a fresh copy; 1 when out of memory.
static int PoolIntern(ConfigStore* store, const char* value, uint32_t* offset) {
  uint32_t hash = TextHash(value);
  auto same = [&](uint32_t at) { return StrCompare(store->pool + at, value) == 0; };
  if (store->textIndexSize) {
    uint32_t* slot = Probe(store->textIndex, store->textIndexSize, hash, same);
    if (*slot != 0) {
      *offset = *slot - 1;
      return 0;
    }
  }
  if (TextIndexReserve(store) != 0) return 1;
  uint32_t start = store->poolUsed;
  for (const char* p = value;; ++p) {
    if (store->poolUsed == store->poolCapacity) {
      uint32_t grown = GrownCapacity(store->poolUsed, store->poolCapacity);
      char* pool = static_cast<char*>(StoreRealloc(store->pool, grown));
      if (!pool) {
        store->poolUsed = start;  // the partial copy is dropped
        return 1;
      }
      store->pool = pool;
      store->poolCapacity = grown;
    }
    store->pool[store->poolUsed++] = *p;
    if (*p == 0) break;
  }
  *Probe(store->textIndex, store->textIndexSize, hash, same) = start + 1;
  store->textCount += 1;
  *offset = start;
  return 0;
}

// The first entry with the hash, or null.
static ConfigEntry* FindEntry(ConfigStore* store, uint32_t hash) {
  if (!store->entryIndexSize) return nullptr;  // no entry was ever stored
  uint32_t slot = *Probe(store->entryIndex, store->entryIndexSize, Mix(hash),
                         [&](uint32_t at) { return store->entries[at].hash == hash; });
  return slot ? &store->entries[slot - 1] : nullptr;
}

static int Store(uint32_t hash, const char* value, int replace) {
  ConfigStore* store = config_state.store;
  if (!store || !value) return 1;
  ConfigEntry* entry = FindEntry(store, hash);
  if (entry && !replace) return 0;
  uint32_t offset;
  if (entry) {
    if (PoolIntern(store, value, &offset) != 0) return 1;
    entry->offset = offset;
    return 0;
  }
  if (store->entryCount == store->entryCapacity) {
    uint32_t grown = GrownCapacity(store->entryCount, store->entryCapacity);
    ConfigEntry* entries =
        static_cast<ConfigEntry*>(StoreRealloc(store->entries, grown * sizeof(ConfigEntry)));
    if (!entries) return 1;
    store->entries = entries;
    store->entryCapacity = grown;
  }
  if (EntryIndexReserve(store) != 0) return 1;
  if (PoolIntern(store, value, &offset) != 0) return 1;
  uint32_t position = store->entryCount;
  store->entries[position].hash = hash;
  store->entries[position].offset = offset;
  store->entryCount += 1;
  *Probe(store->entryIndex, store->entryIndexSize, Mix(hash),
         [&](uint32_t at) { return store->entries[at].hash == hash; }) = position + 1;
  return 0;
}

int ConfigSetHash(uint32_t hash, const char* value) { return Store(hash, value, 1); }

int ConfigSet(const char* section, const char* key, const char* value, int replace) {
  if (!section || !key) return 1;
  return Store(ConfigHash(section, key), value, replace);
}

// The value text of a setting, or null with (18, 4, 0).
static const char* Lookup(uint32_t hash) {
  ConfigStore* store = config_state.store;
  ConfigEntry* entry = store ? FindEntry(store, hash) : nullptr;
  if (!entry) {
    SetError(kErrConfig, kConfigErrNotFound, kErrorLevelExpected);
    return nullptr;
  }
  return store->pool + entry->offset;
}

static int IsBlank(int c) { return c == ' ' || (c >= 9 && c <= 13); }

static int IsDigitOfBase(int c, int hex) {
  if (c >= '0' && c <= '9') return 1;
  return hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
}

// The scanner's %i takes a lone sign, or a "0x" without a hexadecimal digit after it, as a
// field of value 0; a setting holds a number only when a digit of its base follows.
static int BeginsWithNumber(const char* text) {
  if (*text == '+' || *text == '-') ++text;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) return IsDigitOfBase(text[2], 1);
  return IsDigitOfBase(text[0], 0);
}

int ConfigParseIntOrBool(const char* text, int32_t* out) {
  if (!text || !out) return 1;
  while (IsBlank(*text)) ++text;
  static const struct {
    const char* word;
    int32_t value;
  } kWords[] = {{"true", 1}, {"on", 1}, {"false", 0}, {"off", 0}};
  for (const auto& w : kWords) {
    if (StrNICompare(text, w.word, StrLen(w.word)) == 0) {
      *out = w.value;
      return 0;
    }
  }
  int32_t value = 0;
  if (!BeginsWithNumber(text) || StrScanf(text, "%i", &value) != 1) return 1;
  *out = value;
  return 0;
}

// The integer value of a found setting, read through its first 127 characters.
static int ParseValue(const char* value, int32_t* out) {
  char buffer[128];
  StrLCopy(buffer, value, sizeof(buffer));
  if (ConfigParseIntOrBool(buffer, out) != 0) {
    SetError(kErrConfig, kConfigErrNotNumber, kErrorLevelFailed);
    return 1;
  }
  return 0;
}

static int IntByHash(uint32_t hash, int32_t* out) {
  if (!config_state.store) return 1;
  if (!out) {
    SetError(kErrConfig, kConfigErrBadArgument, kErrorLevelRejected);
    return 1;
  }
  const char* value = Lookup(hash);
  if (!value) return 1;
  return ParseValue(value, out);
}

static int StringByHash(uint32_t hash, char* out) {
  const char* value = Lookup(hash);
  if (!value) return 1;
  out[0] = 0;
  StrNCat(out, value, kConfigStringMax);
  return 0;
}

N7Q_APPCALL int n7qConfigGetInt(const char* section, const char* key, int32_t* out) {
  if (!config_state.store) return 1;
  if (!out) {
    SetError(kErrConfig, kConfigErrBadArgument, kErrorLevelRejected);
    return 1;
  }
  // A setting without a name is simply not there.
  if (!section || !key) {
    SetError(kErrConfig, kConfigErrNotFound, kErrorLevelExpected);
    return 1;
  }
  return IntByHash(ConfigHash(section, key), out);
}

N7Q_APPCALL int n7qConfigGetIntHash(uint32_t hash, int32_t* out) { return IntByHash(hash, out); }

N7Q_APPCALL int n7qConfigGetString(const char* section, const char* key, char* out) {
  if (!config_state.store) return 1;
  if (!section || !key || !out) {
    SetError(kErrConfig, kConfigErrBadArgument, kErrorLevelFailed);
    return 1;
  }
  return StringByHash(ConfigHash(section, key), out);
}

N7Q_APPCALL int n7qConfigGetStringHash(uint32_t hash, char* out) {
  if (!config_state.store) return 1;
  if (!out) {
    SetError(kErrConfig, kConfigErrBadArgument, kErrorLevelFailed);
    return 1;
  }
  return StringByHash(hash, out);
}

int ConfigGetString(const char* key, char* out) {
  return n7qConfigGetString(N7Q_CONFIG_MAIN_SECTION, key, out);
}

int ConfigGetInt(const char* key, int32_t* out) {
  return n7qConfigGetInt(N7Q_CONFIG_MAIN_SECTION, key, out);
}

int ConfigGetIntDefault(const char* key, int32_t fallback) {
  if (!config_state.store || !key) return fallback;
  const char* value = Lookup(ConfigHash(N7Q_CONFIG_MAIN_SECTION, key));
  int32_t result;
  if (!value || ParseValue(value, &result) != 0) return fallback;
  return result;
}

int ConfigGetSectionIntDefault(const char* section, const char* key, int32_t fallback) {
  if (!config_state.store || !section || !key) return fallback;
  const char* value = Lookup(ConfigHash(section, key));
  int32_t result;
  if (!value || ParseValue(value, &result) != 0) return fallback;
  return result;
}

int ConfigGetBoolDefault(const char* key, int32_t fallback) {
  return ConfigGetIntDefault(key, fallback) != 0 ? 1 : 0;
}

// Pair n of the in-step walk; 1 when both lists have ended.
static int PairAt(const char* const* sections, const char* const* keys, int n, const char** section,
                  const char** key) {
  int sections_ended = 1, keys_ended = 1;
  *section = nullptr;
  *key = nullptr;
  for (int i = 0; sections && sections[i]; ++i) {
    *section = sections[i];
    if (i == n) {
      sections_ended = 0;
      break;
    }
  }
  for (int i = 0; keys && keys[i]; ++i) {
    *key = keys[i];
    if (i == n) {
      keys_ended = 0;
      break;
    }
  }
  if (sections_ended && keys_ended) return 1;
  return (*section && *key) ? 0 : 1;
}

int ConfigGetStringFirst(const char* const* sections, const char* const* keys, char* out) {
  const char *section, *key;
  for (int n = 0; PairAt(sections, keys, n, &section, &key) == 0; ++n)
    if (n7qConfigGetString(section, key, out) == 0) return 0;
  return 1;
}

int ConfigGetIntFirst(const char* const* sections, const char* const* keys, int32_t* out) {
  if (!config_state.store) return 1;
  if (!out) {
    SetError(kErrConfig, kConfigErrBadArgument, kErrorLevelRejected);
    return 1;
  }
  const char *section, *key;
  for (int n = 0; PairAt(sections, keys, n, &section, &key) == 0; ++n) {
    const char* value = Lookup(ConfigHash(section, key));
    if (value && ParseValue(value, out) == 0) return 0;
  }
  return 1;
}
