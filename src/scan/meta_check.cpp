#include "scan/meta_check.h"

#include <algorithm>

#include "base/text.h"
#include "fsutil/file_ops.h"

namespace vellamir::scan {

namespace {

constexpr std::string_view kMetaSuffix = ".meta";
constexpr std::string_view kAssetsKey = "assets";

// `suffix` starts with a character without case, tested first as the
// cheap way out.
bool ends_with_ignore_case(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text[text.size() - suffix.size()] == suffix[0] &&
         text::equals_ascii_ignore_case(text.substr(text.size() - suffix.size()), suffix);
}

bool is_meta_file(const ListedEntry& r) { return r.type == EntryType::kFile && key_ends_with_meta(r.name_key()); }

// Whether `meta` is `asset` followed by ".meta", as keys.
bool is_meta_of(KeyRef meta, KeyRef asset) {
  return meta.size == asset.size + kMetaSuffix.size() && key_common_prefix(meta, asset) == asset.size &&
         key_ends_with_meta(meta);
}

// The first record at or after `begin` whose name key is not below `key`.
const ListedEntry* lower_bound(const ListedEntry* begin, const ListedEntry* end, KeyRef key) {
  return std::lower_bound(begin, end, key,
                          [](const ListedEntry& r, KeyRef k) { return key_compare(r.name_key(), k) < 0; });
}

bool found_before(const auto& a, const auto& b) {
  int c = key_compare(a.key, b.key);
  return c != 0 ? c < 0 : a.path < b.path;
}

}  // namespace

bool key_ends_with_meta(KeyRef name) {
  if (name.size < kMetaSuffix.size()) return false;
  for (uint32_t i = 0; i < kMetaSuffix.size(); ++i)
    if (name.at(name.size - static_cast<uint32_t>(kMetaSuffix.size()) + i) != kMetaSuffix[i]) return false;
  return true;
}

bool unity_skips_name(std::string_view name, bool is_file) {
  if (name.empty() || name.front() == '.' || name.back() == '~') return true;
  if (name.size() == 3 && text::equals_ascii_ignore_case(name, "cvs")) return true;
  return is_file && ends_with_ignore_case(name, ".tmp");
}

MetaCheck::MetaCheck(size_t slots) : slots_(slots == 0 ? 1 : slots) {}

bool MetaCheck::covers(const ListedEntry& folder) {
  const KeyRef key = folder.key();
  if (key.size < kAssetsKey.size()) return false;
  if (key.size > kAssetsKey.size() && key.data[kAssetsKey.size()] != '/') return false;
  for (uint32_t i = 0; i < kAssetsKey.size(); ++i)
    if (key.at(i) != kAssetsKey[i]) return false;
  // Unity ignores everything inside a folder it skips.
  std::string_view below = folder.rel_path().substr(std::min<size_t>(folder.rel_path().size(), kAssetsKey.size() + 1));
  while (!below.empty()) {
    const size_t slash = below.find('/');
    if (unity_skips_name(below.substr(0, slash), false)) return false;
    below = slash == std::string_view::npos ? std::string_view() : below.substr(slash + 1);
  }
  return true;
}

// Keeps at most twice the paths reported, cut back to the first ones in
// key order whenever that fills up, so a tree of nothing but bad names
// costs no more memory than a good one.
void MetaCheck::keep(std::vector<Found>& list, const ListedEntry& record) {
  list.push_back({record.key(), record.rel_path()});
  if (list.size() < 2 * kMetaCheckPaths) return;
  auto cut = list.begin() + static_cast<std::ptrdiff_t>(kMetaCheckPaths);
  std::nth_element(list.begin(), cut, list.end(), [](const Found& a, const Found& b) { return found_before(a, b); });
  list.erase(cut, list.end());
}

void MetaCheck::check_folder(const ListedEntry* records, uint32_t count, size_t slot) {
  Slot& s = slots_[slot];
  s.checked = true;
  s.matched.assign(count, 0);
  const ListedEntry* end = records + count;
  // Assets: each looks for its ".meta" among the names after it.
  for (uint32_t i = 0; i < count; ++i) {
    const ListedEntry& r = records[i];
    if (r.type == EntryType::kLink || is_meta_file(r) || unity_skips_name(r.name(), r.type == EntryType::kFile))
      continue;
    // Mostly the very next name; else wherever it sorts.
    const KeyRef name = r.name_key();
    const ListedEntry* meta = i + 1 < count && is_meta_of(records[i + 1].name_key(), name) ? &records[i + 1] : nullptr;
    if (meta == nullptr) {
      s.probe.clear();
      name.append_to(s.probe);
      s.probe += kMetaSuffix;
      const KeyRef probe = KeyRef::lowered(s.probe);
      meta = lower_bound(records + i + 1, end, probe);
      if (meta != end && !key_equal(meta->name_key(), probe)) meta = end;
    }
    if (meta != end && meta->type == EntryType::kFile) {
      s.matched[static_cast<size_t>(meta - records)] = 1;
    } else {
      ++s.missing;
      keep(s.missing_paths, r);
    }
  }
  // ".meta" files no asset claimed: their asset may still be there as a
  // link or under a name Unity skips.
  for (uint32_t i = 0; i < count; ++i) {
    const ListedEntry& r = records[i];
    if (s.matched[i] || !is_meta_file(r) || unity_skips_name(r.name(), true)) continue;
    const KeyRef name = r.name_key();
    const KeyRef asset{name.data, name.size - static_cast<uint32_t>(kMetaSuffix.size()), name.fold};
    const ListedEntry* found = lower_bound(records, records + i, asset);
    if (found != records + i && key_equal(found->name_key(), asset)) continue;
    ++s.orphans;
    keep(s.orphan_paths, r);
  }
}

std::vector<std::string> MetaCheck::first_paths(std::vector<Found> found) {
  const size_t n = std::min(found.size(), kMetaCheckPaths);
  std::partial_sort(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(n), found.end(),
                    [](const Found& a, const Found& b) { return found_before(a, b); });
  std::vector<std::string> out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) out.emplace_back(found[i].path);
  return out;
}

