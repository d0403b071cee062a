// The C library's allocation family for loader_wince on ARM: the device's heap memory is
// executable, and the loader runs image code, fibre stacks' trampolines and thunks from
// plain allocations. Each entry hands the C library's block back with its pages readable,
// writable and executable. The 32-bit x86 build keeps the system's allocator (the
// sanitizers own it).
//
// As on a device, the heap is made executable as a whole rather than block by block: the C
// library keeps one arena that never gives memory back to the system, so a page once made
// executable stays so, and a bitmap of those pages lets every later block on them go without
// a system call. When the arena grows, one mprotect covers all of it up to the current break.
// Blocks the C library maps on their own (large ones) come and go with their mapping, so they
// are made executable when they are handed out and never enter the bitmap. Such a block never
// goes to the C library's realloc, whose mremap fails on a mapping that code has run in (under
// the emulator it also leaves the old pages unreadable): it stays in its mapping while it
// fits, which is executable already, and otherwise moves to a fresh block by copying.
#if defined(__arm__)

#include <errno.h>
#include <malloc.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {

constexpr unsigned kPageShift = 12;
constexpr uintptr_t kPage = uintptr_t{1} << kPageShift;
// The C library's chunk header: the size word before the block, whose bit 1 says the block
// is a mapping of its own.
constexpr size_t kChunkMapped = 0x2;

// One bit per page of the 32-bit address space (128 KB of zero pages until used).
uint32_t executable_pages[(uint64_t{1} << (32 - kPageShift)) / 32];

// The program break when the family first ran: [arena_base, break) is the arena's memory.
uintptr_t arena_base;
bool settled;

// One arena, never trimmed: the pages of the bitmap stay mapped and executable. The first
// allocation of the process comes here (its page is not in the bitmap yet), on the main
// thread before any other exists.
void Settle() {
  if (__atomic_load_n(&settled, __ATOMIC_ACQUIRE)) return;
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_TRIM_THRESHOLD, -1);
  arena_base = reinterpret_cast<uintptr_t>(sbrk(0));
  __atomic_store_n(&settled, true, __ATOMIC_RELEASE);
}

// Whether every page in [first_page, end_page) is in the bitmap, a word of it at a time.
bool PagesExecutable(uintptr_t first_page, uintptr_t end_page) {
  while (first_page < end_page) {
    uintptr_t index = first_page >> 5;
    unsigned low = first_page & 31;
    unsigned high = end_page - (index << 5) < 32 ? unsigned(end_page - (index << 5)) : 32;
    uint32_t want = (high == 32 ? ~uint32_t{0} : (uint32_t{1} << high) - 1) & ~((uint32_t{1} << low) - 1);
    if ((__atomic_load_n(&executable_pages[index], __ATOMIC_RELAXED) & want) != want) return false;
    first_page = (index + 1) << 5;
  }
  return true;
}

void MarkExecutable(uintptr_t first_page, uintptr_t end_page) {
  for (uintptr_t page = first_page; page < end_page; ++page)
    __atomic_fetch_or(&executable_pages[page >> 5], uint32_t{1} << (page & 31), __ATOMIC_RELAXED);
}

bool MappedOnItsOwn(void* block) { return (static_cast<size_t*>(block)[-1] & kChunkMapped) != 0; }

inline uintptr_t FirstPage(void* block) { return reinterpret_cast<uintptr_t>(block) >> kPageShift; }
inline uintptr_t EndPage(void* block, size_t size) {
  return (reinterpret_cast<uintptr_t>(block) + (size ? size : 1) + kPage - 1) >> kPageShift;
}

// The common case, with no system call: an arena block on pages already executable.
inline bool KnownExecutable(void* block, size_t size) {
  if (MappedOnItsOwn(block)) return false;
  uintptr_t first = FirstPage(block);
  uintptr_t last = EndPage(block, size) - 1;
  if ((first >> 5) != (last >> 5)) return PagesExecutable(first, last + 1);
  uint32_t want = (~uint32_t{0} >> (31 - (last & 31))) & (~uint32_t{0} << (first & 31));
  return (__atomic_load_n(&executable_pages[first >> 5], __ATOMIC_RELAXED) & want) == want;
}

