/* What the GL test applications use. They take the GL and EGL prototypes from the Khronos
   headers (built with the base calling convention, so floats go in core registers), and so
   declare the few runtime calls they make here instead of through sdk/n7q_app.h, whose GL
   declarations are not the Khronos ones. */
#ifndef GL_CALLS_H
#define GL_CALLS_H

#define EGL_NO_X11
#include <EGL/egl.h>
#include <GLES/gl.h>
#include <GLES2/gl2.h>
#include <stdint.h>

int AppMain(void);
void AppPrintInt(const char* label, int v);
void n7qDebugOutputString(const char* text);
void n7qDeviceExit(int code);
void n7qDeviceYield(int ms);
int n7qDeviceLaunch(const char* name, const char* appendText, const char* prependText);
int n7qFileCheckExists(const char* path);
int64_t n7qTimerGetMs(void);
/* 0 the GL version word, 1 the EGL version word (0 while GL is off), 2 GLSuspendOnSuspend. */
int n7qGLGetInt(int property);
/* The native window EGL is given for a window surface (0 when there is none). */
uintptr_t n7qGLGetNativeWindow(void);

#endif
