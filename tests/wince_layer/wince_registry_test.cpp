// The registry: keys and value names fold case, values read back as set, the shell's value
// functions on an open key, flushes counted per root.

#include <gtest/gtest.h>

#include "layer_fixture.h"
#include "wince_api.h"

using namespace wce;

namespace {

using RegistryTest = WinceTest;

TEST_F(RegistryTest, KeysAndNamesFoldCase) {
  // Setting a value also makes its key and the keys above it, which is why SOFTWARE\Toshiba can be
  // opened further down.
  WinceRegistrySetDword(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Toshiba\\Settings\\6Sensor", u"NoRotation", 7);
  HKEY key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"software\\toshiba\\SETTINGS\\6sensor", 0, 0, &key), ERROR_SUCCESS);
  // The size goes in as the room in the buffer and comes back as the length of the value, so it
  // must be set before the call.
  DWORD value = 0, type = 0, size = sizeof value;
  ASSERT_EQ(RegQueryValueExW(key, u"norotation", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(value, 7u);
  EXPECT_EQ(type, DWORD{REG_DWORD});
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Toshiba", 0, 0, &key), ERROR_SUCCESS)
      << "a key above one that exists exists";
  RegCloseKey(key);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Toshiba", 0, 0, &key), ERROR_FILE_NOT_FOUND)
      << "roots are apart";
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tosh", 0, 0, &key), ERROR_FILE_NOT_FOUND)
      << "a key's name is whole";
  // The failed opens hold nothing, and the two that worked were closed, so the count is back at 0.
  EXPECT_EQ(WinceRegistryOpenKeys(), 0);
}

TEST_F(RegistryTest, ShellValueFunctionsOnAnOpenKey) {
  WinceRegistryAddKey(HKEY_CURRENT_USER, u"SOFTWARE\\Microsoft\\Shell\\Taskbar");
  HKEY key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Microsoft\\Shell\\Taskbar", 0, 0, &key), ERROR_SUCCESS);
  WCHAR text[4];
  // A null subkey means the value lies on the open key itself. The 4 is the room in characters,
  // terminator included.
  EXPECT_LT(RegistryGetString(key, nullptr, u"LimitedClock", text, 4), 0) << "no value yet";
  EXPECT_EQ(RegistrySetString(key, nullptr, u"LimitedClock", u"1"), S_OK);
  EXPECT_EQ(RegistryGetString(key, nullptr, u"LimitedClock", text, 4), S_OK);
  EXPECT_EQ(std::u16string(text), u"1");
  EXPECT_EQ(RegistrySetString(key, nullptr, u"LimitedClock", u"long"), S_OK);
  // "long" needs four characters and a terminator, five in all, one more than the buffer holds;
  // "1" needed only two.
  EXPECT_EQ(RegistryGetString(key, nullptr, u"LimitedClock", text, 4), HRESULT_FROM_WIN32(ERROR_MORE_DATA));
  EXPECT_EQ(text[0], 0) << "a text that does not fit is not cut";
  DWORD value = 0;
  EXPECT_LT(RegistryGetDWORD(key, nullptr, u"LimitedClock", &value), 0) << "a string is no DWORD";
  EXPECT_EQ(RegistrySetDWORD(key, nullptr, u"Count", 5), S_OK);
  EXPECT_EQ(RegistryGetDWORD(key, nullptr, u"count", &value), S_OK);
  EXPECT_EQ(value, 5u);
  RegCloseKey(key);
  WCHAR back[8];
  // This reads by root and path after the key was closed: the value belongs to the key and
  // outlives the handle. It is also whole, so the failed read above did not harm it.
  ASSERT_TRUE(WinceRegistryGetString(HKEY_CURRENT_USER, u"Software\\Microsoft\\Shell\\Taskbar", u"LimitedClock", back, 8));
  EXPECT_EQ(std::u16string(back), u"long");
  EXPECT_EQ(RegistrySetDWORD(HKEY_CURRENT_USER, u"Nowhere", u"X", 1), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))
      << "the shell's functions make no key";
  EXPECT_EQ(WinceRegistryOpenKeys(), 0);
}

TEST_F(RegistryTest, FlushesCountPerRoot) {
  WinceRegistryAddKey(HKEY_LOCAL_MACHINE, u"A");
  HKEY key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"A", 0, 0, &key), ERROR_SUCCESS);
  // A flush through a subkey counts for the root above it. With the flush of the root itself that
  // makes 2 for HKEY_LOCAL_MACHINE; the later one through the closed key adds nothing.
  EXPECT_EQ(RegFlushKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegFlushKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
  EXPECT_EQ(RegFlushKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(RegFlushKey(key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(WinceRegistryFlushes(HKEY_LOCAL_MACHINE), 2);
  EXPECT_EQ(WinceRegistryFlushes(HKEY_CURRENT_USER), 1);
  // The reset clears both the flush counts and the keys, so a test has to set up again whatever it
  // needs afterwards.
  WinceReset();
  EXPECT_EQ(WinceRegistryFlushes(HKEY_LOCAL_MACHINE), 0);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"A", 0, 0, &key), ERROR_FILE_NOT_FOUND) << "a reset empties it";
}

TEST_F(RegistryTest, RawValuesSayWhatTheyNeed) {
  WinceRegistrySetString(HKEY_CURRENT_USER, u"K", u"S", u"abc");
  HKEY key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"K", 0, 0, &key), ERROR_SUCCESS);
  BYTE small[4];
  DWORD size = sizeof small, type = 0;
  // "abc" takes four 16-bit units with its terminator, 8 bytes against the 4 offered. The call
  // fails but still reports the type and the size needed, so a caller can make room and ask again.
  EXPECT_EQ(RegQueryValueExW(key, u"S", nullptr, &type, small, &size), LONG{ERROR_MORE_DATA});
  EXPECT_EQ(size, 8u) << "three units and the terminator";
  EXPECT_EQ(type, DWORD{REG_SZ});
  EXPECT_EQ(RegQueryValueExW(key, u"T", nullptr, &type, small, &size), ERROR_FILE_NOT_FOUND);
  DWORD value = 3;
  // The length must fit the type: 2 bytes for a REG_DWORD are refused and the same value with 4 is
  // taken.
  EXPECT_EQ(RegSetValueExW(key, u"D", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 2), ERROR_INVALID_PARAMETER)
      << "a DWORD is four bytes";
  EXPECT_EQ(RegSetValueExW(key, u"D", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4), ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyExW(key, nullptr, 1, 0, &key), ERROR_INVALID_PARAMETER) << "Windows CE takes no options";
  RegCloseKey(key);
  EXPECT_TRUE(WinceRegistryGetDword(HKEY_CURRENT_USER, u"k", u"d", &value));
  EXPECT_EQ(value, 3u);
}

