// Builds a TreeListing. The root's entries are checked at once, in the
// order the tree scan meets them; the walk's batches arrive from any thread
// in any order and are merged at the end into a result that does not
// depend on thread timing.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "scan/tree_listing.h"

namespace vellamir::scan {

class ListingBuilder {
 public:
  // A warning or error met while walking a folder; it marks the folder's
  // listing as incomplete.
  struct Message {
    const ListedEntry* folder;
    std::string text;
  };

  // `label` is "source" or "target"; `slots` the number of threads that
  // may add batches (each uses its own arena).
  ListingBuilder(std::string label, size_t slots);

  ListingArena& arena(size_t slot) { return listing_.arenas_[slot]; }
  const std::string& label() const { return label_; }

  // --- the root (one thread) ---
  // The case-collision check: true when the key may be listed. Otherwise
  // the key is (now) a collision and every entry under it is dropped; the
  // first drop warns.
  bool case_check(KeyRef key, uint32_t hash, std::string_view rel_path);
  // Lists a root-level file, folder or link under the lower-cased key.
  ListedEntry* add_root(std::string_view name, std::string_view key, EntryType type,
                        uint64_t size, uint64_t modified, size_t slot);
  // Puts a root-level key into one of the sets (outside-scope roots,
  // incomplete folders, collisions).
  void flag_root_key(std::string_view name, std::string_view key, KeyFlag set, size_t slot);
  void warn(std::string text) { listing_.warnings.push_back(std::move(text)); }

  // --- the walk (any thread) ---
  // Hands over one folder's records (allocated in that thread's arena) and
  // its messages (moved out). Returns the batch's index.
  uint32_t add_batch(ListedEntry* records, uint32_t count, const ListedEntry* folder,
                     std::vector<Message>& messages);

  // After the walk: merges the batches and orders the entries.
  TreeListing finish();

 private:
  struct PendingMessage {
    const ListedEntry* folder;
    uint32_t seq;  // position among its folder's messages
    std::string text;
  };
  void insert_root_node(ListedEntry* node);
  void merge_records();
  void merge_messages();
  void mark_parents();
  void order_entries();

  std::string label_;
  TreeListing listing_;
  std::mutex batches_mutex_;
  std::vector<PendingMessage> messages_;
  // Collided keys of the walk: the node and every record met with its key.
  std::vector<std::vector<const ListedEntry*>> collision_groups_;
  struct WarningItem {
    std::string_view path;
    uint8_t order;  // collision warnings before folder messages at the same path
    uint32_t seq;
    std::string text;
  };
  std::vector<WarningItem> walk_warnings_;
};

}  // namespace vellamir::scan
