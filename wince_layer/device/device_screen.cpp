// The screen of the stand-in device, from outside:
//   WINCE_PANEL="<w>x<h> [raw565|raw555] [turn 0|90|180|270]"  the panel as built: its natural
//       size (240x320 when absent), a display driver that offers the raw frame buffer in that
//       format, and the way the device is held when the program starts (the display turned).
//   WINCE_SCREEN_SHOT=<file>        the screen saved there as PNG when the process ends.
//   WINCE_SCREEN_SHOTS=<folder>     the screen saved every WINCE_SCREEN_SHOT_MS ms (default
//       1000) as <folder>/shot-<n>.png, n counting from 1 (each file whole once it is there).
//   A scenario's "shot <file>" step saves it to that file.
//   WINCE_WINDOW=1 with DISPLAY set  the window (device_window.cpp).
// With neither the window nor WINCE_DIALOG_USER, nobody answers a dialog: it is cancelled.
#include "device_screen.h"

#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "device_end.h"
#include "device_font.h"
#include "device_panel.h"
#include "png_write.h"
#include "wince_control.h"

namespace {

struct ShotState {
  std::string exit_path;
  std::string folder;
  unsigned period_ms = 1000;
  bool window = false;
  pthread_t periodic;
  bool periodic_running = false;
  bool started = false;  // DeviceScreenStart went through: the end has something to do
  std::mutex lock;
  std::condition_variable stop_cv;  // wakes the periodic shots to end
  bool stopping = false;
};
ShotState shots;

// ---- The open dialog, drawn as the system would draw it over the screen ---------------------
struct Canvas {
  std::vector<uint8_t>* rgb;
  int width, height;
};

struct Colour {
  uint8_t r, g, b;
};
const Colour kFace = {0xD8, 0xD8, 0xD8}, kEdge = {0x40, 0x40, 0x40}, kCaption = {0x10, 0x30, 0x90},
             kWhite = {0xFF, 0xFF, 0xFF}, kBlack = {0, 0, 0};
enum : int { kCaptionHeight = 11, kMargin = 4 };

void Fill(Canvas* c, int x, int y, int w, int h, Colour colour) {
  for (int j = y < 0 ? 0 : y; j < y + h && j < c->height; ++j) {
    for (int i = x < 0 ? 0 : x; i < x + w && i < c->width; ++i) {
      uint8_t* p = c->rgb->data() + (static_cast<size_t>(j) * c->width + i) * 3;
      p[0] = colour.r, p[1] = colour.g, p[2] = colour.b;
    }
  }
}

void Frame(Canvas* c, int x, int y, int w, int h, Colour face, Colour edge) {
  Fill(c, x, y, w, h, edge);
  Fill(c, x + 1, y + 1, w - 2, h - 2, face);
}

// One line of text in the device's font, cut at max_width pixels; a text too long for the
// width shows its end (where the typing is).
void Text(Canvas* c, int x, int y, const wce::WCHAR* text, int max_width, Colour colour, bool tail) {
  std::u16string s(text);
  size_t fits = static_cast<size_t>(max_width > 0 ? max_width / kDeviceCellWidth : 0);
  if (s.size() > fits) s = tail ? s.substr(s.size() - fits) : s.substr(0, fits);
  for (size_t k = 0; k < s.size(); ++k) {
    const uint8_t* glyph = DeviceFontGlyph(s[k]);
    for (int row = 0; row < kDeviceGlyphRows; ++row) {
      for (int col = 0; col < kDeviceCellWidth; ++col) {
        if ((glyph[row] >> col) & 1) Fill(c, x + static_cast<int>(k) * kDeviceCellWidth + col, y + row, 1, 1, colour);
      }
    }
  }
}

// The dialog's frame and caption, its edit control's text as shown and its buttons in a row
// beneath it.
void DialogDraw(Canvas* c, const wce::WinceDialogView& v) {
  int x = v.rect.left, y = v.rect.top, w = v.rect.right - v.rect.left, h = v.rect.bottom - v.rect.top;
  if (w < 2 * kMargin + 2 || h < kCaptionHeight + 2) return;
  Frame(c, x, y, w, h, kFace, kEdge);
  Fill(c, x + 1, y + 1, w - 2, kCaptionHeight - 1, kCaption);
  Text(c, x + kMargin, y + 2, v.caption, w - 2 * kMargin, kWhite, false);
  int body = y + kCaptionHeight + kMargin, inner = w - 2 * kMargin;
  int line = kDeviceGlyphRows + 6;
  Frame(c, x + kMargin, body, inner, line, kWhite, kEdge);
  Text(c, x + kMargin + 3, body + 3, v.shown, inner - 6, kBlack, true);
  if (v.buttons == 0) return;
  int top = body + line + kMargin, each = (inner - (v.buttons - 1) * kMargin) / v.buttons;
  for (int b = 0; b < v.buttons; ++b) {
    int bx = x + kMargin + b * (each + kMargin);
    Frame(c, bx, top, each, line, kFace, kEdge);
    int tw = static_cast<int>(std::u16string(v.button_text[b]).size()) * kDeviceCellWidth;
    Text(c, bx + (each - tw) / 2, top + 3, v.button_text[b], each - 2, kBlack, false);
  }
}

// ---- The phone, in front after the Talk key ------------------------------------------------
const Colour kPhoneFace = {0x10, 0x18, 0x10}, kPhoneCaption = {0x18, 0x70, 0x38};

// The phone application's face over the whole screen: what it is, and the keys (of the
// device, with the window's key) that go back to the program behind it.
void PhoneDraw(Canvas* c) {
  static const char16_t* const kLines[] = {u"The program waits behind", u"the phone.", u"",
                                           u"End (F4) or back (Escape)", u"brings it back."};
  Fill(c, 0, 0, c->width, c->height, kPhoneFace);
  Fill(c, 0, 0, c->width, kCaptionHeight + 2 * kMargin, kPhoneCaption);
  Text(c, kMargin, kMargin + 2, u"Phone", c->width - 2 * kMargin, kWhite, false);
  int y = kCaptionHeight + 4 * kMargin;
  for (const char16_t* line : kLines) {
    Text(c, kMargin, y, line, c->width - 2 * kMargin, kWhite, false);
    y += kDeviceGlyphRows + 4;
  }
}

// ---- Shots -----------------------------------------------------------------------------------
bool ShotSave(const char* path) {
  std::vector<uint8_t> rgb;
  int w = 0, h = 0;
  ScreenCompose(&rgb, &w, &h);
  std::string error;
  if (!PngWriteRgb(path, w, h, rgb.data(), &error)) {
    fprintf(stderr, "loader_wince: screen shot: %s\n", error.c_str());
    return false;
  }
  return true;
}

// Written under another name first, so that a reader never finds half a file.
bool ShotSaveWhole(const std::string& path) {
  std::string part = path + ".part";
  return ShotSave(part.c_str()) && rename(part.c_str(), path.c_str()) == 0;
}

// A shot that cannot be saved (the folder went, the disk is full) is said once: the shots
// stop there rather than repeat the same failure every period.
void* PeriodicShots(void*) {
  for (unsigned n = 1;; ++n) {
    {
      std::unique_lock<std::mutex> hold(shots.lock);
      if (shots.stop_cv.wait_for(hold, std::chrono::milliseconds(shots.period_ms), [] { return shots.stopping; })) break;
    }
    char name[32];
    snprintf(name, sizeof name, "/shot-%06u.png", n);
    if (!ShotSaveWhole(shots.folder + name)) {
      fprintf(stderr, "loader_wince: WINCE_SCREEN_SHOTS %s: the periodic shots stop\n", shots.folder.c_str());
      break;
    }
  }
  return nullptr;
}

// Whether a shot can be made in that folder: it is one, and it takes new files.
bool ShotFolderUsable(const std::string& folder, std::string* why) {
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) return *why = strerror(errno), false;
  if (!S_ISDIR(st.st_mode)) return *why = "not a folder", false;
  if (access(folder.c_str(), W_OK | X_OK) != 0) return *why = strerror(errno), false;
  return true;
}


