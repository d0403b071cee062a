#include "compression/compression.h"

#include <zlib.h>

#include "LzmaDec.h"
#include "compression/compression_deps.h"
#include "host/host_traits.h"
#include "module_state.h"

namespace {

// Passed to inflateInit_ as the library's interface version the host's device has (its major
// digit is what zlib checks).
const char* ZlibVersion() { return HostTraitsGet()->zlibVersion; }

enum : uint32_t {
  kZlibRequestSize = 2048,  // what one request asks the source for
  kZlibInputSize = 8 * kZlibRequestSize,
  kLzmaInputSize = 1024,
  kDetectSize = kLzmaAloneHeaderSize,
};


struct CompressionStream {
  z_stream zstream;
  int32_t lastError;             // code of the read failure that ended the stream, or 0
  uint8_t* zlibInput;            // kZlibInputSize bytes (zlib and gzip)
  CompressionReadCallback readCallback;
  void* userData;
  int32_t gzipHeaderPending;     // the first read still has to look for a gzip header
  uint8_t zlibEnded;             // inflate reached the end of the data: the source is done
  int32_t kind;                  // detected CompressionKind
  uint8_t sourceEnded;           // the source delivered less than asked: not asked again
  uint8_t callDirect;            // 0: the source is application code (through CallbackInvoke)
  uint8_t detect[kDetectSize];   // bytes read by detection, replayed before any other
  int32_t detectOffset;
  int32_t detectCount;
  int32_t lzmaMarker;
  CLzmaDec* lzmaDecoder;
  uint8_t* lzmaInput;            // kLzmaInputSize bytes
  int32_t lzmaInputPos;
  int32_t lzmaInputCount;
  uint8_t lzmaFinished;
  uint8_t lzmaFromAppHeap;       // the LZMA buffers came from the application's heap
  uint8_t busy;                  // an open or read of this stream is on the stack
  uint8_t closing;               // closed while busy: released when that call returns
  int32_t pendingError;          // failure found after bytes were produced: the next read's
};

struct CompressionModuleState {
  CompressionMemoryCursor memory;  // source of the buffer call
  uint8_t inUse[kCompressionStreamCount];
  CompressionStream streams[kCompressionStreamCount];
  int32_t nextSlot;
};

CompressionModuleState state;

int32_t Fail(int32_t code, int32_t level) {
  SetError(kErrCompression, code, level);
  return code;
}

// ---- Memory of the LZMA buffers: the application's heap while it runs, else the OS's.

void* LzmaAllocApp(void*, size_t size) { return n7qMalloc(uint32_t(size)); }
void LzmaFreeApp(void*, void* address) {
  if (address) n7qFree(address);
}
void* LzmaAllocOs(void*, size_t size) { return n7qMallocOS(uint32_t(size), 0); }
void LzmaFreeOs(void*, void* address) {
  if (address) HostMemoryFree(address);
}

ISzAlloc lzma_app_alloc = {LzmaAllocApp, LzmaFreeApp};
ISzAlloc lzma_os_alloc = {LzmaAllocOs, LzmaFreeOs};

ISzAlloc* LzmaAllocator(const CompressionStream& s) { return s.lzmaFromAppHeap ? &lzma_app_alloc : &lzma_os_alloc; }

// ---- Source reading

// Asks the read callback for up to length bytes; a short answer ends the source.
uint32_t SourceFetch(CompressionStream& s, uint8_t* buffer, uint32_t length) {
  if (s.sourceEnded || length == 0) return 0;
  CompressionReadRequest request = {buffer, length};
  int32_t got = s.callDirect ? s.readCallback(&request, s.userData)
                             : CompressionCallSource(s.readCallback, &request, s.userData);
  uint32_t delivered = got < 0 ? 0 : uint32_t(got) > length ? length : uint32_t(got);
  // Closed from inside the callback: nothing more is decoded or asked for.
  if (s.closing) {
    s.sourceEnded = 1;
    return 0;
  }
  if (delivered < length) s.sourceEnded = 1;
  return delivered;
}

// The bytes examined by detection first, then the source.
uint32_t SourceRead(CompressionStream& s, uint8_t* buffer, uint32_t length) {
  uint32_t done = 0;
  while (s.detectCount > 0 && done < length) {
    buffer[done++] = s.detect[s.detectOffset++];
    --s.detectCount;
  }
  if (done < length) done += SourceFetch(s, buffer + done, length - done);
  return done;
}

// Nothing more to deliver: the source has ended and the detected bytes are all out.
bool SourceDone(const CompressionStream& s) { return s.sourceEnded && s.detectCount == 0; }

void Detect(CompressionStream& s) {
  uint32_t count = SourceFetch(s, s.detect, 2);
  if (count == 2 && CompressionDetectPrefix(s.detect, 2) == kCompressionDetect)
    count += SourceFetch(s, s.detect + 2, kDetectSize - 2);
  s.detectOffset = 0;
  s.detectCount = int32_t(count);
  s.kind = CompressionDetect(s.detect, count);
}

// ---- Set-up and tear-down

int ZlibSetup(CompressionStream& s, int32_t requested) {
  s.zlibInput = static_cast<uint8_t*>(n7qMallocOS(kZlibInputSize, 0));
  if (!s.zlibInput) return Fail(kCompressionErrMemory, kErrorLevelFailed);
  int rc;
  if (requested == kCompressionZlib) {
    rc = inflateInit_(&s.zstream, ZlibVersion(), int(sizeof(z_stream)));
  } else {
    // A gzip header is parsed by the first read; raw deflate follows it.
    s.gzipHeaderPending = 1;
    rc = inflateInit2_(&s.zstream, -MAX_WBITS, ZlibVersion(), int(sizeof(z_stream)));
  }
  if (rc != Z_OK) {
    HostMemoryFree(s.zlibInput);
    s.zlibInput = nullptr;
    return Fail(kCompressionErrCodec, kErrorLevelRejected);
  }
  return 0;
}

int LzmaSetup(CompressionStream& s) {
  s.lzmaFromAppHeap = CompressionAppRunning() ? 1 : 0;
  ISzAlloc* alloc = LzmaAllocator(s);
  uint8_t header[kLzmaAloneHeaderSize];
  if (SourceRead(s, header, kLzmaAloneHeaderSize) < kLzmaAloneHeaderSize)
    return Fail(kCompressionErrData, kErrorLevelRejected);
  // The size in the header is not used: decoding ends at the end marker or with the data.
  s.lzmaDecoder = static_cast<CLzmaDec*>(alloc->Alloc(alloc, sizeof(CLzmaDec)));
  if (!s.lzmaDecoder) return Fail(kCompressionErrMemory, kErrorLevelRejected);
  LzmaDec_Construct(s.lzmaDecoder);
  SRes rc = LzmaDec_Allocate(s.lzmaDecoder, header, LZMA_PROPS_SIZE, alloc);
  if (rc != SZ_OK) {
    alloc->Free(alloc, s.lzmaDecoder);
    s.lzmaDecoder = nullptr;
    return Fail(rc == SZ_ERROR_MEM ? kCompressionErrMemory : kCompressionErrData, kErrorLevelRejected);
  }
  LzmaDec_Init(s.lzmaDecoder);
  s.lzmaInput = static_cast<uint8_t*>(alloc->Alloc(alloc, kLzmaInputSize));
  if (!s.lzmaInput) {
    LzmaDec_Free(s.lzmaDecoder, alloc);
    alloc->Free(alloc, s.lzmaDecoder);
    s.lzmaDecoder = nullptr;
    return Fail(kCompressionErrMemory, kErrorLevelRejected);
  }
  s.lzmaMarker = 1;
  return 0;
}

void StreamRelease(uint32_t slot) {
  CompressionStream& s = state.streams[slot];
  if (s.lzmaMarker || s.lzmaDecoder) {
    // The application's heap is gone once its run is over: nothing left to give back.
    bool heapGone = s.lzmaFromAppHeap && !CompressionAppRunning();
    if (!heapGone && s.lzmaDecoder) {
      ISzAlloc* alloc = LzmaAllocator(s);
      LzmaDec_Free(s.lzmaDecoder, alloc);
      alloc->Free(alloc, s.lzmaInput);
      alloc->Free(alloc, s.lzmaDecoder);
    }
  }
  if (s.zlibInput) {
    inflateEnd(&s.zstream);
    HostMemoryFree(s.zlibInput);
  }
  s = CompressionStream{};
  state.inUse[slot] = 0;
}

// Takes a free slot, searching from the rotating counter on; -1 when all are in use.
int32_t SlotTake() {
  for (uint32_t i = 0; i < kCompressionStreamCount; ++i) {
    uint32_t slot = (uint32_t(state.nextSlot) + i) % kCompressionStreamCount;
    if (state.inUse[slot]) continue;
    state.inUse[slot] = 1;
    state.nextSlot = int32_t((uint32_t(state.nextSlot) + 1) % kCompressionStreamCount);
    state.streams[slot] = CompressionStream{};
    return int32_t(slot);
  }
  return -1;
}

// Detects and sets up a taken slot; 0 on success (the slot is freed on failure, also when
// the source callback closed the stream meanwhile).
int StreamStart(uint32_t slot, int32_t kind, CompressionReadCallback readCallback, void* userData, int direct) {
  CompressionStream& s = state.streams[slot];
  s.readCallback = readCallback;
  s.userData = userData;
  s.callDirect = uint8_t(direct || !CompressionAppRunning() || CompressionInternalCallDepth() != 0);
  s.busy = 1;
  Detect(s);
  int rc = 0;
  if (s.closing)
    rc = Fail(kCompressionErrArgument, kErrorLevelFailed);
  else if (kind != kCompressionDetect && kind != s.kind)
    rc = Fail(kCompressionErrData, kErrorLevelRejected);
  else if (s.kind == kCompressionLzma)
    rc = LzmaSetup(s);
  else if (s.kind == kCompressionZlib || s.kind == kCompressionGzip)
    rc = ZlibSetup(s, kind);
  if (rc == 0 && s.closing) rc = Fail(kCompressionErrArgument, kErrorLevelFailed);
  s.busy = 0;
  if (rc != 0) StreamRelease(slot);
  return rc;
}

CompressionStream* StreamFind(uint32_t handle) {
  if (handle < 1 || handle > kCompressionStreamCount || !state.inUse[handle - 1]) return nullptr;
  CompressionStream* s = &state.streams[handle - 1];
  // A stream closed from its own callback is gone for the caller; its slot stays taken
  // until the call on the stack has unwound.
  return s->closing ? nullptr : s;
}

// ---- Reading by kind

uint32_t ReadFailed(CompressionStream& s, uint32_t* length, int32_t code) {
  s.lastError = code;
  *length = 0;
  Fail(code, kErrorLevelRejected);
  return 1;
}

// The data ended before the stream did. Bytes decoded by this read are delivered; the
// failure is the next read's.
uint32_t ReadCut(CompressionStream& s, uint32_t* length, uint32_t produced) {
  if (produced == 0) return ReadFailed(s, length, kCompressionErrEnd);
  s.pendingError = kCompressionErrEnd;
  *length = produced;
  return 0;
}

uint32_t ReadRaw(CompressionStream& s, uint8_t* buffer, uint32_t* length) {
  uint32_t got = SourceRead(s, buffer, *length);
  *length = got;
  if (got == 0) return ReadFailed(s, length, kCompressionErrEnd);
  return 0;
}

// Fills the input buffer in requests of kZlibRequestSize, stopping when the source ends:
// the source sees the same requests as with a one-request buffer, and inflate gets larger
// pieces of input (fewer calls, fewer exits from its fast loop).
void ZlibRefill(CompressionStream& s, uint32_t size = kZlibInputSize) {
  uint32_t filled = 0;
  while (filled < size && !SourceDone(s))
    filled += SourceRead(s, s.zlibInput + filled, kZlibRequestSize);
  s.zstream.next_in = s.zlibInput;
  s.zstream.avail_in = filled;
}

// The first read of a stream that may start with a gzip header: skip the header when the
// first chunk holds all of it, else decode the chunk as a zlib stream.
int ZlibStartGzip(CompressionStream& s) {
  s.gzipHeaderPending = 0;
  ZlibRefill(s, kZlibRequestSize);
  int32_t header = CompressionGzipHeaderLength(s.zlibInput, s.zstream.avail_in);
  if (header >= 0) {
    s.zstream.next_in += header;
    s.zstream.avail_in -= uint32_t(header);
    return 0;
  }
  uInt filled = s.zstream.avail_in;
  inflateEnd(&s.zstream);
  s.zstream = z_stream{};
  if (inflateInit_(&s.zstream, ZlibVersion(), int(sizeof(z_stream))) != Z_OK) return kCompressionErrCodec;
  s.zstream.next_in = s.zlibInput;
  s.zstream.avail_in = filled;
  return 0;
}

uint32_t ReadZlib(CompressionStream& s, uint8_t* buffer, uint32_t* length) {
  if (s.gzipHeaderPending) {
    int rc = ZlibStartGzip(s);
    if (rc != 0) return ReadFailed(s, length, rc);
  }
  s.zstream.next_out = buffer;
  s.zstream.avail_out = *length;
  int rc;
  for (;;) {
    if (s.zstream.avail_in == 0 && !SourceDone(s) && !s.zlibEnded) ZlibRefill(s);
    rc = inflate(&s.zstream, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) s.zlibEnded = 1;
    if (rc == Z_BUF_ERROR) {
      // No progress was possible: more input is needed.
      if (s.zstream.avail_in == 0 && SourceDone(s)) return ReadCut(s, length, *length - s.zstream.avail_out);
      if (s.zstream.avail_in != 0) break;
      continue;
    }
    if (rc != Z_OK || s.zstream.avail_out == 0) break;
  }
  switch (rc) {
    case Z_OK:
    case Z_STREAM_END:
      *length -= s.zstream.avail_out;
      return 0;
    case Z_NEED_DICT:
    case Z_DATA_ERROR:
      return ReadFailed(s, length, kCompressionErrData);
    case Z_BUF_ERROR:
      return ReadFailed(s, length, kCompressionErrEnd);
    default:
      return ReadFailed(s, length, kCompressionErrCodec);
  }
}

// The data has ended: whether a stream without an end marker may end where the decoder
// stands. The decoder says so only when it has no room for output, so it is asked with none
// (a read's size then never decides between an end and a cut).
bool LzmaEndsHere(CompressionStream& s) {
  uint8_t none = 0;
  SizeT outLen = 0, inLen = 0;
  ELzmaStatus status;
  return LzmaDec_DecodeToBuf(s.lzmaDecoder, &none, &outLen, &none, &inLen, LZMA_FINISH_ANY, &status) == SZ_OK &&
         status == LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK;
}

uint32_t ReadLzma(CompressionStream& s, uint8_t* buffer, uint32_t* length) {
  if (s.lzmaFinished) {
    *length = 0;
    return 0;
  }
  uint32_t produced = 0;
  while (produced < *length) {
    if (s.lzmaInputCount == 0 && !SourceDone(s)) {
      s.lzmaInputPos = 0;
      s.lzmaInputCount = int32_t(SourceRead(s, s.lzmaInput, kLzmaInputSize));
    }
    SizeT outLen = *length - produced;
    SizeT inLen = SizeT(s.lzmaInputCount);
    ELzmaStatus status;
    SRes rc = LzmaDec_DecodeToBuf(s.lzmaDecoder, buffer + produced, &outLen, s.lzmaInput + s.lzmaInputPos, &inLen,
                                  LZMA_FINISH_ANY, &status);
    if (rc != SZ_OK) return ReadFailed(s, length, kCompressionErrData);
    produced += uint32_t(outLen);
    s.lzmaInputPos += int32_t(inLen);
    s.lzmaInputCount -= int32_t(inLen);
    if (status == LZMA_STATUS_FINISHED_WITH_MARK) {
      s.lzmaFinished = 1;
      break;
    }
    if (outLen != 0 || inLen != 0) continue;
    // No progress with room for output: input the decoder does not take is bad data; with
    // the data at its end the stream either ends here (no end marker) or was cut.
    if (s.lzmaInputCount != 0) return ReadFailed(s, length, kCompressionErrData);
    if (SourceDone(s)) {
      if (!LzmaEndsHere(s)) return ReadCut(s, length, produced);
      s.lzmaFinished = 1;
      break;
    }
  }
  *length = produced;
  return 0;
}

// The next buffer size of the growing buffer call: half as large again, at least one more
// byte; 0 when it would pass 4 GB.
uint32_t GrowSize(uint32_t size) {
  uint64_t next = uint64_t(size) * 3 / 2;
  if (next <= size) next = uint64_t(size) + 1;
  return next > 0xFFFFFFFFu ? 0 : uint32_t(next);
}

}  // namespace

