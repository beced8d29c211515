/*
 * Hands out anonymous private mappings trimmed to a 2 MiB boundary, so that the kernel can back
 * them with huge pages; releasing a block takes the byte count it was requested with.
 */
#include "fsutil/large_block.h"

#include <sys/mman.h>

#include <cstdint>

namespace vellamir::fs {

void* allocate_large_block(size_t bytes) {
  // Over-allocate so that a huge-page-aligned block fits, then trim.
  const size_t span = bytes + kLargeBlockSize;
  void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  auto start = reinterpret_cast<uintptr_t>(raw);
  // Rounds up to a multiple of 2 MiB: a start of 0x10100000 becomes 0x10200000, which leaves 1 MiB
  // before the block and 1 MiB after it to unmap.
  uintptr_t aligned = (start + kLargeBlockSize - 1) & ~(uintptr_t{kLargeBlockSize} - 1);
  if (aligned > start) ::munmap(raw, aligned - start);
  size_t tail = start + span - (aligned + bytes);
  if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + bytes), tail);
  ::madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);  // a hint; refusal is fine
  return reinterpret_cast<void*>(aligned);
}

void free_large_block(void* block, size_t bytes) {
  if (block != nullptr) ::munmap(block, bytes);
}

}  // namespace vellamir::fs
