// The character source or sink of one formatting or scanning call.
#pragma once

#include <stdint.h>

enum CharStreamKind : int32_t {
  kCharStreamString = 1,   // no bound: a source ends at its NUL
  kCharStreamBounded = 2,  // bounded by limit
};

struct CharStream {
  char* cursor;      // next character to read or write
  int32_t limit;     // capacity in characters (bounded kind only)
  int32_t count;     // characters written so far (or read)
  int32_t kind;      // CharStreamKind
  int32_t pushback;  // one character given back by the scanner, -1 = none
};

// Writes one character; -1 (the byte 0xFF) stands for no character and is never written, and
// a bounded stream drops whatever goes beyond its limit.
inline void CharStreamPut(int c, CharStream* s) {
  if ((c & 0xFF) == 0xFF) return;
  if (s->kind == kCharStreamBounded && s->count >= s->limit) return;
  *s->cursor++ = static_cast<char>(c);
  s->count++;
}

// The next input byte as 0-255 (the pushback first), or -1 at the NUL or the limit.
inline int CharStreamGet(CharStream* s) {
  if (s->pushback >= 0) {
    int c = s->pushback;
    s->pushback = -1;
    s->count++;
    return c;
  }
  if (s->kind == kCharStreamBounded && s->count >= s->limit) return -1;
  unsigned char c = static_cast<unsigned char>(*s->cursor);
  if (c == 0) return -1;
  s->cursor++;
  s->count++;
  return c;
}

// Gives one character back to the stream (the scanner reads one past every field).
inline void CharStreamUnget(int c, CharStream* s) {
  if (c < 0) return;
  s->pushback = c;
  s->count--;
}

inline CharStream CharStreamOfString(char* text) { return CharStream{text, 0, 0, kCharStreamString, -1}; }
inline CharStream CharStreamOfBuffer(char* buffer, int32_t size) {
  return CharStream{buffer, size, 0, kCharStreamBounded, -1};
}
