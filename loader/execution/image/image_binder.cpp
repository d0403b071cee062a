#include "image/image_binder.h"

namespace {

// f NULL: a check only, nothing to record.
int Fail(ImageBindFault* f, const char* format, uintptr_t a = 0, uintptr_t b = 0, uintptr_t c = 0) {
  if (!f) return 1;
  f->fault.format = format;
  f->fault.args[0] = a;
  f->fault.args[1] = b;
  f->fault.args[2] = c;
  for (int i = 3; i < 8; ++i) f->fault.args[i] = 0;
  f->textArgument = 0;
  return 1;
}

uint32_t Address(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }

uint32_t TextLength(const char* s) {
  uint32_t n = 0;
  while (s[n]) ++n;
  return n;
}

bool Contains(const char* haystack, const char* needle, uint32_t needleLength) {
  if (needleLength == 0) return true;
  for (const char* h = haystack; *h; ++h) {
    uint32_t i = 0;
    while (i < needleLength && h[i] == needle[i]) ++i;
    if (i == needleLength) return true;
  }
  return false;
}

// The index-th NUL-terminated name from names (the symbols record was checked already).
const char* NameAt(const char* names, uint32_t index) {
  while (index--) names += TextLength(names) + 1;
  return names;
}

}  // namespace

void ImportBucketTableBuild(ImportBucketTable* t, const uint32_t* slotHashes) {
  for (uint32_t i = 0; i < kImportBuckets; ++i) t->heads[i] = -1;
  for (uint32_t slot = 0; slot < kImageStubCount; ++slot) {
    uint32_t bucket = slotHashes[slot] & (kImportBuckets - 1);
    t->nodes[slot].next = t->heads[bucket];
    t->nodes[slot].slot = uint16_t(slot);
    t->heads[bucket] = int16_t(slot);
  }
  t->slotHashes = slotHashes;
}

int ImportBucketLookup(const ImportBucketTable* t, uint32_t hash) {
  for (int n = t->heads[hash & (kImportBuckets - 1)]; n >= 0; n = t->nodes[n].next)
    if (t->slotHashes[t->nodes[n].slot] == hash) return t->nodes[n].slot;
  return -1;
}

uint32_t ImageStubSizeFor(int deviceArch) { return (deviceArch == 0 || deviceArch == 1) ? 20 : 16; }


void ImageStubsWrite(uint8_t* stubTable, uint32_t stubSize, void* const* functions,
                     const uint32_t* bridges) {
  for (uint32_t j = 0; j < kImageStubCount; ++j) {
    uint8_t* s = stubTable + j * stubSize;
    if (stubSize == 20) {
      ImageStoreU16(s + 0, 0x4778);  // bx pc
      ImageStoreU16(s + 2, 0x46C0);  // nop
      s += 4;
    }
    ImageStoreU32(s + 0, 0xE59FC000);  // ldr ip, [pc, #0]: the function word
    ImageStoreU32(s + 4, 0xE59FF000);  // ldr pc, [pc, #0]: the bridge word
    ImageStoreU32(s + 8, Address(functions[j]));
    ImageStoreU32(s + 12, bridges[j]);
  }
}


int ImageEncodeThumbBl(uint8_t* pair, uint32_t place, uint32_t stub, int deviceArch) {
  uint32_t d = stub - place - 4;
  uint32_t h = d >> 1;
  bool blx = deviceArch != 0;
  // BLX targets are word-aligned: an odd halfword distance is rounded up, and the range is
  // checked on the distance actually written.
  if (blx && (h & 1)) h += 1;
  if (d >= (1u << 22) || h >= (1u << 21)) return 1;
  if (!pair) return 0;
  uint16_t first = ImageLoadU16(pair);
  uint16_t second = ImageLoadU16(pair + 2);
  first = uint16_t((first & 0xF800) | ((h >> 11) & 0x7FF));
  second = uint16_t((second & 0xF800) | (h & 0x7FF));
  if (blx) second = uint16_t(second & ~0x1000);
  ImageStoreU16(pair, first);
  ImageStoreU16(pair + 2, second);
  return 0;
}


int ImageRelocateWord(const ImageBindTarget& t, uint32_t offset) {
  uint8_t* place = ImagePlaceAddress(t, offset);
  if (!place) return 1;
  uint32_t word = ImageLoadU32(place);
  uint32_t rebased;
  if (t.codePartSize != 0 && uint64_t(word) >= uint64_t(t.linkBase) + t.codePartSize)
    rebased = Address(t.dataBase) + (word - t.linkBase - t.codePartSize);
  else
    rebased = Address(t.codeBase) + (word - t.linkBase);
  ImageStoreU32(place, rebased);
  return 0;
}

