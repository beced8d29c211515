// The parts of ContentCopier that are the same on every platform.
#include <algorithm>

#include "fsutil/file_ops.h"

namespace vellamir::fs {

Result<uint64_t> ContentCopier::copy_chunk_by_buffer(uint64_t length) {
  constexpr uint64_t kBufferLimit = 4 * 1024 * 1024;
  size_t size = static_cast<size_t>(std::min(length, kBufferLimit));
  if (buffer_.size() < size) buffer_.resize(size);
  read_failed_ = false;
  auto got = from_.read_full(buffer_.data(), size);
  if (!got.ok()) {
    read_failed_ = true;
    return got.error();
  }
  if (*got == 0) return uint64_t{0};
  Status written = to_.write_all(buffer_.data(), *got);
  if (!written.ok()) return written.error();
  return static_cast<uint64_t>(*got);
}

Result<uint64_t> ContentCopier::copy_rest(uint64_t expected) {
  uint64_t total = 0;
  // Knowing the size saves the call that would only report the end.
  while (total < expected) {
    auto n = copy_chunk(std::min<uint64_t>(expected - total, uint64_t{1} << 30));
    if (!n.ok()) return n.error();
    if (*n == 0) return total;
    total += *n;
  }
  return total;
}

}  // namespace vellamir::fs
