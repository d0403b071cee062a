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
void n7qDeviceYield(int ms);
int n7qConfigGetInt(const char* section, const char* key, int32_t* out);
/* The application surface: Setup takes a pixel type (0x422 RGB565, 0x445 XRGB8888, ...), a
   pitch (0: width x bytes per pixel), a buffer of the caller's or NULL and a direction (0-3
   quarter turns, 4 native); Ptr gives its pixels, GetInt its facts (0 width, 1 height,
   2 pitch, 3 type), Show presents it (0 presented). */
int n7qSurfaceSetup(uint32_t type, int32_t pitch, void* buffer, int32_t direction);
void* n7qSurfacePtr(void);
int n7qSurfaceGetInt(int property);
int n7qSurfaceShow(void);
uint32_t n7qSurfaceConvertRGB(uint32_t r, uint32_t g, uint32_t b);
/* The key a KeyId names, as it is shown to the user ("F1", "Back Slash", "###" for none).
   It takes no buffer size: the longest name, "Back Slash", needs 11 bytes with its
   terminator (written only when terminate is set). 0 written, 1 for an unbound abstract
   key (nothing written). */
int n7qKeyboardGetDisplayName(char* buffer, int keyId, int terminate);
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
