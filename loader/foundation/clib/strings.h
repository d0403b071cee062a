// The loader's own byte-string and memory routines, used instead of the host C library's.
//
// Characters are signed 8-bit values throughout: comparisons and searches treat the bytes
// 0x80-0xFF as -128..-1. Where a routine differs from its standard counterpart the comment says
// how; callers rely on those differences.
#pragma once

#include <stdint.h>

// strcpy / strcat.
char* StrCopy(char* dst, const char* src);
char* StrCat(char* dst, const char* src);
// strncat: at most n characters of src appended, then a NUL.
char* StrNCat(char* dst, const char* src, uint32_t n);
// strncpy: pads with NULs up to n; no NUL when src has n or more characters.
char* StrNCopy(char* dst, const char* src, uint32_t n);
// strlcpy: copies at most size - 1 characters and a NUL (nothing for size 0); gives StrLen(src).
uint32_t StrLCopy(char* dst, const char* src, uint32_t size);
// strlcat, except that the result is always StrLen(dst) + StrLen(src) (also when dst holds
// size or more characters); size 0 writes nothing.
uint32_t StrLCat(char* dst, const char* src, uint32_t size);

// strlen / strnlen.
uint32_t StrLen(const char* s);
uint32_t StrNLen(const char* s, uint32_t n);
// Number of 16-bit units before the first 0 unit.
uint32_t Str16Len(const uint16_t* s);

// strspn / strcspn; both stop at the terminator.
uint32_t StrSpan(const char* s, const char* accept);
uint32_t StrCSpan(const char* s, const char* reject);
// strstr, except that an empty haystack gives null even for an empty needle.
char* StrFind(const char* haystack, const char* needle);
// strchr / strrchr on signed bytes: 0xFF is found with c = -1, not 255; c = 0 gives null.
char* StrFindChar(const char* s, int c);
char* StrFindLastChar(const char* s, int c);

// Comparisons give the difference of the first differing signed bytes (the terminator
// counts as 0).
int32_t StrCompare(const char* a, const char* b);
int32_t StrNCompare(const char* a, const char* b, uint32_t n);
// Letters fold to upper case, so '_' sorts after the letters.
int32_t StrICompare(const char* a, const char* b);
int32_t StrNICompare(const char* a, const char* b, uint32_t n);
int32_t MemCompare(const void* a, const void* b, uint32_t n);

// ASCII letters only; every other value, negative ones included, comes back unchanged.
int CharToUpper(int c);
int CharToLower(int c);

// strtoul / strtol in 32-bit arithmetic that wraps instead of saturating, no errors. Base 0
// takes a "0x" prefix (lower-case x only) as 16 and a leading 0 as 8. StrToL also skips "0x"
// with base 16 and takes letters up to base 36; StrToUL keeps "0x" with base 16 (converting
// only the 0) and takes only a-f / A-F. '-' negates, StrToUL too. Without digits, *end is
// set after the skipped whitespace and sign.
uint32_t StrToUL(const char* text, char** end, int base);
int32_t StrToL(const char* text, char** end, int base);
// atoi: whitespace, optional sign, decimal digits, wrapping modulo 2^32.
int32_t StrToInt(const char* text);

// memcpy (no overlap), memmove (either direction), memset, bzero.
void* MemCopy(void* dst, const void* src, uint32_t n);
void* MemMove(void* dst, const void* src, uint32_t n);
void* MemSet(void* dst, int value, uint32_t n);
void MemZero(void* dst, uint32_t n);
