// The two text converters between the runtime's UTF-8 and the system's UTF-16.
#pragma once

#include "wince_api.h"

// A source length of -1 takes the text up to and including its terminator. A null destination
// only counts. Each unit is encoded on its own (a surrogate half as three bytes); the bytes
// produced, or -1 when the next unit's bytes would not fit (those before it stay).
int Utf16ToUtf8(const wce::WCHAR* source, int sourceLength, char* destination, int destinationSize);
// Malformed bytes become U+FFFD; a sequence cut off by the end of the source leaves U+FFFD
// behind the units stored (not counted). The units stored, or -1 when the destination filled
// or a cut-off sequence left source bytes behind. Counting (null destination) stores nothing.
int Utf8ToUtf16(const char* source, int sourceLength, wce::WCHAR* destination, int destinationSize);
