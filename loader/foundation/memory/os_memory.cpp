// OS allocation wrappers, the out-of-memory flag and guarded blocks.
#include "clib/strings.h"
#include "host/host_memory.h"
#include "host/host_device.h"
#include "host/host_traits.h"
#include "memory/memory.h"

namespace {

MemoryState memory_state;

constexpr uint32_t kPage = kGuardPageSize;

// Application threads make and free their stacks' guarded blocks at once, outside the
// application lock. The list's changes take this spin lock (a few stores; no allocation, no
// system call inside). GuardedFind reads without it: the crash report may run while it is held.
int guarded_list_lock;

// The acquire here pairs with the release in GuardedListUnlock, so the next holder sees the
// finished changes. It is not recursive: a holder that locks again spins forever.
void GuardedListLock() {
  while (__atomic_exchange_n(&guarded_list_lock, 1, __ATOMIC_ACQUIRE)) {
  }
}
void GuardedListUnlock() { __atomic_store_n(&guarded_list_lock, 0, __ATOMIC_RELEASE); }

// Fills the record (its name copied right behind it) and appends it to the list.
void ListAdd(GuardedBlock* record, uint8_t* base, uint32_t total, const char* name) {
  record->base = base;
  record->total = total;
  // The caller must have allocated the record with room for the name and its terminator behind it.
  record->name = reinterpret_cast<char*>(record + 1);
  uint32_t length = name ? StrLen(name) : 0;
  if (length) MemCopy(record->name, name, length);
  record->name[length] = 0;
  record->next = nullptr;
  GuardedListLock();
  GuardedBlock** link = &memory_state.guarded;
  while (*link) link = &(*link)->next;
  // Published last and with release order, so that GuardedFind, which takes no lock, meets only a
  // completely filled record.
  __atomic_store_n(link, record, __ATOMIC_RELEASE);
  GuardedListUnlock();
}

// Unlinks the record whose base is at (or, within, whose extent holds at), if any.
GuardedBlock* ListTake(const uint8_t* at, bool within) {
  GuardedBlock* found = nullptr;
  GuardedListLock();
  for (GuardedBlock** link = &memory_state.guarded; *link; link = &(*link)->next) {
    const uint8_t* base = (*link)->base;
    // The upper end is exclusive. An address one page above a record's base matches only when
    // within is set.
    if (within ? at < base || at >= base + (*link)->total : at != base) continue;
    found = *link;
    // The record is only unlinked; the caller needs its base and total and then frees it.
    __atomic_store_n(link, found->next, __ATOMIC_RELEASE);
    break;
  }
  GuardedListUnlock();
  return found;
}

}  // namespace

MemoryState* MemoryStateGet() { return &memory_state; }

uint8_t MemoryOutOfMemoryFlag() { return memory_state.outOfMemory; }
void MemoryOutOfMemoryFlagClear() { memory_state.outOfMemory = 0; }
void MemoryOutOfMemoryFlagSet() { memory_state.outOfMemory = 1; }
int32_t MemoryCreatedHeapsTotal() { return memory_state.createdTotal; }

// Returns 0 when the host gives no positive figure. The product is made in 64 bits, as 4194304 KB
// is already 4294967296 bytes.
uint64_t MemoryDeviceBytes() {
  int totalKb = HostDeviceGetInt(kDevPropTotalMemoryKb);
  return totalKb > 0 ? (uint64_t)totalKb * 1024 : 0;
}

void* n7qMallocOS(uint32_t size, int show) {
  void* block = HostMemoryAlloc(size);
  if (block) return block;
  if (show) MemoryReport("Out of memory in n7qMallocOS allocating %d bytes", (int)size);
  // Set even when show is 0, and it stays set until MemoryOutOfMemoryFlagClear.
  MemoryOutOfMemoryFlagSet();
  return nullptr;
}

void* n7qReallocOS(void* block, uint32_t size, int show) {
  void* moved = HostMemoryRealloc(block, size);
  if (moved) return moved;
  if (show) MemoryReport("Out of memory in n7qReallocOS allocating %d bytes", (int)size);
  MemoryOutOfMemoryFlagSet();
  return nullptr;
}

// Without page protection every block is plain OS memory, which such a host makes readable,
// writable and executable: no guard pages, names or records.
static bool Guarded() { return HostTraitsGet()->guardedMemory != 0; }

