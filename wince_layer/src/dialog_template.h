// The reader of a dialog template (DLGTEMPLATE and its DLGITEMTEMPLATE items, as a resource
// compiler lays them out): bounded by the bytes it is given, so that a template cut short or
// with a text that never ends is refused instead of read past.
#pragma once

#include <stddef.h>

#include <string>
#include <vector>

#include "wince_api.h"

namespace wce {

struct DialogItemTemplate {
  DWORD style, ex_style;
  short x, y, cx, cy;
  WORD id;
  std::u16string cls, text;  // the predefined classes by name
};
struct DialogTemplate {
  DWORD style, ex_style;
  short x, y, cx, cy;
  std::u16string caption;
  std::vector<DialogItemTemplate> items;
};

// False when the template needs more than size bytes.
bool DialogTemplateRead(const BYTE* bytes, size_t size, DialogTemplate* out);

}  // namespace wce
