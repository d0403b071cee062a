// Feeds arbitrary text to the device's inet_addr, the reader of dotted IPv4 addresses.
// Differential against the C library's inet_pton: every address inet_pton reads is read to the
// same value, and whatever inet_addr takes is four groups of digits that inet_pton reads alike
// once their leading zeros are gone.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "wince_api.h"
// After the device's header: the C library's INADDR_NONE is a macro.
#include <arpa/inet.h>

namespace {

// The groups of text without their leading zeros, or "" when it is no a.b.c.d of digits.
std::string WithoutLeadingZeros(const std::string& text) {
  std::string out;
  size_t groups = 0, at = 0;
  while (at <= text.size()) {
    size_t dot = text.find('.', at);
    std::string group = text.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
    if (group.empty() || group.find_first_not_of("0123456789") != std::string::npos) return "";
    size_t first = group.find_first_not_of('0');
    out += (groups++ ? "." : "") + (first == std::string::npos ? std::string("0") : group.substr(first));
    if (dot == std::string::npos) break;
    at = dot + 1;
  }
  return groups == 4 ? out : "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.substr(0, text.find('\0'));
  uint32_t ours = wce::inet_addr(text.c_str());
  struct in_addr theirs;
  if (inet_pton(AF_INET, text.c_str(), &theirs) == 1 && theirs.s_addr != ours) __builtin_trap();
  if (ours != 0xFFFFFFFFu) {
    std::string plain = WithoutLeadingZeros(text);
    if (plain.empty() || inet_pton(AF_INET, plain.c_str(), &theirs) != 1 || theirs.s_addr != ours) __builtin_trap();
  }
  return 0;
}
