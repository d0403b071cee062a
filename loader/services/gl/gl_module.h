// GL module and the GL/EGL bridge.
#pragma once

int GLInit();
void GLTerminate();
// The GLSuspendOnSuspend switch: GL events accompany pause and unpause.
int GLSuspendOnSuspend();
// The device pauses or resumes: a GL event (0 pause, 1 resume) when GLSuspendOnSuspend is on.
void GLPause();
void GLResume();
