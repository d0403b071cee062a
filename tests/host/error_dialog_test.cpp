// The error dialog on the fake host's 320 x 480 RGB565 device at text scale 1 (cells 6 x 9):
// its layout and colours read back from the surface, answers by pointer and by key, the quit
// latch, the "..." of a text too long to show, and the cases that end at once. Input reaches
// the modules as a host would raise it, inside each HostPollEvents.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <string>
#include <vector>

#include "debug/debug_module.h"
#include "debug_screen/debug_text.h"
#include "debug_screen/error_dialog.h"
#include "error_state.h"
#include "host/host_upcalls.h"
#include "host_fake_control.h"
#include "input/keyboard_module.h"
#include "key_ids.h"
#include "memory/memory.h"
#include "module_table.h"
#include "surface/pixel_types.h"
#include "surface/surface_module.h"

namespace {

constexpr uint32_t kModules = kModCallbacks | kModMemory | kModThreadCore | kModConfig | kModDebug | kModSurface;

// The dialog pumps the host twice a frame (its own poll, then the keyboard update's): pump n
// (1 is the dialog's first, before any frame) runs steps[n - 1] at its first poll. A dialog
// still up long after the last step is stopped by a key, so a wrong build fails instead of
// hanging.
std::vector<std::function<void()>> steps;
int poll_count = 0;
int pump_number = 0;
void OnPoll(int64_t) {
  if (poll_count++ % 2 != 0) return;
  ++pump_number;
  if (pump_number <= static_cast<int>(steps.size())) {
    if (steps[pump_number - 1]) steps[pump_number - 1]();
  } else if (pump_number > static_cast<int>(steps.size()) + 200) {
    KeyEvent(kKeyLetterA + 25, 1);
  }
}
void StepsSet(std::vector<std::function<void()>> s) {
  steps = std::move(s);
  poll_count = 0;
  pump_number = 0;
}

uint16_t Rgb(int r, int g, int b) { return static_cast<uint16_t>(PixelPack(PixelRGB565, r, g, b)); }
uint16_t Pixel(int x, int y) {
  const uint8_t* p = static_cast<const uint8_t*>(n7qSurfacePtr()) + y * n7qSurfaceGetInt(2) + x * 2;
  return static_cast<uint16_t>(PixelRead(p, 2));
}

class ErrorDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("N7Q_HEADLESS");
    n7q_test::SurfaceFakeReset();
    n7q_test::pointer_available = 1;
    for (int& k : n7q_test::keyboard_abs_defaults) k = 0;
    n7q_test::keyboard_abs_defaults[0] = kKeyOk;   // 200: "Ok"
    n7q_test::keyboard_abs_defaults[1] = kKeyClr;  // 201: "Clr"
    n7q_test::on_poll = OnPoll;
    n7q_test::poll_calls = 0;
    n7q_test::sleep_slices.clear();
    StepsSet({});
    ASSERT_EQ(0, LoaderHeapInit());
    ASSERT_EQ(0, ModuleStart(kModules));
    ASSERT_EQ(0, n7qSurfaceSetup(PixelRGB565, 0, nullptr, 4));
  }
  void TearDown() override {
    n7q_test::on_poll = nullptr;
    n7q_test::pointer_available = 1;
    ModuleStop(kAllModules);
    LoaderHeapTerminate();
    setenv("N7Q_HEADLESS", "1", 1);
  }
  static void Press(int key) { KeyEvent(key, 1); }
};