N7Q_APPCALL uint32_t n7qCompressionOpen(int32_t kind, CompressionReadCallback readCallback, void* userData) {
  if (kind < kCompressionDetect || kind > kCompressionLzma || !readCallback) {
    Fail(kCompressionErrArgument, kErrorLevelRejected);
    return 0;
  }
  int32_t slot = SlotTake();
  if (slot < 0) {
    Fail(kCompressionErrNoStream, kErrorLevelFailed);
    return 0;
  }
  if (StreamStart(uint32_t(slot), kind, readCallback, userData, 0) != 0) return 0;
  return uint32_t(slot) + 1;
}

N7Q_APPCALL uint32_t n7qCompressionRead(uint32_t handle, void* buffer, uint32_t* length) {
  CompressionStream* s = StreamFind(handle);
  if (!s) {
    Fail(kCompressionErrArgument, kErrorLevelFailed);
    return 1;
  }
  if (!buffer || !length || *length == 0) {
    Fail(kCompressionErrArgument, kErrorLevelRejected);
    return 1;
  }
  if (s->busy) {
    // Called from the stream's own source callback: the read under way owns the decoder.
    Fail(kCompressionErrArgument, kErrorLevelFailed);
    *length = 0;
    return 1;
  }
  if (s->pendingError != 0) {
    int32_t code = s->pendingError;
    s->pendingError = 0;
    return ReadFailed(*s, length, code);
  }
  if (s->lastError != 0) {
    // The module's current code again; once the application has read it back (leaving 0),
    // the stream's own failure, so that a failed read never reads back as "no error".
    int32_t code = PeekError(kErrCompression, nullptr);
    Fail(code != 0 ? code : s->lastError, kErrorLevelRejected);
    *length = 0;
    return 1;
  }
  uint8_t* out = static_cast<uint8_t*>(buffer);
  s->busy = 1;
  uint32_t rc;
  switch (s->kind) {
    case kCompressionLzma:
      rc = ReadLzma(*s, out, length);
      break;
    case kCompressionZlib:
    case kCompressionGzip:
      rc = ReadZlib(*s, out, length);
      break;
    default:
      rc = ReadRaw(*s, out, length);
      break;
  }
  s->busy = 0;
  if (s->closing) {
    // The source callback closed the stream: what this read made is not delivered.
    StreamRelease(handle - 1);
    *length = 0;
    Fail(kCompressionErrArgument, kErrorLevelFailed);
    return 1;
  }
  return rc;
}

