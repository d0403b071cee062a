// WINCE_PANEL's text: the panel as built, "<w>x<h> [raw565|raw555] [turn 0|90|180|270]".
#pragma once

#include "wince_control.h"

struct DevicePanel {
  bool sized;           // the text gave a size
  int width, height;    // 16..2048 each; 240x320 when not given
  wce::WORD raw;        // the raw frame buffer's format, 0 for none
  wce::DWORD turn;      // DMDO_*: how the display is turned at start
};

// The panel the text describes; false for a text that is not of the form.
bool DevicePanelParse(const char* text, DevicePanel* panel);

// The point of the screen shown at pixel (x, y) of a window that shows it scale times
// (width x height as the display is turned now), kept on the screen: a drag may leave the
// window.
void DevicePanelPointOf(int x, int y, int scale, int width, int height, int* screen_x, int* screen_y);
