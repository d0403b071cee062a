// GL module and the GL/EGL bridge.
#pragma once

int GLInit();
void GLTerminate();