// Choice set 2 with "Disk full": labels Ok-Stop (7), Clr-Ignore (10) and Other-Cont (10), so
// the widest line is the row of boxes, 33 cells; 5 lines (title, empty, text, empty, choices).
// Box 202 x 49 at (59, 215), text area at (61, 217), choice line top 253; the boxes, in the
// order Clr-Ignore, Ok-Stop, Other-Cont, span x 65-132, 137-186 and 191-258, y 255-267.
TEST_F(ErrorDialogTest, PointerBoxesLayoutAndColours) {
  struct Seen {
    uint16_t background, edgeLeft, edgeTop, box, title, text, ignore, stop, other;
  } seen{};
  StepsSet({
      nullptr,
      [] {
        PointerMotion(100, 260, 0);
        PointerButton(0, 1, 100, 260);
      },
      // The frame drawn with the button held in the first box.
      [&] {
        seen = {Pixel(0, 0),   Pixel(57, 240),  Pixel(150, 213), Pixel(60, 216),  Pixel(143, 217),
                Pixel(62, 235), Pixel(100, 256), Pixel(150, 256), Pixel(200, 256)};
        PointerButton(0, 0, 100, 260);
      },
  });
  EXPECT_EQ(kErrorIgnore, ErrorDialog("Error!", "Disk full", kChoiceStopIgnoreContinue));
  EXPECT_EQ(Rgb(128, 128, 128), seen.background);
  EXPECT_EQ(Rgb(255, 255, 255), seen.edgeLeft);
  EXPECT_EQ(Rgb(255, 255, 255), seen.edgeTop);
  EXPECT_EQ(Rgb(20, 20, 20), seen.box);
  EXPECT_EQ(Rgb(0x80, 0x80, 0xff), seen.title) << "E of the title, centred at 142";
  EXPECT_EQ(0xFFFF, seen.text) << "D of the text at the area's left";
  EXPECT_EQ(Rgb(0, 255, 0), seen.ignore) << "held inside the first box";
  EXPECT_EQ(Rgb(255, 0, 0), seen.stop);
  EXPECT_EQ(Rgb(255, 0, 0), seen.other);
  // Afterwards every pixel whose x + y is odd is grey, the others as the last frame left them.
  EXPECT_EQ(Rgb(128, 128, 128), Pixel(57, 240));
  EXPECT_EQ(Rgb(255, 255, 255), Pixel(57, 241));
  EXPECT_EQ(Rgb(128, 128, 128), Pixel(60, 217));
  EXPECT_EQ(Rgb(20, 20, 20), Pixel(60, 216));
  // One 5 ms slice after each of the two frames shown; the third ends at the release before
  // it is shown (the keyboard update adds slices of 0).
  int frames = 0;
  for (int slice : n7q_test::sleep_slices) {
    EXPECT_TRUE(slice == 5 || slice == 0) << slice;
    frames += slice == 5;
  }
  EXPECT_EQ(2, frames);
}

// A release in each box answers that box's answer; a release outside the boxes answers nothing.
TEST_F(ErrorDialogTest, ReleaseInsideABoxAnswersIt) {
  struct Row {
    int x, y;
    int answer;
  } rows[] = {{65, 255, kErrorIgnore}, {132, 267, kErrorIgnore}, {137, 260, kErrorStop},
              {186, 255, kErrorStop},  {191, 260, kErrorContinue}, {258, 267, kErrorContinue}};
  for (const Row& r : rows) {
    StepsSet({nullptr, [&] { PointerButton(0, 1, r.x, r.y); }, [&] { PointerButton(0, 0, r.x, r.y); }});
    EXPECT_EQ(r.answer, ErrorDialog("Error!", "Disk full", kChoiceStopIgnoreContinue)) << r.x << "," << r.y;
  }
  // Between two boxes, then outside: the dialog stays; a key ends it later.
  StepsSet({nullptr, [] { PointerButton(0, 1, 134, 260); }, [] { PointerButton(0, 0, 134, 260); },
           [] { PointerButton(0, 1, 10, 10); }, [] { PointerButton(0, 0, 10, 10); }, [] { Press(kKeyLetterA); }});
  EXPECT_EQ(kErrorContinue, ErrorDialog("Error!", "Disk full", kChoiceStopIgnoreContinue));
  EXPECT_EQ(6, pump_number);
}

// Choice set 0: a release anywhere continues.
TEST_F(ErrorDialogTest, ContinueOnlyEndsOnAnyRelease) {
  StepsSet({nullptr, [] { PointerButton(0, 1, 3, 3); }, [] { PointerButton(0, 0, 3, 3); }});
  EXPECT_EQ(kErrorContinue, ErrorDialog("Error!", "Disk full", kChoiceContinue));
  EXPECT_EQ(3, pump_number);
}

// Keys: {choice set, key pressed, answer}.
TEST_F(ErrorDialogTest, KeyAnswers) {
  struct Row {
    int choiceSet;
    int key;
    int answer;
  } rows[] = {
      {kChoiceStopContinue, kKeyOk, kErrorStop},
      {kChoiceStopContinue, kKeyClr, kErrorContinue},
      {kChoiceStopContinue, kKeyLetterA, kErrorContinue},
      {kChoiceStopIgnoreContinue, kKeyOk, kErrorStop},
      {kChoiceStopIgnoreContinue, kKeyClr, kErrorIgnore},
      {kChoiceStopIgnoreContinue, kKeyLetterA, kErrorContinue},
      {kChoiceContinue, kKeyOk, kErrorContinue},
      {7, kKeyOk, kErrorContinue},
  };
  for (const Row& r : rows) {
    StepsSet({nullptr, nullptr, [&] { Press(r.key); }});
    EXPECT_EQ(r.answer, ErrorDialog("Error!", "Disk full", r.choiceSet)) << "set " << r.choiceSet << " key " << r.key;
    EXPECT_EQ(3, pump_number);
    // The keyboard is left clear, without a release: nothing pressed for the next reader.
    EXPECT_EQ(0, n7qKeyboardAnyKey());
  }
}

