// GL module: which GL and EGL libraries load, the GL properties, and the GL events of a
// pause and a resume.
#pragma once

#include <stdint.h>

#include "gl/gl_entries.h"
#include "n7q_abi.h"

// GLProperty numbers of n7qGLGetInt.
enum GLProperty : int { kGLPropGLVersion = 0, kGLPropEGLVersion = 1, kGLPropSuspendOnSuspend = 2 };

int GLInit();
void GLTerminate();
// True when the module runs and the host reports both a GL and an EGL version; the export
// table binds every GL and EGL slot to GLMissingEntry otherwise.
bool GLAvailable();
// The host's library loader: GLESVersion's major version first (values other than 2 count
// as 1), then the other, each with the host's default names (NULL: none); 0 / 1.
int GLLoad(const char* const defaults1[kGLLibraryCount], const char* const defaults2[kGLLibraryCount]);
// The GLSuspendOnSuspend switch: GL events accompany pause and unpause.
int GLSuspendOnSuspend();
// The GL row's pause and resume entries: a GL event 0 (pause) or 1 (resume) when the
// switch asks for them.
void GLPause();
void GLResume();

N7Q_APPCALL int n7qGLGetInt(int property);
N7Q_APPCALL uintptr_t n7qGLGetNativeWindow();
