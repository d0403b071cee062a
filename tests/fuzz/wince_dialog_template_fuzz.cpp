// Feeds arbitrary bytes to the reader of dialog templates. It reads no byte past those it is
// given (the sanitizers see a read past the copy), and bytes after a template change nothing:
// a template read from a prefix of the bytes is read the same from all of them.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "dialog_template.h"

namespace {

bool Same(const wce::DialogTemplate& a, const wce::DialogTemplate& b) {
  if (a.style != b.style || a.ex_style != b.ex_style || a.x != b.x || a.y != b.y || a.cx != b.cx || a.cy != b.cy ||
      a.caption != b.caption || a.items.size() != b.items.size()) {
    return false;
  }
  for (size_t i = 0; i < a.items.size(); ++i) {
    const wce::DialogItemTemplate &p = a.items[i], &q = b.items[i];
    if (p.style != q.style || p.ex_style != q.ex_style || p.x != q.x || p.y != q.y || p.cx != q.cx || p.cy != q.cy ||
        p.id != q.id || p.cls != q.cls || p.text != q.text) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact copy on the heap, so that a read past its end is a fault.
  std::vector<uint8_t> bytes(data, data + size);
  wce::DialogTemplate whole;
  bool read = wce::DialogTemplateRead(bytes.data(), bytes.size(), &whole);
  if (read && whole.items.size() * 24 > size) __builtin_trap();  // an item takes 24 bytes at least
  for (size_t cut : {size / 2, size > 0 ? size - 1 : 0}) {
    std::vector<uint8_t> prefix(data, data + cut);
    wce::DialogTemplate part;
    if (wce::DialogTemplateRead(prefix.data(), prefix.size(), &part) && (!read || !Same(part, whole))) __builtin_trap();
  }
  return 0;
}