// A quit request during a dialog answers stop, and so does every later dialog of the run,
// at once; a quit requested before the dialog does not end it.
TEST_F(ErrorDialogTest, QuitRequestLatches) {
  StepsSet({nullptr, nullptr, [] { n7qDeviceRequestQuit(); }});
  EXPECT_EQ(kErrorStop, ErrorDialog("Error!", "Disk full", kChoiceStopIgnoreContinue));
  EXPECT_EQ(1, DebugDialogQuitLatched());
  int polls = n7q_test::poll_calls;
  EXPECT_EQ(kErrorStop, ErrorDialogHook("again", kChoiceContinue));
  EXPECT_EQ(polls, n7q_test::poll_calls) << "the later dialog shows nothing";
  // The next run's Debug module starts without the latch.
  ModuleStop(kModDebug);
  ASSERT_EQ(0, ModuleStart(kModDebug));
  EXPECT_EQ(0, DebugDialogQuitLatched());
  StepsSet({nullptr, nullptr, [] { Press(kKeyLetterA); }});
  EXPECT_EQ(kErrorContinue, ErrorDialog("Error!", "Disk full", kChoiceStopContinue));
  EXPECT_EQ(3, pump_number) << "a quit requested before this dialog does not end it";
}

// 100 lines where 49 fit (53 rows - title, empty line and two choice rows): the 49th shown
// ends in "...". L = 53 rows from y 1; text row 50 (the 49th line) is at y 451, "line 49" is
// 7 cells from x 61, so the dots' pixels are at x 106, 112 and 118 on row 456.
TEST_F(ErrorDialogTest, OverlongTextEndsInEllipsis) {
  std::string text;
  for (int i = 1; i <= 100; ++i) text += "line " + std::to_string(i) + "\n";
  std::vector<uint16_t> dots;
  StepsSet({nullptr, [&] {
             for (int x : {106, 112, 118, 124}) dots.push_back(Pixel(x, 456));
             Press(kKeyLetterA);
           }});
  EXPECT_EQ(kErrorContinue, ErrorDialog("Error!", text.c_str(), kChoiceStopIgnoreContinue));
  ASSERT_EQ(4u, dots.size());
  EXPECT_EQ(0xFFFF, dots[0]);
  EXPECT_EQ(0xFFFF, dots[1]);
  EXPECT_EQ(0xFFFF, dots[2]);
  EXPECT_EQ(Rgb(20, 20, 20), dots[3]) << "three dots only";
}

// Without a pointer the choice line is drawn, centred, in ff8080: set 1's "Ok-Stop
// Other-Cont." is 19 cells from x 103 on the choice line (top 253); its O's top row is lit
// from x 105.
TEST_F(ErrorDialogTest, WithoutPointerTheChoiceLineIsText) {
  n7q_test::pointer_available = 0;
  uint16_t first = 0, before = 0;
  StepsSet({nullptr, [&] {
             first = Pixel(105, 253);
             before = Pixel(104, 253);
             PointerButton(0, 1, 3, 3);
           },
           [] { PointerButton(0, 0, 3, 3); }, [] { Press(kKeyOk); }});
  EXPECT_EQ(kErrorStop, ErrorDialog("Error!", "Disk full", kChoiceStopContinue));
  EXPECT_EQ(Rgb(0xff, 0x80, 0x80), first);
  EXPECT_EQ(Rgb(20, 20, 20), before);
  EXPECT_EQ(4, pump_number) << "a release is no answer without a pointer";
}

// Nothing to draw on: continue at once.
TEST_F(ErrorDialogTest, NoPixelsAnswersContinue) {
  ModuleStop(kModSurface);
  EXPECT_EQ(kErrorContinue, ErrorDialog("Error!", "Disk full", kChoiceStopIgnoreContinue));
  EXPECT_EQ(0, n7q_test::poll_calls);
}

// At scale 40 a cell is 240 x 360: one character per line (not 0, which would never end the
// wrap) and no room for text (0 lines, not fewer): title 6 lines, choice line 28, the empty
// lines 2, so the box of 36 lines covers the whole surface; with a negative text line count
// it would be one line high and the grey would show at the top.
TEST_F(ErrorDialogTest, LargestScaleStillEnds) {
  ASSERT_EQ(0, n7qDebugSetInt(kDebugPropertyTextScale, 40));
  uint16_t corner = 0;
  StepsSet({nullptr, [&] { corner = Pixel(0, 0); }, [] { Press(kKeyOk); }});
  EXPECT_EQ(kErrorStop, ErrorDialog("Error!", "Disk full and more words here", kChoiceStopIgnoreContinue));
  EXPECT_EQ(3, pump_number);
  EXPECT_EQ(Rgb(20, 20, 20), corner);
}

}  // namespace
