#include "sync/temp_names.h"

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "fsutil/system_info.h"

namespace vellamir::sync {

namespace {

std::atomic<uint64_t> g_case_counter{0};

// FNV-1a: fixed across runs and builds, which a leftover's name relies on.
uint64_t name_hash(std::string_view name) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (char c : name) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  return h;
}

// prefix + name + suffix, with the name cut short and hashed when the
// whole would be longer than a name may be.
std::string fitted(std::string_view prefix, std::string_view name, std::string_view suffix) {
  if (prefix.size() + name.size() + suffix.size() <= kMaxNameBytes) {
    return std::string(prefix).append(name).append(suffix);
  }
  char hash[18];
  std::snprintf(hash, sizeof hash, "~%016llx", static_cast<unsigned long long>(name_hash(name)));
  size_t keep = kMaxNameBytes - prefix.size() - (sizeof hash - 1) - suffix.size();
  // Never in the middle of a character.
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  return std::string(prefix).append(name.substr(0, keep)).append(hash).append(suffix);
}

}  // namespace

std::string copy_temp_name(std::string_view name) { return fitted("", name, kTempSuffix); }

std::string case_temp_name(std::string_view name) {
  const uint64_t counter = g_case_counter.fetch_add(1, std::memory_order_relaxed);
  const std::string suffix = ".vellamir-case-" + std::to_string(fs::process_id()) + "-" + std::to_string(counter);
  return fitted(".", name, suffix);
}

}  // namespace vellamir::sync
