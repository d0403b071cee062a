// The SDL side of loader_linux shared by its files: the window and video surface, the input
// settings and the joystick, the event pump and the paused wait.
#pragma once

#include <SDL.h>
#include <stdint.h>

// ---- Start-up (host_platform.cpp) ----
int SdlInit();
void SdlQuitAll();
// After SDL_Init: SIGTERM and SIGINT stay SDL's quit request, and a second one, or the first
// one unanswered after a grace period, ends the process with a message (quit_signals.cpp).
void QuitSignalsInstall();
// Before SDL_Quit: the signals' default action again.
void QuitSignalsRelease();
// After SDL_Init, on X11: the display's connection lost or the window destroyed no longer ends
// the process (x_display.cpp): SdlDisplayGone, which the pump asks, answers 1 once after it
// (and says so), 0 otherwise.
void SdlDisplayWatch();
int SdlDisplayGone();
// 1 once the display's connection was lost: closing it would never return.
int SdlDisplayConnectionLost();

// ---- Input (sdl_input.cpp) ----
enum { kJoystickAxisSamples = 3, kJoystickKeyRules = 4 };
// The error the keyboard, pointer and accelerometer roles set for a property they lack.
enum { kInputErrBadArgument = 1 };

struct JoystickKeyRule {
  int pressed;
  int axis;
  int positive;  // 1: presses above the threshold, 0: below the negative one
  int keyId;
};

struct SdlInputState {
  int joystickSimulateKeys;
  int pauseOnLoseFocus;
  int joystickIsAccelerometer;
  int joystickAxisSample[kJoystickAxisSamples];
  JoystickKeyRule joystickKeyRule[kJoystickKeyRules];
  SDL_Joystick* joystick;
};

SdlInputState* SdlInputStateGet();
// Reads the input settings and opens the first joystick that opens (once the configuration
// is loaded).
void SdlInputInit();
// One joystick axis event: accelerometer samples and the arrow keys it simulates.
void SdlJoystickAxis(int axis, int value);

// ---- Events (sdl_events.cpp) ----
// Every pending SDL event turned into runtime events.
void SdlEventPump();
// The KeyId of an SDL key symbol by the pairs and the table, 0 for none.
int SdlKeyId(int symbol);
void SdlKeyMap(const SDL_Event* event, int down);
void SdlFocusEvent(const SDL_Event* event);
// Called with the application lock released: sleeps ms (when not 0); while the device is
// paused, waits for a focus, key or quit event, or for the pause or the run to end; takes the
// lock back before handling the event and returns with it.
void SdlPausedWait(int ms);

// ---- Video surface (host_surface.cpp) ----
struct SdlVideoState {
  SDL_Surface* screen;     // NULL before a mode is set
  int useHardwareSurface;  // 1: the device pixels are the SDL surface's
  int width;               // device size
  int height;
  void* ownBuffer;         // the software device buffer, NULL in hardware mode
};

SdlVideoState* SdlVideoStateGet();
// 1 when an SDL video surface exists.
int SdlSurfacePresent();
// Window coordinates to device coordinates.
void SdlScalePointer(int* x, int* y);
