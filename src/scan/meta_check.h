// The asset/.meta check: below the project's Assets folder, Unity keeps an
// asset's identity in a ".meta" file beside it. An asset without one gets a
// new identity when the project is opened, and every reference to it
// breaks; a ".meta" file without its asset is left over. The check reads
// only the source listing the walk has just made, folder by folder, and
// never changes the plan.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "scan/tree_listing.h"

namespace vellamir::scan {

// Each list of paths holds at most this many, the first in key order.
inline constexpr size_t kMetaCheckPaths = 100;

struct MetaCheckResult {
  uint64_t assets_without_meta = 0;
  uint64_t meta_without_asset = 0;
  std::vector<std::string> assets_without_meta_paths;
  std::vector<std::string> meta_without_asset_paths;
};

// Names Unity itself skips, which need no ".meta" file: hidden names
// (a leading "."), names ending in "~", "cvs", and files ending in ".tmp"
// (letters in any case).
bool unity_skips_name(std::string_view name, bool is_file);

class MetaCheck {
 public:
  // `slots`: the number of threads that may check folders at once.
  explicit MetaCheck(size_t slots);

  // Whether a folder's contents are checked: the Assets folder at the
  // root (not the folder itself, which has no ".meta") and every folder
  // below it but those inside a folder Unity skips.
  static bool covers(const ListedEntry& folder);

  // The complete listing of one covered folder, sorted by name key (as the
  // walk hands it over). Any thread, each with its own slot. The records
  // must outlive finish().
  void check_folder(const ListedEntry* records, uint32_t count, size_t slot);

  // After every folder was checked: the counts and the first paths, the
  // same whatever the threads did. Nothing when no folder was checked.
  std::optional<MetaCheckResult> finish();

 private:
  struct Found {
    KeyRef key;
    std::string_view path;
  };
  struct alignas(64) Slot {
    bool checked = false;
    uint64_t missing = 0;
    uint64_t orphans = 0;
    std::vector<Found> missing_paths;
    std::vector<Found> orphan_paths;
    std::vector<uint8_t> matched;  // scratch: which records are a found ".meta"
    std::string probe;             // scratch: the key looked for
  };
  static void keep(std::vector<Found>& list, const ListedEntry& record);
  static std::vector<std::string> first_paths(std::vector<Found> found);

  std::vector<Slot> slots_;
};

// Whether a key (or a name's key) ends in ".meta".
bool key_ends_with_meta(KeyRef key);

// The `guid:` line of a ".meta" file's text: the identity Unity keeps for
// the asset across moves and renames. Nothing when there is none (or it is
// empty).
std::optional<std::string> meta_guid(std::string_view text);

// The guid of the ".meta" file at `path`, read from its first
// kMetaGuidBytes (Unity writes it on the second line). Nothing when the
// file cannot be read or holds none.
inline constexpr size_t kMetaGuidBytes = 4096;
std::optional<std::string> read_meta_guid(const std::string& path);

// {"assetsWithoutMeta", "metaWithoutAsset", "assetsWithoutMetaPaths",
// "metaWithoutAssetPaths"}, or null when nothing was checked.
nlohmann::ordered_json meta_check_to_json(const std::optional<MetaCheckResult>& result);

}  // namespace vellamir::scan
