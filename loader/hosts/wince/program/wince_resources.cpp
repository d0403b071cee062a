// The program's resources. The text-input dialog's template is laid out as the resource
// compiler lays out a DIALOG statement: the head, no menu, the standard class, the caption,
// the font, then each control DWORD-aligned with its class number, text and no extra bytes.
#include "program/wince_resources.h"

namespace {

enum : uint32_t {
  kDialogStyle = 0x80C80848,  // popup, caption, system menu, centred, own font
  kEditStyle = 0x50810080,    // child, visible, border, tab stop, scrolls sideways
  kDefaultButtonStyle = 0x50010001,
  kButtonStyle = 0x50010000,
};
enum : uint16_t { kClassButton = 0x0080, kClassEdit = 0x0081, kFontPoints = 8 };

struct Control {
  uint32_t style;
  int16_t x, y, cx, cy;
  uint16_t id, cls;
  const char16_t* text;
};
const Control kTextInputControls[] = {
    {kEditStyle, 7, 7, 134, 14, kTextInputEditId, kClassEdit, u""},
    {kDefaultButtonStyle, 7, 24, 62, 14, 1, kClassButton, u"OK"},
    {kButtonStyle, 81, 24, 60, 14, 2, kClassButton, u"Cancel"},
};

// Little-endian words into a fixed buffer; the template is small and its size known here.
struct Writer {
  uint8_t* bytes;
  uint32_t at;
  void Word(uint16_t w) {
    bytes[at++] = static_cast<uint8_t>(w);
    bytes[at++] = static_cast<uint8_t>(w >> 8);
  }
  void Dword(uint32_t d) {
    Word(static_cast<uint16_t>(d));
    Word(static_cast<uint16_t>(d >> 16));
  }
  void Text(const char16_t* s) {
    while (*s) Word(static_cast<uint16_t>(*s++));
    Word(0);
  }
  void AlignDword() {
    while (at % 4 != 0) bytes[at++] = 0;
  }
};

alignas(4) uint8_t textInputTemplate[256];
uint32_t textInputTemplateBytes;

void TextInputTemplateBuild() {
  Writer w{textInputTemplate, 0};
  w.Dword(kDialogStyle);
  w.Dword(0);
  w.Word(sizeof(kTextInputControls) / sizeof(kTextInputControls[0]));
  w.Word(0), w.Word(0), w.Word(148), w.Word(46);
  w.Word(0);  // no menu
  w.Word(0);  // the standard dialog class
  w.Text(u"Input Text");
  w.Word(kFontPoints);
  w.Text(u"MS Shell Dlg");
  for (const Control& c : kTextInputControls) {
    w.AlignDword();
    w.Dword(c.style);
    w.Dword(0);
    w.Word(static_cast<uint16_t>(c.x)), w.Word(static_cast<uint16_t>(c.y));
    w.Word(static_cast<uint16_t>(c.cx)), w.Word(static_cast<uint16_t>(c.cy));
    w.Word(c.id);
    w.Word(0xFFFF), w.Word(c.cls);
    w.Text(c.text);
    w.Word(0);  // no creation data
  }
  textInputTemplateBytes = w.at;
}

ProgramResource resources[1];

}  // namespace

const ProgramResource* ProgramResources(int* count) {
  if (textInputTemplateBytes == 0) TextInputTemplateBuild();
  resources[0] = ProgramResource{kResourceTypeDialog, kTextInputDialogId, 0, textInputTemplate,
                                 textInputTemplateBytes};
  *count = 1;
  return resources;
}
