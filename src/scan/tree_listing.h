// What a tree scan found in one tree: every file, folder and link within
// the scope, keyed by the lower-cased relative path, plus the warnings and
// the keys the comparison must treat with care.
//
// The maps and sets of a listing (entries, links, incomplete folders, case
// collisions, outside-scope roots) are flags on one node per key. Files are
// only reached in key order; folders, links and keys in the other sets are
// also found by key through one hash table, so an ancestor test costs one
// lookup however many sets it asks about, and the table stays small.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "scan/listing_key.h"

namespace vellamir::scan {

enum class EntryType : uint8_t { kFile, kFolder, kLink, kKeyOnly };

// Which of the listing's sets hold a key.
enum KeyFlag : uint8_t {
  kFoldedKey = 1,          // the key is the path with A-Z lowered (not a set)
  kInEntries = 2,          // files and folders
  kInLinks = 4,            // links, never followed
  kCaseCollision = 8,      // several entries had this key; none is kept
  kIncomplete = 16,        // a folder whose listing is known to be incomplete
  kOutsideScopeRoot = 32,  // a root-level folder outside the scope
  kListedParent = 64,      // some key in entries, links or incomplete folders lies directly below
};

struct ListedEntry {
  static constexpr uint32_t kNoBatch = 0xFFFFFFFFu;
  static constexpr uint64_t kFolderTime = 116444736000000000ULL;  // 1970-01-01, never compared

  const char* text = nullptr;  // the relative path, then the key unless folded
  uint32_t path_size = 0;
  uint32_t key_size = 0;
  uint64_t size = 0;                // files only
  uint64_t modified = 0;            // 100 ns ticks since 1601
  uint32_t hash = 0;                // key_hash(key())
  uint32_t child_batch = kNoBatch;  // a walked folder: the batch of its contents
  mutable uint32_t mark = 0;        // scratch for the comparison
  uint16_t key_name_size = 0;       // the key's last component
  EntryType type = EntryType::kFile;
  uint8_t flags = 0;

  std::string_view rel_path() const { return {text, path_size}; }
  KeyRef key() const {
    return (flags & kFoldedKey) ? KeyRef{text, path_size, true} : KeyRef{text + path_size, key_size, false};
  }
  KeyRef name_key() const {
    KeyRef k = key();
    return {k.data + k.size - key_name_size, key_name_size, k.fold};
  }
  std::string_view name() const;  // the last component of rel_path
  bool is_dir() const { return type == EntryType::kFolder; }
  bool has(KeyFlag f) const { return (flags & f) != 0; }
};

// Bump allocation for the texts and records of one listing; nothing is
// freed before the listing itself. Chunks grow from small (a scan of a few
// entries with many threads stays small) to huge-page blocks.
class ListingArena {
 public:
  ListingArena() = default;
  ListingArena(ListingArena&& other) noexcept;
  ListingArena& operator=(ListingArena&& other) noexcept;
  ListingArena(const ListingArena&) = delete;
  ListingArena& operator=(const ListingArena&) = delete;
  ~ListingArena();

  void* allocate(size_t bytes, size_t align);
  // A record whose text is `path` followed by `key` (omitted when the key
  // is the folded path).
  ListedEntry* make_entry(std::string_view path, std::string_view key, bool folded);
  char* copy_text(std::string_view a, std::string_view b);  // a + b, not terminated

 private:
  struct Chunk {
    char* data;
    size_t size;
    bool large_block;
  };
  char* new_chunk(size_t at_least);
  void release();

  std::vector<Chunk> chunks_;
  char* next_ = nullptr;
  size_t left_ = 0;
  size_t next_chunk_size_ = 64 * 1024;
};

// Open addressing over the nodes; one node per key.
class KeyTable {
 public:
  void reserve(size_t keys);
  ListedEntry* find(KeyRef key, uint32_t hash) const;
  ListedEntry* find(KeyRef key) const { return find(key, key_hash(key)); }
  // The node already holding the entry's key, or null after inserting it.
  ListedEntry* insert(ListedEntry* entry);
  size_t size() const { return count_; }

 private:
  void grow();
  std::vector<ListedEntry*> slots_;
  size_t count_ = 0;
};

// One folder's records, as the walk produced them.
struct ListingBatch {
  ListedEntry* records = nullptr;
  uint32_t count = 0;
  const ListedEntry* folder = nullptr;  // the folder these records lie in
};

class TreeListing {
 public:
  TreeListing() = default;
  TreeListing(TreeListing&&) = default;
  TreeListing& operator=(TreeListing&&) = default;

  std::vector<std::string> warnings;

  // The node of a key that is a folder, a link or in one of the other sets
  // (whatever sets hold it), or null. Plain files are not found here.
  const ListedEntry* node(KeyRef key, uint32_t hash) const { return table_.find(key, hash); }
  const ListedEntry* node(KeyRef key) const { return table_.find(key); }

  // Files and folders in ascending bytewise order of their keys.
  const std::vector<const ListedEntry*>& sorted_entries() const { return sorted_; }
  // Nodes holding any of `flags`, in ascending key order (links, for example).
  std::vector<const ListedEntry*> nodes_with(uint8_t flags) const;
  // Whether any key is in one of the sets (a quick test before ancestor walks).
  bool any(uint8_t flags) const { return (flags_seen_ & flags) != 0; }

  // For tests and diagnostics: the keys in one set, sorted.
  std::vector<std::string> keys_in(KeyFlag set) const;
  size_t entry_count() const { return sorted_.size(); }

 private:
  friend class ListingBuilder;
  std::vector<ListingArena> arenas_;
  std::vector<ListedEntry*> root_records_;  // the root's files, links and scope folders
  std::vector<ListingBatch> batches_;       // the walked folders' records
  std::vector<ListedEntry*> extra_nodes_;   // key-only nodes
  KeyTable table_;
  std::vector<const ListedEntry*> sorted_;
  uint8_t flags_seen_ = 0;
};

}  // namespace vellamir::scan