std::optional<MetaCheckResult> MetaCheck::finish() {
  bool checked = false;
  MetaCheckResult result;
  std::vector<Found> missing, orphans;
  for (Slot& s : slots_) {
    checked = checked || s.checked;
    result.assets_without_meta += s.missing;
    result.meta_without_asset += s.orphans;
    missing.insert(missing.end(), s.missing_paths.begin(), s.missing_paths.end());
    orphans.insert(orphans.end(), s.orphan_paths.begin(), s.orphan_paths.end());
  }
  if (!checked) return std::nullopt;
  result.assets_without_meta_paths = first_paths(std::move(missing));
  result.meta_without_asset_paths = first_paths(std::move(orphans));
  return result;
}

std::optional<std::string> meta_guid(std::string_view text) {
  constexpr std::string_view kGuidKey = "guid:";
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Only the top-level key: nested mappings hold guids of other assets.
    if (!line.starts_with(kGuidKey)) continue;
    line.remove_prefix(kGuidKey.size());
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
    if (line.empty()) return std::nullopt;
    return std::string(line);
  }
  return std::nullopt;
}

std::optional<std::string> read_meta_guid(const std::string& path) {
  auto file = fs::File::open_read(path);
  if (!file.ok()) return std::nullopt;
  std::string text(kMetaGuidBytes, '\0');
  auto got = file->read_full(text.data(), text.size());
  if (!got.ok()) return std::nullopt;
  text.resize(*got);
  // A line cut off at the end of what was read is not trusted.
  if (*got == kMetaGuidBytes) text.resize(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n'));
  return meta_guid(text);
}

nlohmann::ordered_json meta_check_to_json(const std::optional<MetaCheckResult>& result) {
  if (!result) return nullptr;
  nlohmann::ordered_json j;
  j["assetsWithoutMeta"] = result->assets_without_meta;
  j["metaWithoutAsset"] = result->meta_without_asset;
  j["assetsWithoutMetaPaths"] = result->assets_without_meta_paths;
  j["metaWithoutAssetPaths"] = result->meta_without_asset_paths;
  return j;
}

}  // namespace vellamir::scan