void* n7qMallocOSGuarded(uint32_t size, const char* name, int show) {
  if (!Guarded()) return n7qMallocOS(size, show);
  uint64_t pages = ((uint64_t)size + kPage - 1) / kPage;
  // Whole pages plus one guard on each side: a single byte takes 3 pages, and a size of 0 takes
  // just the 2 guards.
  uint64_t total = (pages + 2) * kPage;
  void* base = nullptr;
  GuardedBlock* record = nullptr;
  if (total <= 0xFFFFFFFFu &&
      (base = HostMemoryAlignedAlloc(kPage, (uint32_t)total)) != nullptr) {
    uint32_t name_len = name ? StrLen(name) : 0;
    record = static_cast<GuardedBlock*>(n7qMallocOS(sizeof(GuardedBlock) + name_len + 1, 1));
    if (!record) {
      HostMemoryAlignedFree(base);
      base = nullptr;
    }
  } else {
    base = nullptr;
  }
  if (!base) {
    if (show) MemoryReport("Out of memory in n7qMallocOSGuarded allocating %d bytes", (int)size);
    MemoryOutOfMemoryFlagSet();
    return nullptr;
  }
  uint8_t* b = static_cast<uint8_t*>(base);
  // Protection 0 makes the first and last page inaccessible, so running off either end of the
  // pages faults.
  HostMemoryProtect(b, kPage, 0);
  HostMemoryProtect(reinterpret_cast<uint8_t*>((uintptr_t)b + (uint32_t)total - kPage), kPage, 0);
  ListAdd(record, b, (uint32_t)total, name);
  // The caller's pointer is one page above the base; GuardedFree subtracts that page again to find
  // the record.
  return b + kPage;
}

void GuardedFree(void* block) {
  if (!block) return;
  if (!Guarded()) {
    HostMemoryFree(block);
    return;
  }
  uint8_t* base = static_cast<uint8_t*>(block) - kPage;
  GuardedBlock* found = ListTake(base, false);
  if (!found) return;
  // The guards must be accessible again before the pages go back to the allocator, or their next
  // user would fault.
  HostMemoryProtect(base, found->total, kHostMemoryRead | kHostMemoryWrite);
  HostMemoryFree(found);
  HostMemoryAlignedFree(base);
}

// Reserves room, block and one upper page together but commits only the block. A size of one and a
// half pages with one page of room gives 1 + 2 + 1 = 4 pages, and the result points at the second.
void* n7qMallocOSReserved(uint32_t size, uint32_t room, const char* name, int show) {
  const HostReserveOps* ops = HostTraitsGet()->reserve;
  uint64_t stack = ((uint64_t)size + kPage - 1) / kPage * kPage;
  uint64_t below = ((uint64_t)room + kPage - 1) / kPage * kPage;
  uint64_t total = below + stack + kPage;
  uint8_t* base = nullptr;
  GuardedBlock* record = nullptr;
  if (ops && total <= 0xFFFFFFFFu && (base = static_cast<uint8_t*>(ops->reserve((uint32_t)total))) != nullptr) {
    record = static_cast<GuardedBlock*>(n7qMallocOS(sizeof(GuardedBlock) + (name ? StrLen(name) : 0) + 1, 1));
    if (!record || (stack && ops->commit(base + below, (uint32_t)stack) != 0)) {
      HostMemoryFree(record);
      ops->release(base, (uint32_t)total);
      base = nullptr;
    }
  }
  if (!base) {
    if (show) MemoryReport("Out of memory in n7qMallocOSReserved allocating %d bytes", (int)size);
    MemoryOutOfMemoryFlagSet();
    return nullptr;
  }
  ListAdd(record, base, (uint32_t)total, name);
  return base + below;
}

void ReservedFree(void* block) {
  const HostReserveOps* ops = HostTraitsGet()->reserve;
  if (!block || !ops) return;
  // The distance from base to block depends on the room asked for, which is not recorded, so the
  // record is found by extent instead of by exact base.
  GuardedBlock* found = ListTake(static_cast<uint8_t*>(block), true);
  if (!found) return;
  ops->release(found->base, found->total);
  HostMemoryFree(found);
}

GuardedBlock* GuardedFind(uintptr_t address) {
  for (GuardedBlock* record = memory_state.guarded; record; record = record->next) {
    uint64_t low = (uint64_t)(uintptr_t)record->base;
    // The search reaches nearly a page below the base and a page past the end, so an access just
    // outside the block still finds its record. The lower test adds to the address rather than
    // subtracting from low, which could wrap.
    uint64_t high = low + record->total + kPage;
    if ((uint64_t)address + kPage > low && (uint64_t)address < high) return record;
  }
  return nullptr;
}

void* MemoryCodeAlloc(uint32_t length) {
  void* block = n7qMallocOSGuarded(length, "Code", 0);
  // An empty block has no pages to make executable, and MemoryProtect would report length 0 as a
  // failure.
  if (!block || length == 0) return block;
  // Covers the whole pages of the block and stops short of the upper guard page.
  uint32_t span = (uint32_t)(((uint64_t)length + kPage - 1) / kPage * kPage);
  if (MemoryProtect(block, span, kHostMemoryRead | kHostMemoryWrite | kHostMemoryExecute) != 0) {
    GuardedFree(block);
    return nullptr;
  }
  return block;
}

void MemoryCodeFree(void* block) { GuardedFree(block); }

int MemoryProtect(void* address, uint32_t length, uint32_t protection) {
  if (!address || length == 0) return 1;
  // Such a host's memory is all readable, writable and executable: nothing to change.
  if (!Guarded()) return 0;
  return HostMemoryProtect(address, length, protection);
}