// ---- The panel's facts -------------------------------------------------------------------------
bool PanelFromEnvironment(const char* text) {
  DevicePanel panel;
  if (!DevicePanelParse(text, &panel)) return false;
  int width = panel.width, height = panel.height;
  if (!panel.sized) wce::WinceScreenRead(nullptr, 0, &width, &height);
  // A driver that hands out 5-5-5 pixels drives a 5-5-5 panel: every copy to the screen and
  // every look at it goes by the panel's own masks.
  if (panel.raw == wce::FORMAT_555) {
    wce::WincePanelSet(width, height, 16, 0x7C00, 0x03E0, 0x001F, 0);
  } else if (panel.sized) {
    wce::WinceSetScreen(width, height);
  }
  wce::WincePanelRawFormat(panel.raw);
  wce::WincePanelOrient(panel.turn);
  return true;
}

const char* Setting(const char* name) {
  const char* v = getenv(name);
  return v != nullptr && v[0] != 0 ? v : nullptr;
}

}  // namespace

void ScreenCompose(std::vector<uint8_t>* rgb, int* width, int* height) {
  int w = 0, h = 0;
  wce::WinceScreenRead(nullptr, 0, &w, &h);
  rgb->assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 3, 0);
  // The screen may turn between the two reads: read again at the size it has then.
  while (!wce::WinceScreenRead(rgb->data(), rgb->size(), &w, &h)) rgb->assign(static_cast<size_t>(w) * h * 3, 0);
  *width = w, *height = h;
  Canvas canvas = {rgb, w, h};
  if (wce::WincePhoneInFront()) PhoneDraw(&canvas);
  wce::HWND dialog = wce::WinceOpenDialog();
  if (dialog != nullptr) {
    wce::WinceDialogView view = wce::WinceDialogSee(dialog);
    if (view.exists && view.visible) DialogDraw(&canvas, view);
  }
}