TEST_F(RegistryTest, DeletingAValueLeavesTheOthers) {
  WinceRegistrySetString(HKEY_CURRENT_USER, u"K", u"Gone", u"x");
  WinceRegistrySetDword(HKEY_CURRENT_USER, u"K", u"Kept", 2);
  HKEY key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"K", 0, 0, &key), ERROR_SUCCESS);
  // The value was stored as "Gone" and is deleted as "GONE". The second delete then finds nothing,
  // which shows that the first one removed the stored value itself.
  EXPECT_EQ(RegDeleteValueW(key, u"GONE"), ERROR_SUCCESS) << "names fold case";
  EXPECT_EQ(RegDeleteValueW(key, u"Gone"), ERROR_FILE_NOT_FOUND);
  // The output pointers may all be null when a caller only wants to know whether a value is there.
  EXPECT_EQ(RegQueryValueExW(key, u"Gone", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
  EXPECT_EQ(RegDeleteValueW(key, u"Kept"), ERROR_INVALID_HANDLE) << "a closed key";
  DWORD value = 0;
  // The delete through the closed key must have changed nothing, so the other value still reads 2.
  EXPECT_TRUE(WinceRegistryGetDword(HKEY_CURRENT_USER, u"K", u"Kept", &value));
  EXPECT_EQ(value, 2u);
}

}  // namespace
