// The modal error dialog: a dark box centred on a grey surface with the title, the word-wrapped
// text and the answers, redrawn every 5 ms until a key, a pointer release on an answer or a
// quit request ends it.
#include "debug_screen/error_dialog.h"

#include "clib/format.h"
#include "clib/strings.h"
#include "debug/debug_module.h"
#include "device/device_module.h"
#include "debug_screen/debug_text.h"
#include "error_state.h"
#include "host/host_sleep.h"
#include "input/keyboard_module.h"
#include "input/pointer_module.h"
#include "module_table.h"
#include "os/loader_clock.h"
#include "surface/surface_module.h"

namespace {

constexpr uint32_t kDialogModules = kModSurface | kModKeyboard | kModPointer;
static_assert(kDialogModules == 0x70, "the dialog starts Surface, Keyboard and Pointer");

enum : int {
  kSliceMs = 5,
  kKeyStop = kKeyAbsFirst,        // AbsGameA
  kKeyIgnore = kKeyAbsFirst + 1,  // AbsGameB
  kKeyNameMax = 11,
  kLabelMax = 32,
  kChoiceLineMax = 3 * kLabelMax + 4,
  kLineMax = 1000,            // characters per line, whatever the surface's width
  kDrawMax = kLineMax + 16,   // a line with a colour code before it or "..." after it
  kEllipsisUpTo = 122,        // a longer last line gets no "..."
  kTitleLinesMax = 64,
  kChoiceLinesMax = 64,
  kTextLinesMax = 512,
  kPointerAvailable = 0,      // Pointer property 0
  kPointerButton = 0,
  kSurfaceWidth = 0,          // Surface properties 0 and 1
  kSurfaceHeight = 1,
};

const char kTitleColour[] = "`x8080ff";
const char kChoiceColour[] = "`xff8080";
const char kEllipsis[] = "...";
const char kContinueOnly[] = "Any Key-Continue";

// One answer box: length is in characters and sets the box width and the step to the next box,
// answer is what a release inside it returns.
struct Label {
  char text[kLabelMax];
  int length;
  int answer;
};

// Everything one dialog shows; one dialog runs at a time (the reporter's busy flag).
struct Dialog {
  int width, height, charWidth, charHeight, perLine;
  const char* title;
  const char* text;
  char choiceLine[kChoiceLineMax];
  int hasChoiceLine;
  DebugWrapLine titleLines[kTitleLinesMax];
  DebugWrapLine textLines[kTextLinesMax];
  DebugWrapLine choiceLines[kChoiceLinesMax];
  int titleCount, textCount, choiceCount;
  int ellipsis;  // the last shown text line ends in "..."
  Label labels[3];
  int labelCount;
  int widest;   // M: characters
  int lines;    // L
  int areaLeft, areaTop, boxLeft, boxTop;
};

// Layout fills this once per dialog and the drawing functions only read it. It keeps the title and
// text pointers, not copies, so both strings must stay valid until Run returns.
Dialog dialog;

int Clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

void LabelSet(Label* label, const char* keyName, const char* suffix, int answer) {
  label->length = StrNPrintf(label->text, sizeof(label->text), "%s%s", keyName, suffix);
  // A formatted length beyond the buffer is cut to 31, the most characters text can hold before
  // its terminator.
  if (label->length >= kLabelMax) label->length = kLabelMax - 1;
  label->answer = answer;
}

// Builds the answers in two forms: choiceLine for a dialog without a pointer, labels for the boxes
// drawn when there is one. Run picks between them in each pass.
void ChoicesSet(int choiceSet) {
  char stopKey[kKeyNameMax + 1] = "", ignoreKey[kKeyNameMax + 1] = "";
  n7qKeyboardGetDisplayName(stopKey, kKeyStop, 1);
  n7qKeyboardGetDisplayName(ignoreKey, kKeyIgnore, 1);
  Label stop, ignore, other;
  LabelSet(&stop, stopKey, "-Stop", kErrorStop);
  LabelSet(&ignore, ignoreKey, "-Ignore", kErrorIgnore);
  LabelSet(&other, "Other", "-Cont", kErrorContinue);
  dialog.hasChoiceLine = 1;
  switch (choiceSet) {
    case kChoiceStopContinue:
      StrNPrintf(dialog.choiceLine, sizeof(dialog.choiceLine), "%s %s.", stop.text, other.text);
      dialog.labels[0] = stop;
      dialog.labels[1] = other;
      dialog.labelCount = 2;
      break;
    case kChoiceStopIgnoreContinue:
      StrNPrintf(dialog.choiceLine, sizeof(dialog.choiceLine), "%s %s %s.", stop.text, ignore.text, other.text);
      // The boxes put Ignore first, while the text line above starts with Stop.
      dialog.labels[0] = ignore;
      dialog.labels[1] = stop;
      dialog.labels[2] = other;
      dialog.labelCount = 3;
      break;
    case kChoiceContinue:
      StrLCopy(dialog.choiceLine, kContinueOnly, sizeof(dialog.choiceLine));
      LabelSet(&dialog.labels[0], kContinueOnly, "", kErrorContinue);
      dialog.labelCount = 1;
      break;
    default:
      // An unknown choice set shows no answers, but a key still ends the dialog.
      dialog.choiceLine[0] = 0;
      dialog.hasChoiceLine = 0;
      dialog.labelCount = 0;
      break;
  }
}

int Longest(const DebugWrapLine* lines, int count, int widest) {
  for (int i = 0; i < count; ++i)
    if (lines[i].length > widest) widest = lines[i].length;
  return widest;
}

int LabelRowWidth() {
  int sum = 0;
  // Each label counts two cells of gap, the last one included: labels of 6 and 10 characters give
  // 8 + 12 = 20. DrawBoxes takes the last gap off again before centring.
  for (int i = 0; i < dialog.labelCount; ++i) sum += dialog.labels[i].length + 2;
  return sum;
}

int Given(const char* s) { return s && s[0]; }

void Layout(const char* title, const char* text, int choiceSet) {
  dialog.title = title;
  dialog.text = text;
  dialog.width = n7qSurfaceGetInt(kSurfaceWidth);
  dialog.height = n7qSurfaceGetInt(kSurfaceHeight);
  dialog.charWidth = kDebugCellWidth * DebugTextScale();
  dialog.charHeight = kDebugLineHeight * DebugTextScale();
  // At a large text scale the width holds less than two cells: one character per line
  // still lets the wrap end.
  dialog.perLine = Clamp(dialog.width / dialog.charWidth - 1, 1, kLineMax);
  ChoicesSet(choiceSet);

  int n = dialog.perLine;
  // DebugWordWrap returns the full number of lines even when it stored fewer, so the count is
  // clamped to what the array holds.
  dialog.titleCount = Clamp(DebugWordWrap(title, n, dialog.titleLines, kTitleLinesMax), 0, kTitleLinesMax);
  int textCount = DebugWordWrap(text, n, dialog.textLines, kTextLinesMax);
  dialog.choiceCount =
      dialog.hasChoiceLine ? Clamp(DebugWordWrap(dialog.choiceLine, n, dialog.choiceLines, kChoiceLinesMax), 0, kChoiceLinesMax) : 0;
  int choiceRows = dialog.hasChoiceLine ? dialog.choiceCount + 1 : 0;
  // Rows left for the text, with one set aside for the empty line after the title. A height of 480
  // with 9-pixel rows gives 53; one title line and one choice line with its empty row leave 53 - 1
  // - 1 - 2 = 49.
  int room = dialog.height / dialog.charHeight - dialog.titleCount - 1 - choiceRows;
  room = Clamp(room, 0, kTextLinesMax);
  dialog.ellipsis = 0;
  if (textCount > room) {
    textCount = room;
    // Marks text that was cut off. With no room at all there is no last line to mark, and index -1
    // must not be read.
    if (textCount > 0 && dialog.textLines[textCount - 1].length <= kEllipsisUpTo) dialog.ellipsis = 1;
  }
  dialog.textCount = textCount;

  dialog.lines = dialog.titleCount + dialog.textCount + choiceRows + (Given(title) && Given(text) ? 1 : 0);
  int widest = Longest(dialog.titleLines, dialog.titleCount, 0);
  widest = Longest(dialog.textLines, dialog.textCount, widest);
  // The three dots are drawn after the line, so they count towards the box width.
  if (dialog.ellipsis && dialog.textLines[textCount - 1].length + 3 > widest)
    widest = dialog.textLines[textCount - 1].length + 3;
  widest = Longest(dialog.choiceLines, dialog.choiceCount, widest);
  if (dialog.labelCount > 0 && LabelRowWidth() > widest) widest = LabelRowWidth();
  dialog.widest = widest;

  // The 4 extra pixels are a margin of 2 on each side; the text area below is centred without them
  // and so starts 2 pixels inside the box.
  int boxWidth = widest * dialog.charWidth + 4, boxHeight = dialog.lines * dialog.charHeight + 4;
  dialog.boxLeft = (dialog.width - boxWidth) / 2;
  dialog.boxTop = (dialog.height - boxHeight) / 2;
  dialog.areaLeft = (dialog.width - widest * dialog.charWidth) / 2;
  dialog.areaTop = (dialog.height - dialog.lines * dialog.charHeight) / 2;
}

// Draws one wrapped line of source at (x, y), after prefix and before suffix.
void DrawLine(int x, int y, const char* prefix, const char* source, const DebugWrapLine& line, const char* suffix) {
  char draw[kDrawMax];
  // Each print starts with a fresh pen, so the colour code has to go before every wrapped line,
  // not just the first.
  uint32_t used = StrLCopy(draw, prefix, sizeof(draw));
  uint32_t take = static_cast<uint32_t>(line.length);
  // Leaves room for the terminator. The longest normal case, an 8-character colour code and 1000
  // characters, needs 1009 of the 1016 bytes.
  if (used + take >= sizeof(draw)) take = sizeof(draw) - 1 - used;
  MemCopy(draw + used, source + line.start, take);
  draw[used + take] = 0;
  StrLCat(draw, suffix, sizeof(draw));
  DebugDialogPrint(x, y, draw);
}

int Centred(int characters) { return (dialog.width - characters * dialog.charWidth) / 2; }

int RowTop(int row) { return dialog.areaTop + row * dialog.charHeight; }

// The row of the first choice line: title, the empty line, the text, an empty line.
int ChoiceRow() {
  // Must agree with the rows DrawFrame uses and with the count in Layout, or the answers land on
  // the text or outside the box.
  return dialog.titleCount + (Given(dialog.title) && Given(dialog.text) ? 1 : 0) + dialog.textCount + 1;
}

void DrawFrame() {
  int ch = dialog.charHeight, cw = dialog.charWidth;
  // Painted from back to front: the grey wipes the previous frame, then the dark box covers most
  // of the white one, leaving an edge.
  DebugFillRect(0, 0, dialog.width, dialog.height, 128, 128, 128);
  DebugFillRect(dialog.boxLeft - 2, dialog.boxTop - 2, dialog.widest * cw + 6, dialog.lines * ch + 6, 255, 255, 255);
  DebugFillRect(dialog.boxLeft, dialog.boxTop, dialog.widest * cw + 4, dialog.lines * ch + 4, 20, 20, 20);
  int row = 0;
  for (int i = 0; i < dialog.titleCount; ++i, ++row)
    DrawLine(Centred(dialog.titleLines[i].length), RowTop(row), kTitleColour, dialog.title, dialog.titleLines[i], "");
  if (Given(dialog.title) && Given(dialog.text)) ++row;
  for (int i = 0; i < dialog.textCount; ++i, ++row) {
    const char* suffix = dialog.ellipsis && i == dialog.textCount - 1 ? kEllipsis : "";
    DrawLine(dialog.areaLeft, RowTop(row), "", dialog.text, dialog.textLines[i], suffix);
  }
}

// The answers as boxes on the choice line; gives the answer of a box the button was released
// in, -1 for none.
int DrawBoxes(int state, int px, int py) {
  int cw = dialog.charWidth, ch = dialog.charHeight;
  int lineTop = RowTop(ChoiceRow());
  int labelX = Centred(LabelRowWidth() - 2);
  int answer = -1;
  for (int i = 0; i < dialog.labelCount; ++i) {
    const Label& label = dialog.labels[i];
    // The box starts 2 pixels left of its label and is 8 wider than it. At 6-pixel cells a
    // 6-character label gives a 44-pixel box and a step of 48, so neighbours stay 4 pixels apart.
    int bx = labelX - 2, by = lineTop + 2, bw = label.length * cw + 8, bh = ch + 4;
    int inside = px >= bx && px < bx + bw && py >= by && py < by + bh;
    if (inside && (state & kStateDown))
      DebugFillRect(bx, by, bw, bh, 0, 255, 0);
    else
      DebugFillRect(bx, by, bw, bh, 255, 0, 0);
    DebugDialogPrint(labelX, lineTop + 6, label.text);
    // The first box hit wins. Since -1 stands for no answer here and in Run, answer values must
    // not be negative.
    if (inside && (state & kStateReleased) && answer < 0) answer = label.answer;
    labelX += (label.length + 2) * cw;
  }
  return answer;
}

void DrawChoiceLines() {
  int row = ChoiceRow();
  for (int i = 0; i < dialog.choiceCount; ++i, ++row)
    DrawLine(Centred(dialog.choiceLines[i].length), RowTop(row), kChoiceColour, dialog.choiceLine, dialog.choiceLines[i], "");
}

// The dialog blocks its caller, so it has to step the device and update the input itself; the key,
// pointer and quit tests in Run depend on this.
void Pump() {
  int64_t now = ClockElapsedMs();
  DeviceHostStep(now);
  n7qKeyboardUpdate();
  n7qPointerUpdate();
}

int KeyAnswer(int choiceSet) {
  int stop = n7qKeyboardGetState(kKeyStop) & kStatePressed;
  int ignore = n7qKeyboardGetState(kKeyIgnore) & kStatePressed;
  // Any key but the Stop key continues, and Stop wins when several are pressed together.
  if (choiceSet == kChoiceStopContinue) return stop ? kErrorStop : kErrorContinue;
  if (choiceSet == kChoiceStopIgnoreContinue) return stop ? kErrorStop : ignore ? kErrorIgnore : kErrorContinue;
  return kErrorContinue;
}

int Run(const char* title, const char* text, int choiceSet) {
  ModuleStart(kDialogModules);
  Pump();
  KeyboardReset(1);
  // A quit request already pending at the start does not close the dialog; only one that arrives
  // while it is open does. That is why the first Pump comes before this.
  int quitAtStart = n7qDeviceQuitRequested();
  Layout(title, text, choiceSet);

  int answer;
  for (;;) {
    DrawFrame();
    if (n7qPointerGetInt(kPointerAvailable)) {
      int state = n7qPointerGetState(kPointerButton);
      // With continuing as the only answer, a release anywhere on the surface counts, not just one
      // inside the box.
      if (choiceSet == kChoiceContinue && (state & kStateReleased)) {
        answer = kErrorContinue;
        break;
      }
      answer = DrawBoxes(state, n7qPointerGetX(), n7qPointerGetY());
      if (answer >= 0) break;
    } else if (dialog.hasChoiceLine) {
      DrawChoiceLines();
    }
    n7qSurfaceShow();
    HostSleepSlice(kSliceMs, ClockElapsedMs());
    Pump();
    if (!quitAtStart && n7qDeviceQuitRequested()) {
      answer = kErrorStop;
      // The latch makes later calls of ErrorDialog return kErrorStop at once, so no further dialog
      // opens after the quit.
      DebugDialogQuitLatch();
      break;
    }
    if (n7qKeyboardAnyKey()) {
      answer = KeyAnswer(choiceSet);
      break;
    }
  }
  // Must follow KeyAnswer, which still needs the pressed states.
  n7qKeyboardClearState();
  // Grey over every other pixel: the dialog's picture fades until the application draws.
  DebugCheckerboard(128, 128, 128);
  n7qSurfaceShow();
  return answer;
}

}  // namespace

int ErrorDialog(const char* title, const char* text, int choiceSet) {
  if (DebugDialogQuitLatched()) return kErrorStop;
  // Without a surface nothing can be shown or answered, so the application carries on; this is
  // decided before any module is started.
  if (!n7qSurfacePtr()) return kErrorContinue;
  // The dialog's own use of the modules is not the application's: it records no errors.
  InternalCallScope internal;
  return Run(title, text, choiceSet);
}

int ErrorDialogHook(const char* text, int choiceSet) { return ErrorDialog("Error!", text, choiceSet); }
