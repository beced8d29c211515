/*
 * Groups names with a union-find over their indexes. Three maps remember the first name seen with
 * each key, case folding or upper-case form, and later names are joined to it, so groups also
 * merge through chains.
 */
#include "scan/name_folding.h"

#include <string>
#include <unordered_map>

#include "base/text.h"

namespace vellamir::scan {

namespace {

uint32_t find_root(std::vector<uint32_t>& parent, uint32_t i) {
  while (parent[i] != i) {
    // Skips to the grandparent, which shortens the path for later lookups.
    parent[i] = parent[parent[i]];
    i = parent[i];
  }
  return i;
}

// The smaller index becomes the root, so a group's root is its first name.
void join(std::vector<uint32_t>& parent, uint32_t a, uint32_t b) {
  a = find_root(parent, a);
  b = find_root(parent, b);
  if (a < b) parent[b] = a;
  if (b < a) parent[a] = b;
}

}  // namespace

std::vector<uint32_t> name_fold_groups(const std::vector<std::string_view>& names,
                                       const std::vector<std::string_view>& keys) {
  const auto count = static_cast<uint32_t>(names.size());
  std::vector<uint32_t> parent(count);
  for (uint32_t i = 0; i < count; ++i) parent[i] = i;
  std::unordered_map<std::string_view, uint32_t> by_key;
  std::unordered_map<std::string, uint32_t> by_fold;
  std::unordered_map<std::string, uint32_t> by_upper;
  by_key.reserve(count);
  by_fold.reserve(count);
  by_upper.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    // try_emplace returns an existing entry unchanged; a new one holds i itself, and that join
    // does nothing.
    join(parent, i, by_key.try_emplace(keys[i], i).first->second);
    join(parent, i, by_fold.try_emplace(text::case_fold(names[i]), i).first->second);
    join(parent, i, by_upper.try_emplace(text::simple_upper_case(names[i]), i).first->second);
  }
  // Earlier joins can leave links to former roots.
  for (uint32_t i = 0; i < count; ++i) parent[i] = find_root(parent, i);
  return parent;
}

}  // namespace vellamir::scan
