/*
 * Rewrites and splits zero-terminated path text, in place or into a buffer the caller provides.
 * PathNormalise turns the separators round, then works only on the text after a scheme: dot steps
 * and doubled slashes go first, so that FoldParentSteps meets single slashes when it pairs a name
 * with the ".." after it. Removals from the middle go through Cut, which only ever shortens the
 * text. PathDirName and PathBaseName accept either separator and need no normalised input.
 */
#include "path/path.h"

#include "clib/strings.h"

static bool IsSeparator(char c) { return c == '/' || c == '\\'; }
static bool IsBlank(char c) { return c == ' ' || (c >= 9 && c <= 13); }

// Removes count characters of s at index at.
static void Cut(char* s, uint32_t at, uint32_t count) {
  uint32_t len = StrLen(s);
  if (at >= len) return;
  if (at + count > len) count = len - at;
  // The extra byte carries the terminator along.
  MemMove(s + at, s + at + count, len - at - count + 1);
}

bool PathHasScheme(const char* path) { return path && StrFind(path, "://") != nullptr; }

char* PathStripScheme(char* path) {
  if (!path) return path;
  if (char* found = StrFind(path, "://")) Cut(path, 0, static_cast<uint32_t>(found - path) + 3);
  return path;
}

// Drops "X/.." pairs, restarting from the start after each one.
static void FoldParentSteps(char* s) {
  bool drive = s[0] != 0 && s[1] == ':';
  for (bool again = true; again;) {
    again = false;
    uint32_t prev_start = 0;  // start of the component before the current one
    bool have_prev = false;
    uint32_t i = 0;
    while (s[i]) {
      uint32_t start = i;
      while (s[i] && s[i] != '/') ++i;
      uint32_t len = i - start;
      bool parent = len == 2 && s[start] == '.' && s[start + 1] == '.';
      if (parent && have_prev) {
        // The slash before ".." is not counted. In "a/b/../c" prev_start is 2 and start is 4, so
        // the length is 1, and cutting five characters leaves "a/c".
        uint32_t prev_len = start - 1 - prev_start;
        bool prev_parent = prev_len == 2 && s[prev_start] == '.' && s[prev_start + 1] == '.';
        bool prev_drive = drive && prev_len >= 2 && s[prev_start + 1] == ':';
        // A ".." stays when there is no name to cancel: after another "..", a drive such as "C:",
        // or the empty component a leading slash makes.
        if (!prev_parent && !prev_drive && prev_len > 0) {
          uint32_t end = s[i] == '/' ? i + 1 : i;
          Cut(s, prev_start, end - prev_start);
          again = true;
          break;
        }
      }
      have_prev = true;
      prev_start = start;
      if (s[i] == '/') ++i;
    }
  }
}

static void NormaliseTail(char* s) {
  // "/./" becomes "/"; a final "/." goes.
  for (uint32_t i = 0; s[i];) {
    // The index stays put after a cut, so "a/././b" shrinks to "a/b" in one pass.
    if (s[i] == '/' && s[i + 1] == '.' && s[i + 2] == '/')
      Cut(s, i, 2);
    else
      ++i;
  }
  uint32_t len = StrLen(s);
  if (len >= 2 && s[len - 2] == '/' && s[len - 1] == '.') s[len - 2] = 0;
  if (s[0] == '.' && s[1] == '/') Cut(s, 0, 2);
  if (s[0] == '.' && s[1] == 0) s[0] = 0;
  for (uint32_t i = 0; s[i];) {
    if (s[i] == '/' && s[i + 1] == '/')
      Cut(s, i, 1);
    else
      ++i;
  }
  FoldParentSteps(s);
  len = StrLen(s);
  while (len > 0 && (s[len - 1] == '/' || IsBlank(s[len - 1]))) s[--len] = 0;
}

char* PathNormalise(char* path) {
  if (!path || !path[0]) return path;
  for (char* p = path; *p; ++p)
    if (*p == '\\') *p = '/';
  // Taken after the separators are turned, and kept because the clean-up may empty the path: "/."
  // ends as "/", "a/.." as ".".
  char first = path[0];
  char* scheme_end = StrFind(path, "://");
  char* tail = scheme_end ? scheme_end + 3 : path;
  NormaliseTail(tail);
  if (!path[0]) {
    path[0] = first == '/' ? '/' : '.';
    path[1] = 0;
  }
  return path;
}

char* PathJoin(char* buffer, const char* component, uint32_t size) {
  if (!buffer || size == 0) return buffer;
  uint32_t len = StrLen(buffer);
  if (len + 1 >= size) {
    buffer[size - 1] = 0;
    return buffer;
  }
  if (!component) return buffer;
  if (len > 0 && component[0]) {
    // Where two separators meet, one is skipped: "a/" and "/b" give "a/b".
    if (IsSeparator(buffer[len - 1])) {
      if (IsSeparator(component[0])) ++component;
    } else if (!IsSeparator(component[0])) {
      StrLCat(buffer, "/", size);
    }
  }
  StrLCat(buffer, component, size);
  return buffer;
}

char* PathDirName(const char* path, char* out) {
  if (!out) return out;
  if (!path) {
    out[0] = 0;
    return out;
  }
  uint32_t len = StrLen(path);
  uint32_t end = len;
  // A trailing separator makes the whole path the folder: "a/b/" gives "a/b", while "a/b" gives
  // "a".
  if (end > 0 && IsSeparator(path[end - 1])) {
    while (end > 0 && IsSeparator(path[end - 1])) --end;
  } else {
    while (end > 0 && !IsSeparator(path[end - 1])) --end;
    if (end == 0) {  // no separator at all
      out[0] = 0;
      return out;
    }
    --end;
    while (end > 0 && IsSeparator(path[end - 1])) --end;
  }
  MemMove(out, path, end);
  out[end] = 0;
  return out;
}

char* PathExtension(const char* path, char* out) {
  if (!out) return out;
  // Cleared before path is read, so out must not be path itself, unlike in PathDirName.
  out[0] = 0;
  if (!path || StrLen(path) < 2) return out;
  const char* dot = StrFindLastChar(path, '.');
  if (dot) MemMove(out, dot + 1, StrLen(dot + 1) + 1);
  return out;
}

char* PathBaseName(const char* path, char* out, int keep_extension) {
  if (!out) return out;
  out[0] = 0;
  if (!path) return out;
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (IsSeparator(*p)) name = p + 1;
  StrLCopy(out, name, kPathBaseNameMax);
  // A name that starts with a dot, such as ".x", becomes empty here.
  if (!keep_extension)
    if (char* dot = StrFindChar(out, '.')) *dot = 0;
  return out;
}