bool DeviceScreenStart() {
  if (const char* panel = Setting("WINCE_PANEL")) {
    if (!PanelFromEnvironment(panel)) {
      fprintf(stderr, "loader_wince: WINCE_PANEL \"%s\": expected \"<width>x<height> [raw565|raw555] [turn 0|90|180|270]\"\n", panel);
      return false;
    }
  }
  wce::WinceScenarioShotHandler(ShotSave);
  std::string why;
  if (const char* path = Setting("WINCE_SCREEN_SHOT")) {
    if (!DeviceOutputUsable(path, &why)) {
      fprintf(stderr, "loader_wince: WINCE_SCREEN_SHOT %s cannot be written: %s\n", path, why.c_str());
      return false;
    }
    shots.exit_path = path;
  }
  if (const char* folder = Setting("WINCE_SCREEN_SHOTS")) {
    if (!ShotFolderUsable(folder, &why)) {
      fprintf(stderr, "loader_wince: WINCE_SCREEN_SHOTS %s: no folder for the shots: %s\n", folder, why.c_str());
      return false;
    }
    shots.folder = folder;
    if (const char* ms = Setting("WINCE_SCREEN_SHOT_MS")) {
      char* end = nullptr;
      unsigned long v = strtoul(ms, &end, 10);
      if (*end != 0 || v < 10 || v > 3600000) {
        fprintf(stderr, "loader_wince: WINCE_SCREEN_SHOT_MS \"%s\": expected milliseconds from 10 to 3600000\n", ms);
        return false;
      }
      shots.period_ms = static_cast<unsigned>(v);
    }
  }
  const char* window = Setting("WINCE_WINDOW");
  if (window != nullptr && strcmp(window, "1") == 0) {
    if (Setting("DISPLAY") == nullptr) {
      fprintf(stderr, "loader_wince: WINCE_WINDOW=1 without DISPLAY: no window\n");
    } else {
      if (!DeviceWindowStart()) return false;
      shots.window = true;
    }
  }
  if (!shots.window && Setting("WINCE_DIALOG_USER") == nullptr) wce::WinceUserAbsent();
  shots.started = true;
  if (!shots.folder.empty()) {
    if (pthread_create(&shots.periodic, nullptr, PeriodicShots, nullptr) != 0) {
      fprintf(stderr, "loader_wince: the periodic screen shots could not start\n");
      return false;
    }
    shots.periodic_running = true;
  }
  return true;
}

void DeviceScreenEnd() {
  if (!shots.started) return;
  shots.started = false;
  {
    std::lock_guard<std::mutex> hold(shots.lock);
    shots.stopping = true;
    shots.stop_cv.notify_all();
  }
  if (shots.periodic_running) pthread_join(shots.periodic, nullptr);
  shots.periodic_running = false;
  if (shots.window) DeviceWindowStop();
  if (!shots.exit_path.empty()) ShotSave(shots.exit_path.c_str());
}
