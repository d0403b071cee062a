// The registry in memory: keys by their full folded path ("<root>\SUB\KEY"), values in the
// order they were first set; open keys are records the handles point to.

#include <string.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "layer_internal.h"
#include "wince_control.h"

namespace wce {
namespace {

// Keeps keys, open handles and flush counts in one registry record under the layer lock. An HKEY
// is either a root number or the address of an OpenKey; Resolve turns both into a root and a
// folded path, which FullName makes into the map key. The Reg functions resolve the handle and
// then read or change the map, the Registry functions open a subkey through OnSubkey and call the
// Reg functions, and the Wince functions reach the same map without a handle.
struct Value {
  std::u16string name;
  DWORD type;
  std::vector<BYTE> bytes;
};
struct Key {
  std::vector<Value> values;
};
struct OpenKey {
  HKEY root;
  std::u16string path;  // below the root, folded, without leading or trailing '\'
};

struct RegistryState {
  std::map<std::u16string, Key> keys;  // by root number and folded path
  // The record's address is the HKEY given out, so each sits in its own allocation and keeps its
  // address when the vector grows or shifts.
  std::vector<std::unique_ptr<OpenKey>> open;
  // Counted by root value, whichever key below it was flushed.
  std::map<uintptr_t, int> flushes;
};
RegistryState registry;

bool IsRoot(HKEY key) {
  uintptr_t k = reinterpret_cast<uintptr_t>(key);
  return k >= 0x80000000u && k <= 0x80000003u;
}

// Null gives an empty result, so a null value name and an empty one mean the same value.
std::u16string Folded(const char16_t* s) {
  std::u16string out;
  for (; s != nullptr && *s; ++s) out += FoldUnit(*s);
  return out;
}

// "A\\B\\" -> "A\B"; separators doubled or at the ends are dropped.
std::u16string Normal(const char16_t* subkey) {
  // A null subkey ends up as an empty path, which stands for the key itself.
  std::u16string folded = Folded(subkey), out;
  for (char16_t c : folded) {
    if (c == u'\\' && (out.empty() || out.back() == u'\\')) continue;
    out += c;
  }
  if (!out.empty() && out.back() == u'\\') out.pop_back();
  return out;
}

std::u16string FullName(HKEY root, const std::u16string& path) {
  // The low two bits tell the four roots apart: 0x80000002 with path SUB\KEY gives "2\SUB\KEY",
  // and with an empty path just "2".
  std::u16string name(1, static_cast<char16_t>(u'0' + (reinterpret_cast<uintptr_t>(root) & 3)));
  return path.empty() ? name : name + u'\\' + path;
}

std::u16string Join(const std::u16string& a, const std::u16string& b) {
  return a.empty() ? b : b.empty() ? a : a + u'\\' + b;
}

// The key's root and path for a handle; false for a handle that is not open. Lock held.
bool Resolve(HKEY key, HKEY* root, std::u16string* path) {
  if (IsRoot(key)) {
    *root = key;
    path->clear();
    return true;
  }
  // The handle is compared as an address and not dereferenced, so a value that is not in the list
  // gives false.
  for (const auto& o : registry.open) {
    if (reinterpret_cast<HKEY>(o.get()) == key) {
      *root = o->root;
      *path = o->path;
      return true;
    }
  }
  return false;
}

// A key exists when it is stored itself or when some key below it is: storing "2\A\B" alone makes
// A exist too. The added '\' keeps "2\AB" from counting as a child of "2\A". A root exists even in
// an empty registry.
bool Exists(HKEY root, const std::u16string& path) {
  if (path.empty()) return true;
  std::u16string full = FullName(root, path), below = full + u'\\';
  for (const auto& k : registry.keys) {
    if (k.first == full || k.first.compare(0, below.size(), below) == 0) return true;
  }
  return false;
}

// Creates the key when it is missing, so only writers use it; Get searches with find and leaves
// the map as it was.
Key& Make(HKEY root, const std::u16string& path) { return registry.keys[FullName(root, path)]; }

// The caller passes the name already folded, while stored names keep their spelling and are folded
// for each comparison. The pointer holds only until the key's values change.
Value* Find(Key& key, const std::u16string& folded_name) {
  for (Value& v : key.values) {
    if (Folded(v.name.c_str()) == folded_name) return &v;
  }
  return nullptr;
}

void Set(HKEY root, const std::u16string& path, const char16_t* name, DWORD type, const BYTE* data, DWORD size) {
  Key& key = Make(root, path);
  Value* v = Find(key, Folded(name));
  if (v == nullptr) {
    // Only a new value takes the spelling given; setting it again under another case keeps the
    // first name and its place in the order.
    key.values.push_back(Value{name != nullptr ? name : u"", type, {}});
    v = &key.values.back();
  }
  v->type = type;
  v->bytes.assign(data, data + size);
}

// The value at root\path, or null. Lock held.
const Value* Get(HKEY root, const std::u16string& path, const char16_t* name) {
  auto it = registry.keys.find(FullName(root, path));
  return it == registry.keys.end() ? nullptr : Find(it->second, Folded(name));
}

std::vector<BYTE> StringBytes(LPCWSTR text) {
  // The terminator is stored too, so "AB" becomes 3 units, 6 bytes.
  size_t units = wcslen(text) + 1;
  const BYTE* p = reinterpret_cast<const BYTE*>(text);
  return std::vector<BYTE>(p, p + units * sizeof(WCHAR));
}

// The shell's functions: open the subkey, run, close.
template <typename F>
HRESULT OnSubkey(HKEY key, LPCWSTR subkey, F body) {
  HKEY open;
  // Must run without the lock held by this function: the Reg functions take it themselves. The
  // subkey has to exist already, so the setters built on this do not create keys.
  LONG status = RegOpenKeyExW(key, subkey, 0, 0, &open);
  if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(static_cast<DWORD>(status));
  LONG result = body(open);
  // The close status is dropped; the caller gets what body returned.
  RegCloseKey(open);
  return HRESULT_FROM_WIN32(static_cast<DWORD>(result));
}

}  // namespace

void RegistryReset() {
  LayerLock();
  registry.keys.clear();
  // Destroys the records behind all open handles, so none from before the reset may be used again.
  registry.open.clear();
  registry.flushes.clear();
  LayerUnlock();
}

void WinceRegistryAddKey(HKEY root, LPCWSTR subkey) {
  LayerLock();
  // Parents need no entries of their own, since Exists infers them from this one.
  Make(root, Normal(subkey));
  LayerUnlock();
}

void WinceRegistrySetDword(HKEY root, LPCWSTR subkey, LPCWSTR name, DWORD value) {
  LayerLock();
  Set(root, Normal(subkey), name, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  LayerUnlock();
}

void WinceRegistrySetString(HKEY root, LPCWSTR subkey, LPCWSTR name, LPCWSTR text) {
  std::vector<BYTE> bytes = StringBytes(text);
  LayerLock();
  Set(root, Normal(subkey), name, REG_SZ, bytes.data(), static_cast<DWORD>(bytes.size()));
  LayerUnlock();
}

bool WinceRegistryGetDword(HKEY root, LPCWSTR subkey, LPCWSTR name, DWORD* value) {
  LayerLock();
  const Value* v = Get(root, Normal(subkey), name);
  // The size test guarantees that the copy below reads exactly a DWORD's worth of bytes.
  bool found = v != nullptr && v->type == REG_DWORD && v->bytes.size() == sizeof(DWORD);
  if (found) memcpy(value, v->bytes.data(), sizeof(DWORD));
  LayerUnlock();
  return found;
}

bool WinceRegistryGetString(HKEY root, LPCWSTR subkey, LPCWSTR name, WCHAR* text, size_t capacity) {
  LayerLock();
  const Value* v = Get(root, Normal(subkey), name);
  // With capacity 0 there is no room even for the terminator, so it counts as not found.
  bool found = v != nullptr && v->type == REG_SZ && capacity > 0;
  if (found) {
    // The stored size bounds the loop, since RegSetValueExW accepts a REG_SZ without a terminator.
    // Text too long is cut and still reported as found: "ABCD" with capacity 3 gives "AB".
    size_t units = v->bytes.size() / sizeof(WCHAR), n = 0;
    const WCHAR* s = reinterpret_cast<const WCHAR*>(v->bytes.data());
    while (n < units && s[n] && n + 1 < capacity) text[n] = s[n], ++n;
    text[n] = 0;
  }
  LayerUnlock();
  return found;
}

int WinceRegistryFlushes(HKEY root) {
  LayerLock();
  auto it = registry.flushes.find(reinterpret_cast<uintptr_t>(root));
  int n = it == registry.flushes.end() ? 0 : it->second;
  LayerUnlock();
  return n;
}

int WinceRegistryOpenKeys() {
  LayerLock();
  // Roots are not counted, as using them opens no record; a count above 0 means some handle was
  // not closed.
  int n = static_cast<int>(registry.open.size());
  LayerUnlock();
  return n;
}

LONG RegOpenKeyExW(HKEY key, LPCWSTR subkey, DWORD options, REGSAM access, HKEY* result) {
  // These functions return their error as the result, so the one behind the failed call is fetched
  // and passed on.
  if (CallFails("RegOpenKeyExW", {Arg(key), options, access})) return static_cast<LONG>(GetLastError());
  if (result == nullptr || options != 0) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  LayerLock();
  HKEY root;
  std::u16string base;
  LONG status = ERROR_SUCCESS;
  if (!Resolve(key, &root, &base)) {
    status = ERROR_INVALID_HANDLE;
  } else {
    // The subkey is relative to the handle's own path: base A with subkey "\B\" gives "A\B".
    std::u16string path = Join(base, Normal(subkey));
    if (!Exists(root, path)) {
      status = ERROR_FILE_NOT_FOUND;
    } else {
      // Each open adds a record, even for a key already open, so each needs its own RegCloseKey.
      registry.open.push_back(std::make_unique<OpenKey>(OpenKey{root, path}));
      *result = reinterpret_cast<HKEY>(registry.open.back().get());
    }
  }
  LayerUnlock();
  return status;
}

LONG RegCloseKey(HKEY key) {
  if (CallFails("RegCloseKey", {Arg(key)})) return static_cast<LONG>(GetLastError());
  // A root has no record to free, so closing it succeeds and changes nothing.
  if (IsRoot(key)) return ERROR_SUCCESS;
  LayerLock();
  LONG status = ERROR_INVALID_HANDLE;
  for (size_t i = 0; i < registry.open.size(); ++i) {
    if (reinterpret_cast<HKEY>(registry.open[i].get()) != key) continue;
    registry.open.erase(registry.open.begin() + static_cast<long>(i));
    status = ERROR_SUCCESS;
    break;
  }
  LayerUnlock();
  return status;
}

LONG RegFlushKey(HKEY key) {
  if (CallFails("RegFlushKey", {Arg(key)})) return static_cast<LONG>(GetLastError());
  LayerLock();
  HKEY root;
  std::u16string path;
  LONG status = Resolve(key, &root, &path) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
  if (status == ERROR_SUCCESS) ++registry.flushes[reinterpret_cast<uintptr_t>(root)];
  LayerUnlock();
  return status;
}

LONG RegQueryValueExW(HKEY key, LPCWSTR name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* cb_data) {
  if (CallFails("RegQueryValueExW", {Arg(key)})) return static_cast<LONG>(GetLastError());
  // A buffer without its size cannot be filled; leaving out both is allowed and checks only that
  // the value exists.
  if (reserved != nullptr || (data != nullptr && cb_data == nullptr)) return ERROR_INVALID_PARAMETER;
  LayerLock();
  HKEY root;
  std::u16string path;
  LONG status = ERROR_SUCCESS;
  const Value* v = nullptr;
  if (!Resolve(key, &root, &path)) {
    status = ERROR_INVALID_HANDLE;
  } else if ((v = Get(root, path, name)) == nullptr) {
    // Also the answer for a key that exists only as a parent, since it has no entry to hold
    // values.
    status = ERROR_FILE_NOT_FOUND;
  } else {
    DWORD size = static_cast<DWORD>(v->bytes.size());
    if (type != nullptr) *type = v->type;
    // Compares with the caller's size before the line below overwrites it. A 6-byte value with
    // room for 4 copies nothing, returns ERROR_MORE_DATA and sets *cb_data to 6; with data null
    // the same path just reports the size.
    if (data != nullptr && *cb_data < size) status = ERROR_MORE_DATA;
    else if (data != nullptr) memcpy(data, v->bytes.data(), size);
    if (cb_data != nullptr) *cb_data = size;
  }
  LayerUnlock();
  return status;
}

LONG RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD cb_data) {
  if (CallFails("RegSetValueExW", {Arg(key), type, cb_data})) return static_cast<LONG>(GetLastError());
  if (reserved != 0 || (data == nullptr && cb_data != 0)) return ERROR_INVALID_PARAMETER;
  // Keeps a REG_DWORD written through here at the size its readers require.
  if (type == REG_DWORD && cb_data != sizeof(DWORD)) return ERROR_INVALID_PARAMETER;
  LayerLock();
  HKEY root;
  std::u16string path;
  LONG status = Resolve(key, &root, &path) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
  // Creates the map entry if the open key existed only as a parent.
  if (status == ERROR_SUCCESS) Set(root, path, name, type, data, cb_data);
  LayerUnlock();
  return status;
}

LONG RegDeleteValueW(HKEY key, LPCWSTR name) {
  if (CallFails("RegDeleteValueW", {Arg(key)})) return static_cast<LONG>(GetLastError());
  LayerLock();
  HKEY root;
  std::u16string path;
  LONG status = ERROR_SUCCESS;
  // Assigned inside the condition below, and used in the last branch only, where both the key and
  // the value are known to exist.
  auto it = registry.keys.end();
  if (!Resolve(key, &root, &path)) {
    status = ERROR_INVALID_HANDLE;
  } else if ((it = registry.keys.find(FullName(root, path))) == registry.keys.end() ||
             Find(it->second, Folded(name)) == nullptr) {
    status = ERROR_FILE_NOT_FOUND;
  } else {
    std::vector<Value>& values = it->second.values;
    for (size_t i = 0; i < values.size(); ++i) {
      if (Folded(values[i].name.c_str()) != Folded(name)) continue;
      // Erasing keeps the order of the rest. The key stays in the map even when its last value
      // goes, so it can still be opened.
      values.erase(values.begin() + static_cast<long>(i));
      break;
    }
  }
  LayerUnlock();
  return status;
}

HRESULT RegistryGetDWORD(HKEY key, LPCWSTR subkey, LPCWSTR name, DWORD* data) {
  // The Reg calls underneath consult CallFails under their own names as well, so an error may come
  // from any of those steps.
  if (CallFails("RegistryGetDWORD", {Arg(key)})) return HRESULT_FROM_WIN32(GetLastError());
  if (data == nullptr) return HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER);
  return OnSubkey(key, subkey, [&](HKEY open) -> LONG {
    // The size given is that of a DWORD, so a longer value of another type ends in ERROR_MORE_DATA
    // before its type is looked at; a shorter one reaches the type test and gives
    // ERROR_INVALID_DATA.
    DWORD type = 0, value = 0, size = sizeof value;
    LONG status = RegQueryValueExW(open, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    if (status != ERROR_SUCCESS) return status;
    if (type != REG_DWORD) return ERROR_INVALID_DATA;
    *data = value;
    return ERROR_SUCCESS;
  });
}

HRESULT RegistryGetString(HKEY key, LPCWSTR subkey, LPCWSTR name, LPWSTR data, UINT cch) {
  if (CallFails("RegistryGetString", {Arg(key), cch})) return HRESULT_FROM_WIN32(GetLastError());
  if (data == nullptr || cch == 0) return HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER);
  // Leaves an empty string in the caller's buffer if anything below fails.
  data[0] = 0;
  return OnSubkey(key, subkey, [&](HKEY open) -> LONG {
    DWORD type = 0, size = 0;
    LONG status = RegQueryValueExW(open, name, nullptr, &type, nullptr, &size);
    if (status != ERROR_SUCCESS) return status;
    if (type != REG_SZ) return ERROR_INVALID_DATA;
    // The extra zeroed unit ends the text even when the value was stored without a terminator.
    std::vector<BYTE> bytes(size + sizeof(WCHAR), 0);
    // The lock was free between the two queries; if the value has grown since, this one returns
    // ERROR_MORE_DATA rather than writing past the buffer.
    status = RegQueryValueExW(open, name, nullptr, &type, bytes.data(), &size);
    if (status != ERROR_SUCCESS) return status;
    const WCHAR* text = reinterpret_cast<const WCHAR*>(bytes.data());
    size_t units = wcslen(text);
    // Text is not cut here, unlike in WinceRegistryGetString: 3 characters need cch of at least 4.
    if (units + 1 > cch) return ERROR_MORE_DATA;
    memcpy(data, text, (units + 1) * sizeof(WCHAR));
    return ERROR_SUCCESS;
  });
}

HRESULT RegistrySetDWORD(HKEY key, LPCWSTR subkey, LPCWSTR name, DWORD data) {
  if (CallFails("RegistrySetDWORD", {Arg(key), data})) return HRESULT_FROM_WIN32(GetLastError());
  return OnSubkey(key, subkey, [&](HKEY open) {
    return RegSetValueExW(open, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
  });
}

HRESULT RegistrySetString(HKEY key, LPCWSTR subkey, LPCWSTR name, LPCWSTR data) {
  if (CallFails("RegistrySetString", {Arg(key)})) return HRESULT_FROM_WIN32(GetLastError());
  if (data == nullptr) return HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER);
  // The lambda uses these bytes by reference, which holds because OnSubkey runs it before
  // returning.
  std::vector<BYTE> bytes = StringBytes(data);
  return OnSubkey(key, subkey, [&](HKEY open) {
    return RegSetValueExW(open, name, 0, REG_SZ, bytes.data(), static_cast<DWORD>(bytes.size()));
  });
}

}  // namespace wce
