// Relocation and import binding of a placed image: the import stubs, the hash lookup of
// import names, pointer rebasing, and the ARM, Thumb and data-pointer import encodings.
#pragma once

#include <stdint.h>

#include "image/image_format.h"

enum : uint32_t {
  kImportBuckets = 1024,
  kUnresolvedListSize = 1024,
  kUnresolvedListCap = 896,  // no name is added once the list is longer than this
};

enum ImageSectionKind : uint32_t {
  kSectionSymbols = 0,
  kSectionPointerRelocations = 1,
  kSectionArmImports = 2,
  kSectionThumbImports = 3,
  kSectionDataImports = 4,
};

// Import name hash -> slot: 1024 chains, each pushed in slot order, so the later of two
// slots with the same hash wins.
struct ImportBucketTable {
  int16_t heads[kImportBuckets];  // first node, or -1
  struct node {
    int16_t next;
    uint16_t slot;
  } nodes[kImageStubCount];
  const uint32_t* slotHashes;
};

void ImportBucketTableBuild(ImportBucketTable* table, const uint32_t* slotHashes);
// The slot whose name hash is hash, or -1.
int ImportBucketLookup(const ImportBucketTable* table, uint32_t hash);

// Where the image sits and what it binds to.
struct ImageBindTarget {
  uint8_t* codeBase;
  uint8_t* dataBase;        // split images only
  uint32_t codePartSize;    // 0 = not split
  uint32_t imagePartSize;   // image bytes in the code block
  uint32_t dataPartSize;    // bytes of the data block
  uint32_t linkBase;
  uint8_t* stubTable;
  uint32_t stubSize;        // 16 or 20
  int deviceArch;           // as ImageDeviceArchitecture counts it
  const ImportBucketTable* buckets;
  void* (*alloc)(uint32_t size);  // scratch for the symbol hash lists
  void (*release)(void* block);
};

// A bind failure: the fault (format NULL: an allocation failed, nothing to report), plus the
// text of the unresolved-name list when the format takes a %s.
struct ImageBindFault {
  ImageFault fault;
  uint8_t textArgument;   // format's %s is text
  char text[kUnresolvedListSize];
};

// 16-byte stubs, or 20-byte ones with a Thumb prefix on ARMv4 devices (architecture 0, 1).
uint32_t ImageStubSizeFor(int deviceArch);
// The ARM entry of slot's stub.
inline uint8_t* ImageStubArmEntry(uint8_t* stubTable, uint32_t stubSize, int slot) {
  uint8_t* stub = stubTable + uint32_t(slot) * stubSize;
  return stubSize == 20 ? stub + 4 : stub;
}

// Writes the stubs, one per slot: each loads ip with functions[j] and jumps to bridges[j].
void ImageStubsWrite(uint8_t* stubTable, uint32_t stubSize, void* const* functions,
                     const uint32_t* bridges);

// Instruction encodings; 0 ok, 1 out of range (the word is left as it was). insn or pair NULL:
// the range alone is checked. Inline, as the place lookup below: the binding loops would make a
// call per import otherwise.
inline int ImageEncodeArmBranch(uint8_t* insn, uint32_t place, uint32_t target) {
  uint32_t d = target - place - 8;
  if (d >= (1u << 25)) return 1;
  if (!insn) return 0;
  uint32_t word = ImageLoadU32(insn);
  ImageStoreU32(insn, (word & 0xFF000000u) | (d >> 2));
  return 0;
}

int ImageEncodeThumbBl(uint8_t* pair, uint32_t placeAddress, uint32_t stubAddress, int deviceArch);

// The address of a place offset, or NULL when its 4 bytes fall outside the image.
inline uint8_t* ImagePlaceAddress(const ImageBindTarget& t, uint32_t offset) {
  if (t.codePartSize != 0 && offset >= t.codePartSize) {
    uint32_t at = offset - t.codePartSize;
    if (t.dataPartSize < 4 || at > t.dataPartSize - 4) return nullptr;
    return t.dataBase + at;
  }
  if (t.imagePartSize < 4 || offset > t.imagePartSize - 4) return nullptr;
  return t.codeBase + offset;
}

// Rebases the link-space word at placeOffset; 0 ok, 1 place outside the image.
int ImageRelocateWord(const ImageBindTarget& target, uint32_t placeOffset);

// Binds one import section body (count and records). nameHashes / names / nameCount
// describe the latest symbols record (names NULL: none seen yet).
// Records before first were bound already.
int ImageBindImports(const ImageBindTarget& target, const uint8_t* body, uint32_t bodySize,
                     const uint32_t* nameHashes, const char* names, uint32_t nameCount, int thumb,
                     int data, ImageBindFault* fault, uint32_t first = 0);
// Walks the sections block: symbols, relocations and the three import kinds in file order.
// The entries the early binding applied (ImageEarlyApply) are passed over.
struct ImageEarlyBinding;
int ImageSectionsApply(const ImageBindTarget& target, const uint8_t* sections, uint32_t size,
                       ImageBindFault* fault, const ImageEarlyBinding* early = nullptr);

// Relocations and imports applied while the image is read, each chunk as soon as it has
// arrived and is still in the cache. The leading run of records qualifies, up to the first
// that the walk after the read would reject for its shape or a relocation place, a second
// symbols record, or a section whose places go down. Each section of the run has a cursor; at
// a chunk, the sections take their arrived places in file order, each 4 bytes behind the one
// before, so every word sees its relocations and imports (and those of words overlapping it)
// in the order of the walk, and the result is the walk's. An import that would not bind stops
// its section's cursor (the load fails then); the walk goes on from each cursor.
enum : uint32_t { kImageEarlySections = 8 };
struct ImageEarlyBinding {
  uint32_t end;           // sections [0, end) is the run; its relocations and imports are applied early
  int32_t* slots;         // the slot of each name of the run's symbols, -1 for none (from target.alloc), or NULL
  uint32_t nameCount;     // the names of the run's symbols
  uint32_t sectionCount;  // relocation and import sections of the run
  struct {
    uint32_t at;    // the record's offset
    uint32_t next;  // its next entry
  } sections[kImageEarlySections];
};
// Finds the run: nothing of the image is written. target.buckets NULL: imports end the run.
// The caller releases early->slots (target.release).
void ImageEarlyPlan(const ImageBindTarget& target, const uint8_t* sections, uint32_t size,
                    ImageEarlyBinding* early);
// Applies the run's entries whose 4 bytes lie below image offset arrived (less 4 for each
// section before theirs), each section up to its first place not arrived yet.
void ImageEarlyApply(const ImageBindTarget& target, const uint8_t* sections, ImageEarlyBinding* early,
                     uint32_t arrived);

// Adds name and "\n" to the unresolved-name list unless it occurs in it already or the list
// is longer than kUnresolvedListCap; the list stays within kUnresolvedListSize.
void ImageUnresolvedAdd(char* list, const char* name);
