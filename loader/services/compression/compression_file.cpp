/*
 * Feeds a decoding stream from a file; the handle's value travels as the pointer itself, so no
 * context object is needed.
 */
#include "compression/compression.h"
#include "files/file_module.h"

int32_t N7Q_APPCALL CompressionFileSource(CompressionReadRequest* request, void* userData) {
  // A file read counts in signed 32-bit items.
  int32_t count = request->length > 0x7FFFFFFFu ? 0x7FFFFFFF : int32_t(request->length);
  int32_t got = n7qFileRead(request->buffer, 1, count, uint32_t(reinterpret_cast<uintptr_t>(userData)));
  // A failed read thus looks to the stream like the end of its source.
  return got < 0 ? 0 : got;
}

uint32_t CompressionOpenFile(uintptr_t fileHandle, int32_t kind) {
  return CompressionOpenInternal(kind, CompressionFileSource, reinterpret_cast<void*>(fileHandle));
}