void ImageUnresolvedAdd(char* list, const char* name) {
  uint32_t used = TextLength(list);
  uint32_t length = TextLength(name);
  if (used > kUnresolvedListCap || Contains(list, name, length)) return;
  // A very long name is cut so that the list and its terminator stay in the buffer.
  uint32_t room = kUnresolvedListSize - 2 - used;
  if (length > room) length = room;
  for (uint32_t i = 0; i < length; ++i) list[used + i] = name[i];
  list[used + length] = '\n';
  list[used + length + 1] = 0;
}

namespace {

enum ImportResult { kImportBound, kImportUnresolved, kImportFault };

// One import record (6 bytes at r); write false: the checks alone, nothing is written. slots,
// when given, holds each name's slot (-1: none), so that no hash is looked up.
inline ImportResult ImportRecord(const ImageBindTarget& t, const uint8_t* r, const uint32_t* nameHashes,
                          uint32_t nameCount, int thumb, int data, bool write, ImageBindFault* f,
                          const int32_t* slots = nullptr) {
  uint32_t offset = uint32_t(ImageLoadU16(r)) << 16 | ImageLoadU16(r + 2);
  uint32_t index = ImageLoadU16(r + 4);
  if (index >= nameCount) {
    Fail(f, "Invalid N7Q file - symbol index %u out of range (%u symbols)", index, nameCount);
    return kImportFault;
  }
  int slot = slots ? slots[index] : ImportBucketLookup(t.buckets, nameHashes[index]);
  if (slot < 0) return kImportUnresolved;
  uint8_t* place = ImagePlaceAddress(t, offset);
  if (!place) {
    Fail(f, "Invalid N7Q file - import place 0x%x lies outside the image", offset);
    return kImportFault;
  }
  uint8_t* stub = t.stubTable + uint32_t(slot) * t.stubSize;
  uint8_t* armEntry = ImageStubArmEntry(t.stubTable, t.stubSize, slot);
  uint8_t* written = write ? place : nullptr;
  if (data) {
    if (write) ImageStoreU32(place, Address(armEntry));
  } else if (!thumb) {
    if (ImageEncodeArmBranch(written, Address(place), Address(armEntry))) {
      Fail(f, "ARM relocation out of range! %p -> %p ", reinterpret_cast<uintptr_t>(place),
           reinterpret_cast<uintptr_t>(armEntry));
      return kImportFault;
    }
  } else {
    if (t.deviceArch == 1) {
      Fail(f, "This n7q image contains thumb code, it cannot run on a ARM4 processor");
      return kImportFault;
    }
    if (ImageEncodeThumbBl(written, Address(place), Address(stub), t.deviceArch)) {
      Fail(f, "Thumb relocation out of range! %p -> %p ", reinterpret_cast<uintptr_t>(place),
           reinterpret_cast<uintptr_t>(stub));
      return kImportFault;
    }
  }
  return kImportBound;
}

uint32_t ImportPlace(const uint8_t* r) { return uint32_t(ImageLoadU16(r)) << 16 | ImageLoadU16(r + 2); }

// The name hashes of a symbols record body into hashes (count entries); 1 when a name runs
// past the record.
int HashNames(const uint8_t* body, uint32_t bodySize, uint32_t count, uint32_t* hashes) {
  const char* p = reinterpret_cast<const char*>(body + 2);
  const char* end = reinterpret_cast<const char*>(body + bodySize);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t h = 5381;
    while (p < end && *p) h = h * 33 + uint32_t(int32_t(static_cast<signed char>(*p++)));
    if (p >= end) return 1;
    hashes[i] = h;
    ++p;
  }
  return 0;
}

}  // namespace

int ImageBindImports(const ImageBindTarget& t, const uint8_t* body, uint32_t bodySize,
                     const uint32_t* nameHashes, const char* names, uint32_t nameCount, int thumb,
                     int data, ImageBindFault* f, uint32_t first) {
  if (bodySize < 4)
    return Fail(f, "Invalid N7Q file - import section of %u bytes has no room for its count", bodySize);
  uint32_t count = ImageLoadU32(body);
  if (count > (bodySize - 4) / 6)
    return Fail(f, "Invalid N7Q file - import count %u does not fit in its %u-byte section", count,
                bodySize);
  if (!names) return Fail(f, "Invalid N7Q file - import section before any symbols section");
  uint32_t unresolved = 0;
  f->text[0] = 0;
  for (uint32_t i = first; i < count; ++i) {
    const uint8_t* r = body + 4 + i * 6;
    ImportResult result = ImportRecord(t, r, nameHashes, nameCount, thumb, data, true, f);
    if (result == kImportFault) return 1;
    if (result == kImportUnresolved) {
      ++unresolved;
      ImageUnresolvedAdd(f->text, NameAt(names, ImageLoadU16(r + 4)));
    }
  }
  if (unresolved) {
    Fail(f, "Error loading n7q!\n Functions required by game but not defined in loader:\n%s");
    f->textArgument = 1;
    return 1;
  }
  return 0;
}

