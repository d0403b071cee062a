// Compression module: up to four streaming decoders (raw, zlib, gzip, LZMA-alone) over a
// caller's read function, with detection of the format, and a one-call decoding of a memory
// buffer. The image reader opens every application image through such a stream.
#pragma once

#include <stdint.h>

#include "compression/compression_detect.h"
#include "module_state.h"
#include "n7q_abi.h"

enum : uint32_t { kCompressionStreamCount = 4, kCompressionStateBlockId = kStateBlockCompression };

// Plain bytes one stored byte can stand for at most. Deflate: a 258-byte match coded in two
// bits. LZMA-alone: a 273-byte repeat coded in about 0.3 bits when every probability has
// reached its floor (about 7500), with a margin.
enum : uint32_t { kDeflateMaxExpansion = 1032, kLzmaMaxExpansion = 16384 };

// Codes of error device 21.
enum CompressionError : int32_t {
  kCompressionErrArgument = 1,  // bad argument or handle
  kCompressionErrNoStream = 2,  // all four streams in use
  kCompressionErrCodec = 6,     // codec set-up or inflate failure
  kCompressionErrMemory = 8,
  kCompressionErrData = 1000,   // bad or unexpected data (kind mismatch, data error)
  kCompressionErrEnd = 1002,    // end of data
};

// What the stream asks its source for: fill buffer with up to length bytes.
struct CompressionReadRequest {
  void* buffer;
  uint32_t length;
};
// Returns the bytes delivered (negative counts as 0). Fewer than asked means the source has
// ended: it is not asked again.
typedef int32_t(N7Q_APPCALL* CompressionReadCallback)(CompressionReadRequest* request, void* userData);

// Handle 1-4, or 0 (error set) when kind is bad, no stream is free, the detected format is
// not the one asked for (kind 0 takes any), or the decoder cannot be set up.
N7Q_APPCALL uint32_t n7qCompressionOpen(int32_t kind, CompressionReadCallback readCallback, void* userData);
// 0 with *length = bytes produced (0 after the end of a zlib, gzip or LZMA stream), or 1.
// A raw stream reports its end as error 1002; a stream that failed keeps failing. Data that
// ends before its stream does gives the bytes decoded first, then 1002 on the next read.
// From the stream's own source callback: 1 (error 1, level 2), the read under way goes on.
N7Q_APPCALL uint32_t n7qCompressionRead(uint32_t handle, void* buffer, uint32_t* length);
// 0, or 1 for a bad handle. From the stream's own source callback the handle is closed at
// once and its buffers are released when the open or read under way returns (which then
// fails with error 1, level 2).
N7Q_APPCALL uint32_t n7qCompressionClose(uint32_t handle);
// Decodes inputLength bytes of input. With *output set: into it, up to *outputLength bytes.
// With *output NULL: into a buffer grown with n7qRealloc, handed back in *output.
// 0 with *outputLength = bytes produced, or 1 with *output NULL and *outputLength 0.
N7Q_APPCALL uint32_t n7qCompressionDecompressBuffer(const void* input, uint32_t inputLength, void** output,
                                                    uint32_t* outputLength, int32_t kind);

int CompressionInit();
void CompressionStop();

// The loader's own streams: the same calls inside an internal-call bracket, so that the
// source is called directly and nothing is recorded in the application's error slots.
uint32_t CompressionOpenInternal(int32_t kind, CompressionReadCallback readCallback, void* userData);
uint32_t CompressionReadInternal(uint32_t handle, void* buffer, uint32_t* length);
uint32_t CompressionCloseInternal(uint32_t handle);
uint32_t CompressionDecompressBufferInternal(const void* input, uint32_t inputLength, void** output,
                                             uint32_t* outputLength, int32_t kind);

// The detected kind of an open stream (raw, zlib, gzip or LZMA-alone); 0 for a bad handle.
int32_t CompressionStreamKind(uint32_t handle);
// The most plain bytes the stream can still produce when its source holds sourceRemaining
// more bytes: those bytes for raw data, the format's largest expansion of them otherwise.
// 0 for a bad or failed handle.
uint64_t CompressionOutputLimit(uint32_t handle, uint64_t sourceRemaining);

// A source over a block of memory, passed as the user data: delivers its bytes once, in order.
struct CompressionMemoryCursor {
  uint32_t remaining;
  const uint8_t* pointer;
};
int32_t N7Q_APPCALL CompressionMemoryRead(CompressionReadRequest* request, void* userData);

// A source over a File module handle (the loader's internal record or an application's
// handle), passed as the user data; and an internal stream over such a file.
int32_t N7Q_APPCALL CompressionFileSource(CompressionReadRequest* request, void* userData);
uint32_t CompressionOpenFile(uintptr_t fileHandle, int32_t kind);
