/* ES 2.0 on a pbuffer: clears with float colours, draws a triangle with a shader through
   glVertexAttribPointer, reads two pixels back (inside and outside the triangle), then
   launches gl_es1_clear when the data folder holds it. Pixels print as 0xRRGGBBAA. */
#include "gl_calls.h"

/* Side of the square pbuffer and viewport; both sample points in AppMain depend on it. */
enum { kSize = 32 };

/* Reads from the current surface, with y counted up from the bottom row. The bytes start at zero,
   so a read that fails prints 0. */
static void PrintPixel(const char* label, int x, int y) {
  unsigned char p[4] = {0, 0, 0, 0};
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  AppPrintInt(label, (int)((unsigned)p[0] << 24 | (unsigned)p[1] << 16 | (unsigned)p[2] << 8 | p[3]));
}

/* Returns the shader even when compilation failed; the printed status is 0 then, and the link
   status printed later shows the effect. */
static GLuint Shader(GLenum type, const char* text) {
  GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &text, 0);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  AppPrintInt("gl_es2: compiled ", ok);
  return s;
}

int AppMain(void) {
  EGLDisplay d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  EGLint major = 0, minor = 0;
  AppPrintInt("gl_es2: initialize ", eglInitialize(d, &major, &minor));
  static const EGLint kConfig[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                                   EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_NONE};
  EGLConfig config = 0;
  EGLint count = 0;
  AppPrintInt("gl_es2: choose ", eglChooseConfig(d, kConfig, &config, 1, &count));
  static const EGLint kPbuffer[] = {EGL_WIDTH, kSize, EGL_HEIGHT, kSize, EGL_NONE};
  EGLSurface surface = eglCreatePbufferSurface(d, config, kPbuffer);
  static const EGLint kContext[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  EGLContext context = eglCreateContext(d, config, EGL_NO_CONTEXT, kContext);
  AppPrintInt("gl_es2: current ", eglMakeCurrent(d, surface, surface, context));
  AppPrintInt("gl_es2: version ", n7qGLGetInt(0));

  GLuint program = glCreateProgram();
  glAttachShader(program, Shader(GL_VERTEX_SHADER, "attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }"));
  glAttachShader(program, Shader(GL_FRAGMENT_SHADER,
                                 "precision mediump float; uniform vec4 c; void main() { gl_FragColor = c; }"));
  /* Attribute bindings take effect at the next link, so this has to come before glLinkProgram for
     the array at index 0 to feed p. */
  glBindAttribLocation(program, 0, "p");
  glLinkProgram(program);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  AppPrintInt("gl_es2: linked ", linked);
  glUseProgram(program);

  glViewport(0, 0, kSize, kSize);
  glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  /* The lower left half of the surface. */
  static const GLfloat kTriangle[] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f};
  /* glUniform4f writes to the program in use, so it needs the glUseProgram above. */
  glUniform4f(glGetUniformLocation(program, "c"), 1.0f, 0.0f, 0.5f, 1.0f);
  /* No buffer is bound, so this is a plain memory pointer read at the draw call; stride 0 means
     tightly packed pairs. */
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, kTriangle);
  glEnableVertexAttribArray(0);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  /* The slanted edge is x + y = 0. Pixel 4 has its centre at 4.5 / 16 - 1 = -0.72 on both axes, so
     it is inside and shows the uniform's colour. */
  PrintPixel("gl_es2: inside ", 4, 4);
  /* Pixel 28 has its centre at 0.78 on both axes, beyond the edge, so it keeps the clear colour. */
  PrintPixel("gl_es2: outside ", kSize - 4, kSize - 4);
  AppPrintInt("gl_es2: error ", (int)glGetError());

  eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroySurface(d, surface);
  eglDestroyContext(d, context);
  eglTerminate(d);
  /* Launched only after the context, surface and display have been given up. */
  if (n7qFileCheckExists("gl_es1_clear.n7q")) AppPrintInt("gl_es2: launch ", n7qDeviceLaunch("gl_es1_clear", 0, 0));
  n7qDebugOutputString("gl_es2: done");
  n7qDeviceExit(0);
  return 0;
}
