// The C library's allocation family for loader_wince on ARM: the device's heap memory is
// executable, and the loader runs image code, fibre stacks' trampolines and thunks from
// plain allocations. Each entry hands the C library's block back with its pages made
// readable, writable and executable; the C library keeps it thread-safe, and mprotect only
// ever adds execute to pages the process already owns. The 32-bit x86 build keeps the
// system's allocator (the sanitizers own it).
#if defined(__arm__)

#include <errno.h>
#include <malloc.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <sys/mman.h>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {

constexpr uintptr_t kPage = 4096;

// The block, its pages executable; NULL (the block given back) when they cannot be.
void* Executable(void* block, size_t size) {
  if (!block) return nullptr;
  uintptr_t first = reinterpret_cast<uintptr_t>(block) & ~(kPage - 1);
  uintptr_t end = reinterpret_cast<uintptr_t>(block) + (size ? size : 1);
  end = (end + kPage - 1) & ~(kPage - 1);
  if (mprotect(reinterpret_cast<void*>(first), end - first, PROT_READ | PROT_WRITE | PROT_EXEC) == 0) return block;
  __libc_free(block);
  errno = ENOMEM;
  return nullptr;
}

}  // namespace

extern "C" {

void* malloc(size_t size) { return Executable(__libc_malloc(size), size); }

void* calloc(size_t count, size_t size) {
  size_t total;
  if (__builtin_mul_overflow(count, size, &total)) {
    errno = ENOMEM;
    return nullptr;
  }
  return Executable(__libc_calloc(count, size), total);
}

// A fresh executable block, so that a failure leaves the old block as it was.
void* realloc(void* block, size_t size) {
  if (!block) return malloc(size);
  if (size == 0) {
    __libc_free(block);
    return nullptr;
  }
  void* moved = malloc(size);
  if (!moved) return nullptr;
  size_t old = malloc_usable_size(block);
  memcpy(moved, block, old < size ? old : size);
  __libc_free(block);
  return moved;
}

void free(void* block) { __libc_free(block); }

void* memalign(size_t alignment, size_t size) { return Executable(__libc_memalign(alignment, size), size); }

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

}  // extern "C"

#endif  // defined(__arm__)
