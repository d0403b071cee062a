/* ES 1.1 on a pbuffer: clears with float colours and reads a pixel back. */
#include "gl_calls.h"

/* Brings up EGL in the order it requires: display, config, pbuffer surface, context, then current.
   Each GL call up to the release acts on that current context, and the printed steps show how far
   a failing run got. */
int AppMain(void) {
  EGLDisplay d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  AppPrintInt("gl_es1: initialize ", eglInitialize(d, 0, 0));
  static const EGLint kConfig[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES_BIT,
                                   EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_NONE};
  EGLConfig config = 0;
  EGLint count = 0;
  AppPrintInt("gl_es1: choose ", eglChooseConfig(d, kConfig, &config, 1, &count));
  static const EGLint kPbuffer[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
  EGLSurface surface = eglCreatePbufferSurface(d, config, kPbuffer);
  static const EGLint kContext[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
  EGLContext context = eglCreateContext(d, config, EGL_NO_CONTEXT, kContext);
  AppPrintInt("gl_es1: current ", eglMakeCurrent(d, surface, surface, context));
  AppPrintInt("gl_es1: version ", n7qGLGetInt(0));
  glClearColor(0.5f, 0.25f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  unsigned char p[4] = {0, 0, 0, 0};
  glReadPixels(8, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  /* Red lands in the top byte and is widened to unsigned first, since shifting 128 or more by 24
     would overflow an int. Green 0.25 reads back as 64 (0x40), blue and alpha as 0xFF. */
  AppPrintInt("gl_es1: pixel ", (int)((unsigned)p[0] << 24 | (unsigned)p[1] << 16 | (unsigned)p[2] << 8 | p[3]));
  AppPrintInt("gl_es1: error ", (int)glGetError());
  /* A context that is still current would only be marked for deletion, so it is released first. */
  eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(d, context);
  /* The display stays: the loader terminates it when the run ends. */
  n7qDebugOutputString("gl_es1: done");
  n7qDeviceExit(0);
  return 0;
}
