// GL module and the GL/EGL bridge.
#pragma once

int GLInit();
void GLTerminate();
// The GLSuspendOnSuspend switch: GL events accompany pause and unpause.
int GLSuspendOnSuspend();
// The GL row's pause and resume entries: a GL event 0 (pause) or 1 (resume) when the
// switch asks for them.
void GLPause();
void GLResume();
