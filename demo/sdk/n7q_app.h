/* What test applications and the demo see of the runtime: the calls they make, declared
   with the base calling convention the images are built with (-mfloat-abi=softfp). */
#ifndef N7Q_APP_H
#define N7Q_APP_H

#include <stddef.h>
#include <stdint.h>

/* The application's own entry, called by the support library's _start. */
int AppMain(void);

void n7qDebugOutputString(const char* text);
void n7qDeviceExit(int code);
int n7qDeviceGetInt(int property);
int n7qDeviceSetInt(int property, int value);
int n7qFileCheckExists(const char* path);
/* One checksummed block kept between runs in appdata.bvk: Put writes it to ram:// (at most
   65531 bytes), Put(NULL, 0) deletes it, Get reads it back with the length it was stored
   with. A copy that exists only in rom:// is read but cannot be deleted. */
int n7qSecureStorageGet(void* buffer, int length);
int n7qSecureStoragePut(const void* buffer, int length);
int n7qSecureStorageGetError(void);
void* n7qMalloc(uint32_t size);
void n7qFree(void* block);
int64_t n7qTimerGetMs(void);
int n7qGLGetInt(int property);
int n7qGLUnused(void);
uint32_t n7qSocketHostToNet32(uint32_t value);
int eglGetError(void);
int eglSwapBuffers(void* display, void* surface);
int glGetError(void);
void glWeightPointerOES(int size, int type, int stride, const void* pointer);

/* Support library. */
void* memset(void* d, int c, size_t n);
void* memcpy(void* d, const void* s, size_t n);
size_t AppStrLen(const char* s);
/* Appends the decimal form of v to buffer (which must have room); returns buffer. */
char* AppAppendInt(char* buffer, int v);
char* AppAppend(char* buffer, const char* text);
/* n7qDebugOutputString of the concatenation of a text and a number. */
void AppPrintInt(const char* label, int v);

#endif
