/* File and SecureStorage calls of the file test applications. */
#ifndef FILE_CALLS_H
#define FILE_CALLS_H

#include "sdk/n7q_app.h"

/* Declares the file calls of the test applications. Opening gives a handle, 0 on failure, that
   reading, writing and closing take; a directory listing likewise passes one list pointer from
   opening through each next to its close. */
uint32_t n7qFileOpen(const char* path, const char* mode);
int n7qFileClose(uint32_t handle);
int n7qFileRead(void* buffer, int itemSize, int count, uint32_t handle);
int n7qFileWrite(const void* data, int itemSize, int count, uint32_t handle);
int n7qFileGetError(void);
int64_t n7qFileGetPathInt(const char* path, int property);
void* n7qFileListDirectory(const char* path);
int n7qFileListNext(void* list, char* out, int outSize);
int n7qFileListClose(void* list);
int n7qFileAddUserFileSystem(void* const* table);
int n7qFileRemoveUserFileSystem(void* const* table);
int n7qFileDelete(const char* path);

#endif
