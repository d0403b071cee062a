/* ES 2.0 on a window surface over the loader's own window: clears it to one colour, swaps,
   and holds the picture until a file named "release" appears in the data folder (exit 5)
   or 20 s pass (exit 6). */
/* The Khronos headers first, with egl.h's own platform types, then the application header. */
#include <EGL/egl.h>
#include <GLES2/gl2.h>

#include "sdk/n7q_app.h"

enum { kHoldSteps = 400, kStepMs = 50 };

int AppMain(void) {
  EGLDisplay d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  AppPrintInt("gl_window: initialize ", eglInitialize(d, 0, 0));
  static const EGLint kConfig[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                                   EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
  EGLConfig config = 0;
  EGLint count = 0;
  AppPrintInt("gl_window: choose ", eglChooseConfig(d, kConfig, &config, 1, &count) && count > 0);
  uintptr_t window = n7qGLGetNativeWindow();
  AppPrintInt("gl_window: native window ", window != 0);
  EGLSurface surface = eglCreateWindowSurface(d, config, (EGLNativeWindowType)window, 0);
  AppPrintInt("gl_window: surface ", surface != EGL_NO_SURFACE);
  static const EGLint kContext[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  EGLContext context = eglCreateContext(d, config, EGL_NO_CONTEXT, kContext);
  AppPrintInt("gl_window: current ", eglMakeCurrent(d, surface, surface, context));
  EGLint width = 0, height = 0;
  eglQuerySurface(d, surface, EGL_WIDTH, &width);
  eglQuerySurface(d, surface, EGL_HEIGHT, &height);
  AppPrintInt("gl_window: width ", width);
  AppPrintInt("gl_window: height ", height);
  glViewport(0, 0, width, height);
  glClearColor(0.0f, 0.75f, 0.25f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  /* A band across the top quarter in another colour, so the picture is not one flat fill. */
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, height - height / 4, width, height / 4);
  glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  AppPrintInt("gl_window: swapped ", eglSwapBuffers(d, surface));
  for (int i = 0; i < kHoldSteps; ++i) {
    if (n7qFileCheckExists("release")) {
      n7qDeviceExit(5);
      return 5;
    }
    n7qDeviceYield(kStepMs);
  }
  n7qDebugOutputString("gl_window: never released");
  n7qDeviceExit(6);
  return 6;
}
