// Application file systems: up to four tables of the application's own functions that the
// File module asks before its built-in drives.
#pragma once

#include <stdint.h>

#include "files/file_module.h"
#include "n7q_abi.h"

// The words of a UserFileSystem table.
enum UserFsWord : int32_t {
  kUserFsOpen = 0,
  kUserFsRead = 1,
  kUserFsReserved = 2,
  kUserFsSeek = 3,
  kUserFsTell = 4,
  kUserFsClose = 5,
  kUserFsDirOpen = 6,
  kUserFsDirNext = 7,
  kUserFsDirClose = 8,
  kUserFsWrite = 9,
  kUserFsRemove = 10,
  kUserFsRequiredWords = 9,  // words 0-8 must be set
};

// Builds the adaptor driver for table slot number (0-3) and registers it; 0 / 1.
int UserFsRegisterDriver(int slotNumber, const UserFileSystem* table);
// Removes every application file system (after each run and at the File module's stop). Their
// handles stay open and report (1, 9, 2) until the File module's stop closes them.
void UserFsClearAll();

N7Q_APPCALL int32_t n7qFileAddUserFileSystem(const UserFileSystem* table);
N7Q_APPCALL int32_t n7qFileRemoveUserFileSystem(const UserFileSystem* table);