N7Q_APPCALL uint32_t n7qCompressionClose(uint32_t handle) {
  CompressionStream* s = StreamFind(handle);
  if (!s) {
    Fail(kCompressionErrArgument, kErrorLevelFailed);
    return 1;
  }
  // From the stream's own source callback the decoder and its buffers are in use below:
  // they go when that open or read returns.
  if (s->busy)
    s->closing = 1;
  else
    StreamRelease(handle - 1);
  return 0;
}

N7Q_APPCALL uint32_t n7qCompressionDecompressBuffer(const void* input, uint32_t inputLength, void** output,
                                                    uint32_t* outputLength, int32_t kind) {
  if (!input || !output || !outputLength || kind < kCompressionDetect || kind > kCompressionLzma ||
      inputLength == 0 || inputLength > 0x7FFFFFFFu || (*output && *outputLength == 0)) {
    Fail(kCompressionErrArgument, kErrorLevelRejected);
    return 1;
  }
  state.memory.remaining = inputLength;
  state.memory.pointer = static_cast<const uint8_t*>(input);
  int32_t slot = SlotTake();
  if (slot < 0) {
    Fail(kCompressionErrNoStream, kErrorLevelFailed);
    return 1;
  }
  // The memory source is the loader's own code: it is called directly.
  if (StreamStart(uint32_t(slot), kind, CompressionMemoryRead, &state.memory, 1) != 0) {
    *output = nullptr;
    *outputLength = 0;
    return 1;
  }
  uint32_t handle = uint32_t(slot) + 1;
  CompressionStream& s = state.streams[slot];
  uint8_t* buffer = static_cast<uint8_t*>(*output);
  uint8_t* allocated = nullptr;
  uint32_t produced = 0;
  bool ok;
  if (buffer) {
    uint32_t length = *outputLength;
    ok = n7qCompressionRead(handle, buffer, &length) == 0;
    produced = length;
  } else {
    uint32_t size = inputLength;
    for (;;) {
      size = GrowSize(size);
      void* grown = size ? n7qRealloc(allocated, size) : nullptr;
      if (!grown) {
        Fail(kCompressionErrMemory, kErrorLevelRejected);
        ok = false;
        break;
      }
      allocated = static_cast<uint8_t*>(grown);
      uint32_t asked = size - produced;
      uint32_t length = asked;
      ok = n7qCompressionRead(handle, allocated + produced, &length) == 0;
      if (!ok) break;
      produced += length;
      if (length < asked) {
        // Keep the buffer when trimming fails (or when nothing was produced).
        void* trimmed = produced ? n7qRealloc(allocated, produced) : nullptr;
        if (trimmed) allocated = static_cast<uint8_t*>(trimmed);
        break;
      }
    }
    buffer = allocated;
  }
  // Reaching the end of the input is the normal end of raw data only: a compressed stream
  // that runs out of input before its end is truncated.
  if (!ok && s.lastError == kCompressionErrEnd && s.kind == kCompressionRaw) ok = true;
  if (ok && s.pendingError != 0) {
    Fail(s.pendingError, kErrorLevelRejected);
    ok = false;
  }
  n7qCompressionClose(handle);
  if (!ok) {
    if (allocated) n7qFree(allocated);
    *output = nullptr;
    *outputLength = 0;
    return 1;
  }
  *output = buffer;
  *outputLength = produced;
  return 0;
}