namespace {

// The first entry of the record at offset at that the early binding left to the walk.
uint32_t EarlyNext(const ImageEarlyBinding* early, uint32_t at) {
  if (early && at < early->end)
    for (uint32_t s = 0; s < early->sectionCount; ++s)
      if (early->sections[s].at == at) return early->sections[s].next;
  return 0;
}

}  // namespace

int ImageSectionsApply(const ImageBindTarget& t, const uint8_t* sections, uint32_t size,
                       ImageBindFault* f, const ImageEarlyBinding* early) {
  uint32_t* hashes = nullptr;
  const char* names = nullptr;
  uint32_t nameCount = 0;
  int rc = 0;
  uint32_t at = 0;
  while (rc == 0 && at < size) {
    if (size - at < 8) {
      rc = Fail(f, "Invalid N7Q file - section record at offset %u: %u bytes left, head needs 8", at,
                size - at);
      break;
    }
    uint32_t kind = ImageLoadU32(sections + at);
    uint32_t recordSize = ImageLoadU32(sections + at + 4);
    if (recordSize < 8) {
      rc = Fail(f, "Invalid N7Q file - section record at offset %u: size %u is below 8", at, recordSize);
      break;
    }
    if (recordSize > size - at) {
      rc = Fail(f, "Invalid N7Q file - section record at offset %u: size %u runs past the block (%u left)",
                at, recordSize, size - at);
      break;
    }
    const uint8_t* body = sections + at + 8;
    uint32_t bodySize = recordSize - 8;
    switch (kind) {
      case kSectionSymbols: {
        if (bodySize < 2) {
          rc = Fail(f, "Invalid N7Q file - symbols section of %u bytes has no room for its count", bodySize);
          break;
        }
        uint32_t count = ImageLoadU16(body);
        if (hashes) t.release(hashes);
        hashes = count ? static_cast<uint32_t*>(t.alloc(count * 4)) : nullptr;
        if (count && !hashes) {
          // The allocator has set the out-of-memory flag; ImageOpen reports that.
          rc = Fail(f, nullptr);
          break;
        }
        names = reinterpret_cast<const char*>(body + 2);
        nameCount = count;
        if (count && HashNames(body, bodySize, count, hashes)) rc = Fail(f, "Symbol table error");
        break;
      }
      case kSectionPointerRelocations: {
        if (bodySize < 4) {
          rc = Fail(f, "Invalid N7Q file - relocation section of %u bytes has no room for its count", bodySize);
          break;
        }
        uint32_t count = ImageLoadU32(body);
        if (count > (bodySize - 4) / 4) {
          rc = Fail(f, "Invalid N7Q file - relocation count %u does not fit in its %u-byte section", count,
                    bodySize);
          break;
        }
        for (uint32_t i = EarlyNext(early, at); i < count && rc == 0; ++i) {
          uint32_t offset = ImageLoadU32(body + 4 + i * 4);
          if (ImageRelocateWord(t, offset))
            rc = Fail(f, "Invalid N7Q file - relocation place 0x%x lies outside the image", offset);
        }
        break;
      }
      case kSectionArmImports:
      case kSectionThumbImports:
      case kSectionDataImports:
        rc = ImageBindImports(t, body, bodySize, hashes, names, nameCount, kind == kSectionThumbImports,
                              kind == kSectionDataImports, f, EarlyNext(early, at));
        break;
      default:
        rc = Fail(f, "Unknown section type %u", kind);
        break;
    }
    at += recordSize;
  }
  if (hashes) t.release(hashes);
  return rc;
}


