// Builds a TreeListing. The root's entries are checked at once, in the
// order the tree scan meets them; the walk's batches (one per folder, each
// sorted by name on the thread that listed it) arrive from any thread in
// any order and are merged at the end into a result that does not depend on
// thread timing.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "scan/tree_listing.h"

namespace vellamir::scan {

struct ListingToken;  // a step of the ordered walk (listing_builder.cpp)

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
  // A root-level name that is one name with another of a different key on
  // some drive (name_folding.h): the key is a collision; `warn` for the
  // second name of each such group.
  void collide_root(std::string_view name, std::string_view key, bool warn, size_t slot);
  // Lists a root-level file, folder or link under the lower-cased key.
  ListedEntry* add_root(std::string_view name, std::string_view key, EntryType type, uint64_t size, uint64_t modified,
                        size_t slot);
  // Puts a root-level key into one of the sets (outside-scope roots,
  // incomplete folders, collisions).
  void flag_root_key(std::string_view name, std::string_view key, KeyFlag set, size_t slot);
  void warn(std::string text) { listing_.warnings.push_back(std::move(text)); }

  // --- the walk (any thread) ---
  // Hands over one folder's records, sorted by key (allocated in that
  // thread's arena), and its messages (moved out). Returns the batch's index.
  uint32_t add_batch(ListedEntry* records, uint32_t count, const ListedEntry* folder, std::vector<Message>& messages);

  // After the walk: decides which records are listed, orders the entries
  // and files the messages.
  TreeListing finish();

 private:
  struct PendingMessage {
    const ListedEntry* folder;
    uint32_t seq;  // position among its folder's messages
    std::string text;
  };
  void add_frame_tokens(std::vector<ListingToken>& tokens, const std::vector<uint32_t>& batches);
  void list_record(ListedEntry* r);
  void collide(std::vector<ListedEntry*>& group);
  void list_or_collide_folded(std::vector<ListingToken>& tokens, size_t begin, size_t end);
  void order_entries();
  void merge_messages();
  void mark_parents();

  std::string label_;
  TreeListing listing_;
  std::mutex batches_mutex_;
  std::vector<PendingMessage> messages_;
  struct WarningItem {
    std::string_view path;
    uint8_t order;  // collision warnings before folder messages at the same path
    uint32_t seq;
    std::string text;
  };
  std::vector<WarningItem> walk_warnings_;
};

}  // namespace vellamir::scan