int32_t N7Q_APPCALL CompressionMemoryRead(CompressionReadRequest* request, void* userData) {
  CompressionMemoryCursor* m = static_cast<CompressionMemoryCursor*>(userData);
  uint32_t n = request->length < m->remaining ? request->length : m->remaining;
  uint8_t* out = static_cast<uint8_t*>(request->buffer);
  for (uint32_t i = 0; i < n; ++i) out[i] = m->pointer[i];
  m->pointer += n;
  m->remaining -= n;
  return int32_t(n);
}

int32_t CompressionStreamKind(uint32_t handle) {
  CompressionStream* s = StreamFind(handle);
  return s ? s->kind : 0;
}

uint64_t CompressionOutputLimit(uint32_t handle, uint64_t sourceRemaining) {
  CompressionStream* s = StreamFind(handle);
  if (!s || s->lastError != 0 || s->pendingError != 0) return 0;
  // What the stream still holds of its input, and what its source can still give.
  uint64_t input = uint64_t(s->detectCount) + (s->sourceEnded ? 0 : sourceRemaining);
  switch (s->kind) {
    case kCompressionZlib:
    case kCompressionGzip:
      if (s->zlibEnded) return 0;
      // Plus a match that inflate has begun but not yet written out.
      return (input + s->zstream.avail_in) * kDeflateMaxExpansion + 258;
    case kCompressionLzma:
      if (s->lzmaFinished) return 0;
      return (input + uint64_t(s->lzmaInputCount)) * kLzmaMaxExpansion + 273;
    default:
      return input;
  }
}

int CompressionInit() {
  ModuleStateSet(kCompressionStateBlockId, &state, sizeof(state));
  return 0;
}

void CompressionStop() {
  for (uint32_t slot = 0; slot < kCompressionStreamCount; ++slot)
    if (state.inUse[slot]) StreamRelease(slot);
  ModuleStateClear(kCompressionStateBlockId, &state, sizeof(state));
}

uint32_t CompressionOpenInternal(int32_t kind, CompressionReadCallback readCallback, void* userData) {
  InternalCallScope internal;
  return n7qCompressionOpen(kind, readCallback, userData);
}

uint32_t CompressionReadInternal(uint32_t handle, void* buffer, uint32_t* length) {
  InternalCallScope internal;
  return n7qCompressionRead(handle, buffer, length);
}

uint32_t CompressionCloseInternal(uint32_t handle) {
  InternalCallScope internal;
  return n7qCompressionClose(handle);
}

uint32_t CompressionDecompressBufferInternal(const void* input, uint32_t inputLength, void** output,
                                             uint32_t* outputLength, int32_t kind) {
  InternalCallScope internal;
  return n7qCompressionDecompressBuffer(input, inputLength, output, outputLength, kind);
}
