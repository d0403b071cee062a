// The loader's scanf-style scanner and its decimal-to-double conversion.
//
// It follows the C library's conventions except where the configuration store, its text
// parser and the heap-flag parser rely on something else:
// - The result is the number of assigned conversions and never -1 (empty input gives 0).
// - Integer fields convert in 32-bit arithmetic that wraps; "ll", 'L' and 'q' consume the
//   field and store a 64-bit 0 (a double 0.0 with the field's sign for floating fields).
// - A short %Nc field is accepted; no infinity, NaN, hexadecimal floats or %b.
// - 'a' (s, S, [) stores a pointer to a block from the loader heap.
// - Wide conversions (S, C, ls, lc) decode UTF-8 into 32-bit units.
// Scanning is not safe from two threads at once: numeric fields are collected in one static
// buffer.
#pragma once

#include <stdarg.h>
#include <stdint.h>

#include "clib/char_stream.h"

// Scans a NUL-terminated text; gives the number of assigned conversions.
int32_t StrScanf(const char* text, const char* format, ...) __attribute__((format(scanf, 2, 3)));
int32_t ScanEngine(CharStream* stream, const char* format, va_list args);

// Whitespace, optional sign, decimal digits, optional fraction, optional exponent with at
// least one digit. No infinity, NaN or hexadecimal forms; exponents of 1000 or more give 0
// or the largest finite double. *end (when given) is set after what was consumed.
double StrToDouble(const char* text, char** end);
