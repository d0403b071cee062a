// The image loader: reads an application image through a read callback, checks it, places
// code and data, writes the import stubs, binds the imports and makes the code executable.
#pragma once

#include <stdint.h>

#include "export/export_table.h"
#include "image/image_binder.h"
#include "image/image_format.h"
#include "n7q_abi.h"

struct ImageLoaderHooks;

// The application's entry point, called with argument 0.
typedef int(N7Q_APPCALL* AppEntryFunction)(int argument);
// Reads length bytes into buffer; returns the bytes read (fewer: end or error). With buffer
// NULL the bytes are passed over instead (a plain file seeks; a stream decodes and drops).
typedef uint32_t (*ImageReadCallback)(void* buffer, uint32_t length, void* user);

enum { kImagePathSize = 128, kImageReadChunk = 0x8000 };

struct ImageContext {
  char path[kImagePathSize];  // first: the run stack reads it to relaunch the image
  ImageReadCallback readCallback;
  uint32_t bytesRead;
  ImageHeader header;
  uint32_t extensionLength;
  uint32_t codePartSize;
  void* readUser;
  uint8_t* sections;  // loading only
  uint8_t* codeBase;
  uint32_t codeSize;  // image or code part, stubs and dynamic callback table
  uint8_t* dataBase;  // split images only
  uint8_t* signature;  // loading only
  uint8_t* trailer;    // stays NULL: the trailer is passed over, never held
  ImportBucketTable* importTable;  // binding only
  uint8_t* stubTable;
  uint32_t stubSize;
  void* sha1;  // while hashing
  uint8_t hashing;
  ImageLayout layout;
  const ImageLoaderHooks* hooks;
  ImageEarlyBinding early;  // relocations and imports applied as the code and data arrive
};

// Everything the loader needs from the rest of the runtime, so that loading can run against
// the real modules (ImageOpen) or against a test's own.
struct ImageLoaderHooks {
  // ReportError with up to eight word arguments.
  void (*report)(const char* format, const uintptr_t* args);
  // The orderly debug break after a fatal report (when the debug-break setting is on).
  void (*debugBreak)();
  // The device's architecture, as the compatibility check counts it (ImageDeviceArchitecture).
  int (*deviceArchitecture)();
  // A current-form header was read: record its ABI version and run the compatibility check.
  void (*imageAbi)(const ImageAbi& abi, int architecture, int needsFpu);
  // An old-form image that cannot run: record its version.
  void (*oldAbi)(const ImageAbi& abi);
  // The splash screen's progress function, or NULL.
  void (*(*progressCallback)())(int);
  // Yield once; 1 when a quit was requested (the load ends), 0 otherwise.
  int (*yield)();
  int (*loadAborted)();
  void (*setLoadAborted)();
  void (*setLoadingImage)(ImageContext* image);
  void (*setAppImageSize)(uint32_t size);
  const ExportTableDesc* (*exportTable)();
  void* (*sha1Start)();
  void (*sha1Update)(void* context, const void* data, uint32_t length);
  void (*sha1Finish)(void* context, uint8_t* digest);  // digest may be NULL
  // The signature block as stored (signatureSize bytes) against the digest of every byte
  // before it and the built-in key: 0 valid; non-zero also for a block too short for its fields.
  int (*signatureCheck)(const uint8_t* block, uint32_t blockSize, const uint8_t* digest);
  int (*signatureRequired)();
  void* (*osAlloc)(uint32_t size);  // no message of its own is wanted
  // A block the load can do without (the early binding's tables): its failure is no
  // out-of-memory condition, since the load goes on without it. Freed with osFree; NULL:
  // osAlloc serves.
  void* (*scratchAlloc)(uint32_t size);
  void (*osFree)(void* block);
  void* (*heapAlloc)(uint32_t size);  // zero-filled
  void (*heapFree)(void* block);
  void* (*codeAlloc)(uint32_t size);  // page-aligned, readable, writable and executable
  void (*codeFree)(void* block);
  int (*protect)(void* address, uint32_t length, uint32_t protection);
  int (*cacheFlush)(void* start, uint32_t length);
  // The bridge word of a stub: BridgeSelect(StackSwitch, resultClass, fast, noLock).
  uintptr_t (*bridgeFor)(int resultClass, int fast, int noLock);
  void (*callbackTableInit)(void* table);
  // The image that owns table is going away: the callback table must not be used again.
  void (*callbackTableForget)(void* table);
  // The most bytes the source (readUser) can still deliver; NULL when that is not known.
  uint64_t (*sourceLimit)(void* readUser);
  // Whether the device can give bytes of memory for the image's blocks; when it cannot, the
  // out-of-memory condition is recorded so that the caller shows its message. NULL: no limit.
  int (*memoryFits)(uint64_t bytes);
};

// Opens and loads an image from a host path; reports its own failures.
ImageContext* ImageOpen(const char* hostPath);
// Loads an image with the given hooks; NULL after a reported failure.
ImageContext* ImageLoad(const char* path, ImageReadCallback readCallback, void* readUser, int bindImports,
                        const ImageLoaderHooks* hooks);
// Frees everything the image owns; NULL is accepted.
void ImageDestroy(ImageContext* image);
AppEntryFunction ImageEntryPoint(const ImageContext* image);
const char* ImagePath(const ImageContext* image);
// Decides the stub size for the device and returns the stub area: one stub per slot and the
// dynamic callback table.
uint32_t ImageStubTableSize(ImageContext* image);
// The splash screen's value after bytesRead bytes: 0 to about 70.
int ImageProgressValue(uint32_t bytesRead, const ImageHeader& header);
