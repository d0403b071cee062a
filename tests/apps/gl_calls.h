/* What the GL test applications include: the application header and, after it, the Khronos
   headers, for their constants (built with the base calling convention, so floats go in core
   registers). gl_window.c includes the Khronos headers first instead, with egl.h's own
   platform types, so the build compiles both orders. */
#ifndef GL_CALLS_H
#define GL_CALLS_H

#include "sdk/n7q_app.h"

#define GL_GLEXT_PROTOTYPES
#include <EGL/egl.h>
#include <GLES/gl.h>
#include <GLES/glext.h>
#include <GLES2/gl2.h>

#endif
