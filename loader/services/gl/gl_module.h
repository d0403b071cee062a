// GL module and the GL/EGL bridge.
#pragma once

int GLInit();
void GLTerminate();
// The GLSuspendOnSuspend switch: GL events accompany pause and unpause.
int GLSuspendOnSuspend();
