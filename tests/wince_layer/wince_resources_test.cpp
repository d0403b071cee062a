// The executable's resources from the table its start registers.

#include <gtest/gtest.h>

#include <string>

#include "layer_fixture.h"
#include "wince_api.h"

using namespace wce;

namespace {

using ResourcesTest = WinceTest;

TEST_F(ResourcesTest, ResourcesAreFoundByTypeAndNameInTheExecutable) {
  static const uint8_t kBytes[] = {1, 2, 3}, kDialog[] = {4, 5, 6, 7};
  // Each row gives type, name, bytes and size. Type and name may each be a number wrapped by
  // MAKEINTRESOURCEW or a text, and the two rows cover both kinds of name.
  WinceResource table[] = {{RT_DIALOG, MAKEINTRESOURCEW(5), 0, kDialog, 4},
                           {MAKEINTRESOURCEW(10), u"Blob", 0, kBytes, 3}};
  WinceResourcesRegister(table, 2);
  HMODULE self = GetModuleHandleW(nullptr);
  HRSRC dialog = FindResourceW(self, MAKEINTRESOURCEW(5), RT_DIALOG);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(SizeofResource(self, dialog), 4u);
  // The pointers are compared, not the contents: a locked resource is the registered array itself,
  // so that array has to outlive its use.
  EXPECT_EQ(LockResource(LoadResource(self, dialog)), kDialog);
  HRSRC blob = FindResourceW(nullptr, u"BLOB", MAKEINTRESOURCEW(10));
  ASSERT_NE(blob, nullptr) << "text names fold case; a null module is the executable";
  EXPECT_EQ(LockResource(LoadResource(nullptr, blob)), kBytes);
  // The error tells which part was not found: the name under a known type, the type, or the
  // module. The text "5" is not the number 5, so it misses the dialog.
  struct Row { LPCWSTR name, type; HMODULE module; DWORD error; } rows[] = {
      {MAKEINTRESOURCEW(6), RT_DIALOG, self, ERROR_RESOURCE_NAME_NOT_FOUND},
      {MAKEINTRESOURCEW(5), MAKEINTRESOURCEW(4), self, ERROR_RESOURCE_TYPE_NOT_FOUND},
      {u"5", RT_DIALOG, self, ERROR_RESOURCE_NAME_NOT_FOUND},
      {MAKEINTRESOURCEW(5), RT_DIALOG, reinterpret_cast<HMODULE>(uintptr_t{0x50000}), ERROR_RESOURCE_DATA_NOT_FOUND},
  };
  for (const Row& r : rows) {
    // Clearing the error first keeps one row's result from passing for the next one's.
    SetLastError(0);
    EXPECT_EQ(FindResourceW(r.module, r.name, r.type), nullptr);
    EXPECT_EQ(GetLastError(), r.error);
  }
  // A handle that no find returned loads as null.
  EXPECT_EQ(LoadResource(self, reinterpret_cast<HRSRC>(uintptr_t{3})), nullptr);
  WinceReset();
  EXPECT_EQ(FindResourceW(self, MAKEINTRESOURCEW(5), RT_DIALOG), nullptr) << "a reset forgets the table";
}

}  // namespace
