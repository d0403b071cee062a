// Reserves the free address space of the process in 256 MB pieces for its lifetime, so that
// no block near 2 GB can be had while small allocations still can.
#pragma once

#include <sys/mman.h>

#include <vector>

struct AddressSpaceSqueeze {
  static constexpr size_t kPiece = 256u << 20;
  std::vector<void*> pieces;
  AddressSpaceSqueeze() {
    for (;;) {
      void* p = mmap(nullptr, kPiece, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
      if (p == MAP_FAILED) break;
      pieces.push_back(p);
    }
  }
  ~AddressSpaceSqueeze() {
    for (void* p : pieces) munmap(p, kPiece);
  }
};