// Makes the block's pages executable; false when the system refuses.
__attribute__((noinline)) bool MakeExecutable(void* block, size_t size) {
  Settle();
  uintptr_t first = FirstPage(block) << kPageShift;
  uintptr_t end = EndPage(block, size) << kPageShift;
  bool lasting = !MappedOnItsOwn(block);
  if (lasting) {
    // All of the arena up to the break is mapped: take it in the same call.
    uintptr_t top = reinterpret_cast<uintptr_t>(sbrk(0));
    if (first >= arena_base && end <= top) end = (top + kPage - 1) & ~(kPage - 1);
  }
  if (mprotect(reinterpret_cast<void*>(first), end - first, PROT_READ | PROT_WRITE | PROT_EXEC) != 0) return false;
  if (lasting) MarkExecutable(first >> kPageShift, end >> kPageShift);
  return true;
}

// The block, executable; NULL (the block given back) when it cannot be.
inline void* Executable(void* block, size_t size) {
  if (!block || KnownExecutable(block, size) || MakeExecutable(block, size)) return block;
  __libc_free(block);
  errno = ENOMEM;
  return nullptr;
}

// A block mapped on its own, resized: kept while the size fits its mapping and uses at least
// a quarter of it, else moved. A growing block moves with half as much room again, so that a
// buffer grown step by step moves a few times rather than once a page; the room costs address
// space only until it is written. NULL (the block left alone) when no fresh block can be had.
void* ReallocMapped(void* block, size_t size) {
  size_t room = malloc_usable_size(block);
  if (size <= room && size >= room / 4) return block;
  size_t want = size;
  if (size > room && size + size / 2 > size) want = size + size / 2;
  void* fresh = Executable(__libc_malloc(want), want);
  if (!fresh && want != size) fresh = Executable(__libc_malloc(size), size);
  if (!fresh) {
    errno = ENOMEM;
    return nullptr;
  }
  memcpy(fresh, block, size < room ? size : room);
  __libc_free(block);
  return fresh;
}

}  // namespace

extern "C" {

void* malloc(size_t size) {
  return Executable(__libc_malloc(size), size);
}

void* calloc(size_t count, size_t size) {
  size_t total;
  if (__builtin_mul_overflow(count, size, &total)) {
    errno = ENOMEM;
    return nullptr;
  }
  return Executable(__libc_calloc(count, size), total);
}

// The C library's own realloc for an arena block, so that it grows in place where it can; a
// failure leaves the old block as it was. Should the moved block's pages refuse execution, the contents go
// to a fresh block rather than be lost.
void* realloc(void* block, size_t size) {
  if (!block) return malloc(size);
  if (size == 0) {
    __libc_free(block);
    return nullptr;
  }
  if (MappedOnItsOwn(block)) return ReallocMapped(block, size);
  void* moved = __libc_realloc(block, size);
  if (!moved || KnownExecutable(moved, size) || MakeExecutable(moved, size)) return moved;
  void* fresh = malloc(size);
  if (!fresh) return moved;
  memcpy(fresh, moved, size);
  __libc_free(moved);
  return fresh;
}

// free is the C library's own: every block here is one of its blocks.

void* memalign(size_t alignment, size_t size) {
  return Executable(__libc_memalign(alignment, size), size);
}

void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

int posix_memalign(void** out, size_t alignment, size_t size) {
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* block = memalign(alignment, size);
  if (!block) return ENOMEM;
  *out = block;
  return 0;
}

void* valloc(size_t size) { return memalign(kPage, size); }

void* pvalloc(size_t size) { return memalign(kPage, (size + kPage - 1) & ~(kPage - 1)); }

// Trimming would hand arena pages back that the bitmap holds executable.
int malloc_trim(size_t) { return 0; }

}  // extern "C"

#endif  // defined(__arm__)
