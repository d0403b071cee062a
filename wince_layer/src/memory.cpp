// Reserved and committed address space over mmap: a reservation is 64 KB aligned and holds
// no access; committing pages gives them the protection asked for and fresh zeros;
// decommitting takes the pages back; a committed page's access changes by VirtualProtect. A
// guard page (PAGE_GUARD) and every page without access fault when touched: the kernel's
// exception path (exceptions.cpp) asks here what the faulting address is.

#include <sys/mman.h>

#include <vector>

#include "layer_internal.h"

namespace wce {
namespace {

constexpr uintptr_t kPage = 4096, kGranularity = 65536;

struct Region {
  uintptr_t base;
  DWORD size;
  DWORD protect;                 // asked for at the reservation
  std::vector<DWORD> page_protect;  // 0: reserved only
};
std::vector<Region> regions;

int PosixProtectBase(DWORD protect) {
  switch (protect) {
    case PAGE_NOACCESS: return PROT_NONE;
    case PAGE_READONLY: return PROT_READ;
    case PAGE_READWRITE: return PROT_READ | PROT_WRITE;
    case PAGE_EXECUTE: return PROT_EXEC;
    case PAGE_EXECUTE_READ: return PROT_READ | PROT_EXEC;
    case PAGE_EXECUTE_READWRITE: return PROT_READ | PROT_WRITE | PROT_EXEC;
    default: return -1;
  }
}

// A guard page has no access until its first touch, then its base access; PAGE_NOACCESS has
// none to guard.
int PosixProtect(DWORD protect) {
  if ((protect & PAGE_GUARD) == 0) return PosixProtectBase(protect);
  DWORD base = protect & ~DWORD{PAGE_GUARD};
  return base == PAGE_NOACCESS || PosixProtectBase(base) < 0 ? -1 : PROT_NONE;
}

Region* RegionHolding(uintptr_t address) {
  for (Region& r : regions) {
    if (address >= r.base && address - r.base < r.size) return &r;
  }
  return nullptr;
}

// Fresh no-access pages in place of [start, start + size): what they held is gone.
bool Discard(uintptr_t start, size_t size) {
  void* p = mmap(reinterpret_cast<void*>(start), size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1, 0);
  return p != MAP_FAILED;
}

DWORD Reserve(uintptr_t want, DWORD size, DWORD protect, uintptr_t* base) {
  size_t length = (size + kGranularity - 1) & ~(kGranularity - 1);
  if (length == 0 || length > 0x7FFF0000u) return ERROR_INVALID_PARAMETER;
  want &= ~(kGranularity - 1);
  if (want != 0 && (RegionHolding(want) != nullptr || RegionHolding(want + length - 1) != nullptr)) {
    return ERROR_INVALID_ADDRESS;
  }
  // Anywhere: map one granule more and keep the aligned part.
  size_t mapped = want != 0 ? length : length + kGranularity;
  void* p = mmap(reinterpret_cast<void*>(want), mapped, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return ERROR_NOT_ENOUGH_MEMORY;
  uintptr_t start = reinterpret_cast<uintptr_t>(p);
  if (want != 0 && start != want) {
    munmap(p, mapped);
    return ERROR_INVALID_ADDRESS;
  }
  if (want == 0) {
    uintptr_t aligned = (start + kGranularity - 1) & ~(kGranularity - 1);
    if (aligned > start) munmap(p, aligned - start);
    uintptr_t end = start + mapped;
    if (end > aligned + length) munmap(reinterpret_cast<void*>(aligned + length), end - aligned - length);
    start = aligned;
  }
  *base = start;
  regions.push_back(Region{*base, static_cast<DWORD>(length), protect, std::vector<DWORD>(length / kPage, 0)});
  return ERROR_SUCCESS;
}

DWORD Commit(uintptr_t start, DWORD size, DWORD protect, uintptr_t* first_page) {
  Region* r = RegionHolding(start);
  uintptr_t from = start & ~(kPage - 1);
  uintptr_t to = (start + size + kPage - 1) & ~(kPage - 1);
  if (r == nullptr || size == 0 || to < from || to - r->base > r->size) return ERROR_INVALID_ADDRESS;
  if (mprotect(reinterpret_cast<void*>(from), to - from, PosixProtect(protect)) != 0) return ERROR_NOT_ENOUGH_MEMORY;
  for (uintptr_t p = from; p < to; p += kPage) r->page_protect[(p - r->base) / kPage] = protect;
  *first_page = from;
  return ERROR_SUCCESS;
}

}  // namespace

LPVOID VirtualAlloc(LPVOID address, DWORD size, DWORD type, DWORD protect) {
  if (CallFails("VirtualAlloc", {Arg(address), size, type, protect})) return nullptr;
  if ((type & ~DWORD{MEM_COMMIT | MEM_RESERVE}) != 0 || type == 0 || size == 0 || PosixProtect(protect) < 0) {
    return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
  }
  LayerLock();
  uintptr_t at = reinterpret_cast<uintptr_t>(address), result = 0;
  DWORD error = ERROR_SUCCESS;
  // Committing where nothing is reserved reserves first, as the system does.
  bool reserve = (type & MEM_RESERVE) != 0 || address == nullptr;
  if (reserve) {
    error = Reserve(at, size, protect, &result);
    if (error == ERROR_SUCCESS) at = result;
  }
  if (error == ERROR_SUCCESS && (type & MEM_COMMIT) != 0) {
    uintptr_t first;
    error = Commit(at, size, protect, &first);
    if (error == ERROR_SUCCESS && !reserve) result = first;
    if (error != ERROR_SUCCESS && reserve) {
      munmap(reinterpret_cast<void*>(result), regions.back().size);
      regions.pop_back();
    }
  }
  LayerUnlock();
  if (error != ERROR_SUCCESS) return SetLastError(error), nullptr;
  return reinterpret_cast<LPVOID>(result);
}

BOOL VirtualFree(LPVOID address, DWORD size, DWORD type) {
  if (CallFails("VirtualFree", {Arg(address), size, type})) return FALSE;
  LayerLock();
  uintptr_t at = reinterpret_cast<uintptr_t>(address);
  Region* r = RegionHolding(at);
  DWORD error = ERROR_SUCCESS;
  if (r == nullptr) {
    error = ERROR_INVALID_ADDRESS;
  } else if (type == MEM_RELEASE) {
    // A release names the whole reservation: its base, size 0.
    if (size != 0 || at != r->base) {
      error = ERROR_INVALID_PARAMETER;
    } else {
      munmap(reinterpret_cast<void*>(r->base), r->size);
      regions.erase(regions.begin() + (r - regions.data()));
    }
  } else if (type == MEM_DECOMMIT) {
    uintptr_t from = at & ~(kPage - 1);
    uintptr_t to = size == 0 && at == r->base ? r->base + r->size : (at + size + kPage - 1) & ~(kPage - 1);
    if (size == 0 && at != r->base) to = from;
    if (to <= from || to - r->base > r->size) {
      error = ERROR_INVALID_PARAMETER;
    } else if (!Discard(from, to - from)) {
      error = ERROR_NOT_ENOUGH_MEMORY;
    } else {
      for (uintptr_t p = from; p < to; p += kPage) r->page_protect[(p - r->base) / kPage] = 0;
    }
  } else {
    error = ERROR_INVALID_PARAMETER;
  }
  LayerUnlock();
  if (error != ERROR_SUCCESS) return SetLastError(error), FALSE;
  return TRUE;
}

DWORD VirtualQuery(const void* address, MEMORY_BASIC_INFORMATION* info, DWORD length) {
  if (CallFails("VirtualQuery", {Arg(address)})) return 0;
  if (info == nullptr || length < sizeof(MEMORY_BASIC_INFORMATION)) return SetLastError(ERROR_INSUFFICIENT_BUFFER), 0;
  LayerLock();
  uintptr_t page = reinterpret_cast<uintptr_t>(address) & ~(kPage - 1);
  Region* r = RegionHolding(page);
  if (r == nullptr) {
    *info = MEMORY_BASIC_INFORMATION{reinterpret_cast<LPVOID>(page), nullptr, 0, kPage, MEM_FREE, PAGE_NOACCESS, 0};
  } else {
    size_t i = (page - r->base) / kPage, j = i;
    DWORD protect = r->page_protect[i];
    while (j < r->page_protect.size() && r->page_protect[j] == protect) ++j;
    *info = MEMORY_BASIC_INFORMATION{reinterpret_cast<LPVOID>(page), reinterpret_cast<LPVOID>(r->base),
                                     r->protect, static_cast<DWORD>((j - i) * kPage),
                                     protect != 0 ? DWORD{MEM_COMMIT} : DWORD{MEM_RESERVE}, protect, MEM_PRIVATE};
  }
  LayerUnlock();
  return sizeof(MEMORY_BASIC_INFORMATION);
}

BOOL VirtualProtect(LPVOID address, DWORD size, DWORD protect, DWORD* old_protect) {
  if (CallFails("VirtualProtect", {Arg(address), size, protect})) return FALSE;
  if (old_protect == nullptr || size == 0 || PosixProtect(protect) < 0) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  LayerLock();
  uintptr_t at = reinterpret_cast<uintptr_t>(address);
  uintptr_t from = at & ~(kPage - 1), to = (at + size + kPage - 1) & ~(kPage - 1);
  Region* r = RegionHolding(from);
  // Only committed pages of one reservation; any other page refuses the whole change.
  bool ok = r != nullptr && to > from && to - r->base <= r->size;
  for (uintptr_t p = from; ok && p < to; p += kPage) ok = r->page_protect[(p - r->base) / kPage] != 0;
  ok = ok && mprotect(reinterpret_cast<void*>(from), to - from, PosixProtect(protect)) == 0;
  if (ok) {
    *old_protect = r->page_protect[(from - r->base) / kPage];
    for (uintptr_t p = from; p < to; p += kPage) r->page_protect[(p - r->base) / kPage] = protect;
  }
  LayerUnlock();
  if (!ok) return SetLastError(ERROR_INVALID_ADDRESS), FALSE;
  return TRUE;
}

// Read without the layer's lock: the faulting thread may hold it, and stops here for good.
MemoryFault MemoryFaultAt(uintptr_t address, uintptr_t sp) {
  MemoryFault f{};
  Region* r = RegionHolding(address);
  if (r == nullptr) return f;
  f.reserve_base = r->base;
  f.reserve_end = r->base + r->size;
  DWORD& page = r->page_protect[(address - r->base) / kPage];
  f.page_protect = page;
  f.stack = sp >= r->base && sp - r->base < r->size;
  if ((page & PAGE_GUARD) != 0) {
    // A guard page alarms once: from now on it has its base access.
    f.guard = true;
    page &= ~DWORD{PAGE_GUARD};
    mprotect(reinterpret_cast<void*>(address & ~(kPage - 1)), kPage, PosixProtectBase(page));
  }
  return f;
}

namespace {

// A stack's reservation: its lowest page only reserved (the room it grows into), pages above
// it committed (the stack); a heap region is committed from its first page.
bool StackShaped(const Region& r) {
  if (r.page_protect.empty() || r.page_protect.front() != 0) return false;
  for (DWORD page : r.page_protect)
    if (page != 0) return true;
  return false;
}

}  // namespace

bool MemoryStackReserved() {
  for (const Region& r : regions)
    if (StackShaped(r)) return true;
  return false;
}

MemoryFault MemoryStackAbove(uintptr_t sp, uintptr_t within) {
  MemoryFault f{};
  if (RegionHolding(sp) != nullptr) return f;
  const Region* stack = nullptr;
  for (const Region& r : regions) {
    if (r.base <= sp || r.base - sp > within || !StackShaped(r)) continue;
    if (stack == nullptr || r.base < stack->base) stack = &r;
  }
  if (stack == nullptr) return f;
  f.reserve_base = stack->base;
  f.reserve_end = stack->base + stack->size;
  f.stack = true;
  return f;
}

void MemoryReset() {
  LayerLock();
  for (const Region& r : regions) munmap(reinterpret_cast<void*>(r.base), r.size);
  regions.clear();
  LayerUnlock();
}

}  // namespace wce
