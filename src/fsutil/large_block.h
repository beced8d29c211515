// Memory for the large tables of one operation (a tree listing holds a few
// hundred bytes per entry). Backed by huge pages where the system allows:
// filling memory page by page costs a fault per 4 KiB, which on some
// virtual machines is as slow as a system call.
#pragma once

#include <cstddef>

namespace vellamir::fs {

inline constexpr size_t kLargeBlockSize = 2u << 20;

// A block of `bytes` (a multiple of kLargeBlockSize), aligned to
// kLargeBlockSize; null when the system refuses.
void* allocate_large_block(size_t bytes);
void free_large_block(void* block, size_t bytes);

}  // namespace vellamir::fs
