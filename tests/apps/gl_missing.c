/* Test image: GL and EGL imports bound while GL is not available must all return 0. */
#include "sdk/n7q_app.h"

int AppMain(void) {
  glWeightPointerOES(1, 2, 3, 0);
  AppPrintInt("gl: glGetError ", glGetError());
  AppPrintInt("gl: eglGetError ", eglGetError());
  AppPrintInt("gl: eglSwapBuffers ", eglSwapBuffers((void*)1, (void*)2));
  n7qDebugOutputString("gl: done");
  n7qDeviceExit(9);
  return 9;
}
