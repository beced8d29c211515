#include "fsutil/large_block.h"

#include <windows.h>

namespace vellamir::fs {

// Large pages need a privilege users rarely have; plain reserved memory,
// aligned as the header promises.
void* allocate_large_block(size_t bytes) {
  const size_t span = bytes + kLargeBlockSize;
  for (int attempt = 0; attempt < 8; ++attempt) {
    void* probe = VirtualAlloc(nullptr, span, MEM_RESERVE, PAGE_NOACCESS);
    if (probe == nullptr) return nullptr;
    auto start = reinterpret_cast<uintptr_t>(probe);
    uintptr_t aligned = (start + kLargeBlockSize - 1) & ~(uintptr_t{kLargeBlockSize} - 1);
    VirtualFree(probe, 0, MEM_RELEASE);
    // Another thread may take the range between the two calls: try again.
    void* block = VirtualAlloc(reinterpret_cast<void*>(aligned), bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (block != nullptr) return block;
  }
  return nullptr;
}

void free_large_block(void* block, size_t) {
  if (block != nullptr) VirtualFree(block, 0, MEM_RELEASE);
}

}  // namespace vellamir::fs