namespace {

// The place offset of entry i of an early section.
uint32_t EarlyPlace(const uint8_t* body, uint32_t kind, uint32_t i) {
  return kind == kSectionPointerRelocations ? ImageLoadU32(body + 4 + i * 4) : ImportPlace(body + 4 + i * 6);
}

// Whether a section's places never go down (so that its cursor passes each place once) and,
// for relocations, all lie in the image. An import that would not bind stops its cursor there
// instead: the load fails then, and the walk reports it.
bool EarlySectionFits(const ImageBindTarget& t, uint32_t kind, const uint8_t* body, uint32_t bodySize) {
  if (bodySize < 4) return false;
  uint32_t count = ImageLoadU32(body);
  uint32_t entry = kind == kSectionPointerRelocations ? 4 : 6;
  if (count > (bodySize - 4) / entry) return false;
  uint32_t last = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t place = EarlyPlace(body, kind, i);
    if (place < last) return false;
    last = place;
    if (kind == kSectionPointerRelocations && !ImagePlaceAddress(t, place)) return false;
  }
  return true;
}

}  // namespace

void ImageEarlyPlan(const ImageBindTarget& t, const uint8_t* sections, uint32_t size, ImageEarlyBinding* early) {
  early->end = 0;
  early->sectionCount = 0;
  bool symbolsSeen = false;
  uint32_t at = 0;
  // The walk's own checks, so that no record of the run would fail there.
  while (size - at >= 8 && early->sectionCount < kImageEarlySections) {
    uint32_t kind = ImageLoadU32(sections + at);
    uint32_t recordSize = ImageLoadU32(sections + at + 4);
    if (recordSize < 8 || recordSize > size - at) break;
    const uint8_t* body = sections + at + 8;
    uint32_t bodySize = recordSize - 8;
    if (kind == kSectionSymbols) {
      // One symbols record at most: an import section's names are the latest record's.
      if (symbolsSeen || bodySize < 2) break;
      uint32_t count = ImageLoadU16(body);
      // Each name's slot in place of its hash: one lookup a name, not one an import, in no
      // more memory than the walk's list of hashes.
      uint32_t* hashes = count ? static_cast<uint32_t*>(t.alloc(count * 4)) : nullptr;
      if (count && (!hashes || HashNames(body, bodySize, count, hashes))) {
        if (hashes) t.release(hashes);
        break;
      }
      int32_t* slots = reinterpret_cast<int32_t*>(hashes);
      for (uint32_t i = 0; i < count; ++i) slots[i] = t.buckets ? ImportBucketLookup(t.buckets, hashes[i]) : -1;
      early->slots = slots;
      early->nameCount = count;
      symbolsSeen = true;
    } else if (kind == kSectionPointerRelocations || kind == kSectionArmImports || kind == kSectionThumbImports ||
               kind == kSectionDataImports) {
      if (kind != kSectionPointerRelocations && !t.buckets) break;
      if (kind != kSectionPointerRelocations && !symbolsSeen) break;
      if (!EarlySectionFits(t, kind, body, bodySize)) break;
      early->sections[early->sectionCount++] = {at, 0};
    } else {
      break;
    }
    at += recordSize;
  }
  early->end = at;
}

void ImageEarlyApply(const ImageBindTarget& t, const uint8_t* sections, ImageEarlyBinding* early, uint32_t arrived) {
  for (uint32_t s = 0; s < early->sectionCount; ++s) {
    // Each section stays 4 bytes behind the one before it: a word that overlaps a word of an
    // earlier section is then written after it, whichever of the two starts first.
    uint32_t readTo = arrived > 4 * s ? arrived - 4 * s : 0;
    const uint8_t* record = sections + early->sections[s].at;
    uint32_t kind = ImageLoadU32(record);
    const uint8_t* body = record + 8;
    uint32_t count = ImageLoadU32(body);
    uint32_t i = early->sections[s].next;
    if (kind == kSectionPointerRelocations && !t.codePartSize) {
      // One block, one distance: every place was checked by the plan.
      uint32_t delta = Address(t.codeBase) - t.linkBase;
      for (; i < count; ++i) {
        uint32_t offset = ImageLoadU32(body + 4 + i * 4);
        if (offset >= readTo || readTo - offset < 4) break;
        uint8_t* place = t.codeBase + offset;
        ImageStoreU32(place, ImageLoadU32(place) + delta);
      }
    } else if (kind == kSectionPointerRelocations) {
      for (; i < count; ++i) {
        uint32_t offset = ImageLoadU32(body + 4 + i * 4);
        if (offset >= readTo || readTo - offset < 4) break;
        ImageRelocateWord(t, offset);
      }
    } else {
      for (; i < count; ++i) {
        const uint8_t* r = body + 4 + i * 6;
        uint32_t offset = ImportPlace(r);
        if (offset >= readTo || readTo - offset < 4) break;
        if (ImportRecord(t, r, nullptr, early->nameCount, kind == kSectionThumbImports, kind == kSectionDataImports,
                         true, nullptr, early->slots) != kImportBound)
          break;
      }
    }
    early->sections[s].next = i;
  }
}
