#include "scan/listing_builder.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

#include "scan/compare_key.h"

namespace vellamir::scan {

namespace {

constexpr uint8_t kListedSets = kInEntries | kInLinks;

std::string collision_warning(const std::string& label, std::string_view path) {
  return "Skipped " + label + " entry " + std::string(path) +
         ": another entry has the same name in a different letter case";
}

}  // namespace

ListingBuilder::ListingBuilder(std::string label, size_t slots) : label_(std::move(label)) {
  listing_.arenas_.resize(slots == 0 ? 1 : slots);
}

bool ListingBuilder::case_check(KeyRef key, uint32_t hash, std::string_view rel_path) {
  ListedEntry* node = listing_.table_.find(key, hash);
  if (node == nullptr) return true;
  if (node->has(kCaseCollision)) return false;
  if ((node->flags & kListedSets) == 0) return true;
  node->flags = static_cast<uint8_t>((node->flags & ~kListedSets) | kCaseCollision);
  listing_.flags_seen_ |= kCaseCollision;
  warn(collision_warning(label_, rel_path));
  return false;
}

void ListingBuilder::insert_root_node(ListedEntry* node) {
  ListedEntry* existing = listing_.table_.insert(node);
  if (existing != nullptr) std::abort();  // the root stage checks every key first
}

ListedEntry* ListingBuilder::add_root(std::string_view name, std::string_view key, EntryType type,
                                      uint64_t size, uint64_t modified, size_t slot) {
  const bool folded = is_ascii(name);
  ListedEntry* e = arena(slot).make_entry(name, key, folded);
  e->type = type;
  e->size = size;
  e->modified = modified;
  uint8_t set = type == EntryType::kLink ? kInLinks : kInEntries;
  if (ListedEntry* node = listing_.table_.find(e->key(), e->hash)) {
    // Only a key-only node can be here (the caller checked collisions).
    if ((node->flags & (kListedSets | kCaseCollision)) != 0) std::abort();
    node->flags |= set;
    node->type = type;
    node->size = size;
    node->modified = modified;
    listing_.root_records_.push_back(node);
    return node;
  }
  e->flags |= set;
  listing_.flags_seen_ |= set;
  insert_root_node(e);
  listing_.root_records_.push_back(e);
  return e;
}

void ListingBuilder::flag_root_key(std::string_view name, std::string_view key, KeyFlag set,
                                   size_t slot) {
  KeyRef ref = KeyRef::lowered(key);
  ListedEntry* node = listing_.table_.find(ref, key_hash(ref));
  if (node == nullptr) {
    node = arena(slot).make_entry(name, key, is_ascii(name));
    node->type = EntryType::kKeyOnly;
    insert_root_node(node);
    listing_.extra_nodes_.push_back(node);
  }
  node->flags |= set;
  listing_.flags_seen_ |= set;
}

uint32_t ListingBuilder::add_batch(ListedEntry* records, uint32_t count, const ListedEntry* folder,
                                   std::vector<Message>& messages) {
  std::lock_guard lock(batches_mutex_);
  auto index = static_cast<uint32_t>(listing_.batches_.size());
  listing_.batches_.push_back(ListingBatch{records, count, folder});
  uint32_t seq = 0;
  for (Message& m : messages) messages_.push_back(PendingMessage{m.folder, seq++, std::move(m.text)});
  messages.clear();
  return index;
}

// Every record of the walk goes in by key. Several records under one key
// make a collision group; which record warns is decided afterwards by path
// order, so the outcome does not depend on the order the batches came in.
void ListingBuilder::merge_records() {
  size_t total = listing_.table_.size();
  for (const ListingBatch& b : listing_.batches_) total += b.count;
  listing_.table_.reserve(total);
  std::unordered_map<const ListedEntry*, size_t> group_of;
  for (ListingBatch& b : listing_.batches_) {
    for (uint32_t i = 0; i < b.count; ++i) {
      ListedEntry* r = &b.records[i];
      ListedEntry* node = listing_.table_.insert(r);
      if (node == nullptr) {
        uint8_t set = r->type == EntryType::kLink ? kInLinks : kInEntries;
        r->flags |= set;
        listing_.flags_seen_ |= set;
        continue;
      }
      auto [it, fresh] = group_of.try_emplace(node, collision_groups_.size());
      if (fresh) {
        collision_groups_.push_back({node});
        node->flags = static_cast<uint8_t>((node->flags & ~kListedSets) | kCaseCollision);
        listing_.flags_seen_ |= kCaseCollision;
      }
      collision_groups_[it->second].push_back(r);
    }
  }
  for (auto& group : collision_groups_) {
    std::sort(group.begin(), group.end(), [](const ListedEntry* a, const ListedEntry* b) {
      return a->rel_path() < b->rel_path();
    });
    walk_warnings_.push_back({group[1]->rel_path(), 0, 0, collision_warning(label_, group[1]->rel_path())});
  }
}

void ListingBuilder::merge_messages() {
  for (PendingMessage& m : messages_) {
    ListedEntry* node = listing_.table_.find(m.folder->key(), m.folder->hash);
    if (node == nullptr) std::abort();  // the folder's own record is listed
    node->flags |= kIncomplete;
    listing_.flags_seen_ |= kIncomplete;
    walk_warnings_.push_back({m.folder->rel_path(), 1, m.seq, std::move(m.text)});
  }
  messages_.clear();
  std::sort(walk_warnings_.begin(), walk_warnings_.end(), [](const WarningItem& a, const WarningItem& b) {
    if (a.path != b.path) return a.path < b.path;
    if (a.order != b.order) return a.order < b.order;
    return a.seq < b.seq;
  });
  for (WarningItem& w : walk_warnings_) listing_.warnings.push_back(std::move(w.text));
  walk_warnings_.clear();
}

namespace {

// One step of the ordered walk over the batches: an entry, or the subtree
// below a folder. A subtree sorts as its name followed by "/", which is
// where the keys below the folder fall among the folder's siblings.
struct Token {
  KeyRef name;
  const ListedEntry* record;
  bool subtree;
};

bool token_less(const Token& a, const Token& b) {
  uint32_t common = key_common_prefix(a.name, b.name);
  uint32_t n = a.name.size < b.name.size ? a.name.size : b.name.size;
  if (common < n)
    return static_cast<unsigned char>(a.name.at(common)) < static_cast<unsigned char>(b.name.at(common));
  // One name is a prefix of the other; the next byte is "/" for a subtree
  // and nothing at the end of an entry's name.
  auto next = [](const Token& t, uint32_t i) -> int {
    if (i < t.name.size) return static_cast<unsigned char>(t.name.at(i));
    if (i == t.name.size && t.subtree) return '/';
    return -1;
  };
  for (uint32_t i = n;; ++i) {
    int x = next(a, i), y = next(b, i);
    if (x != y) return x < y;
    if (x == -1) return false;
  }
}

void push_tokens(std::vector<Token>& tokens, const ListedEntry* r) {
  KeyRef name = r->key().last_component();
  if (r->has(kInEntries)) tokens.push_back({name, r, false});
  if (r->type == EntryType::kFolder && r->child_batch != ListedEntry::kNoBatch)
    tokens.push_back({name, r, true});
}

}  // namespace

// Entries in key order without sorting all keys at once: each folder's
// children are sorted among themselves, and the folders are visited depth
// first. Folders whose names differ only in letter case are visited as one.
void ListingBuilder::order_entries() {
  std::vector<const ListedEntry*>& out = listing_.sorted_;
  out.clear();
  out.reserve(listing_.table_.size());
  std::vector<Token> tokens;
  struct Frame {
    size_t begin, end, next;
  };
  std::vector<Frame> frames;
  for (const ListedEntry* r : listing_.root_records_) push_tokens(tokens, r);
  std::sort(tokens.begin(), tokens.end(), token_less);
  frames.push_back({0, tokens.size(), 0});
  while (!frames.empty()) {
    size_t f = frames.size() - 1;
    if (frames[f].next == frames[f].end) {
      tokens.resize(frames[f].begin);
      frames.pop_back();
      continue;
    }
    Token t = tokens[frames[f].next++];
    if (!t.subtree) {
      out.push_back(t.record);
      continue;
    }
    size_t begin = tokens.size();
    for (;;) {
      const ListingBatch& b = listing_.batches_[t.record->child_batch];
      for (uint32_t i = 0; i < b.count; ++i) push_tokens(tokens, &b.records[i]);
      if (frames[f].next == frames[f].end) break;
      const Token& following = tokens[frames[f].next];
      if (!following.subtree || !key_equal(following.name, t.name)) break;
      t = following;
      ++frames[f].next;
    }
    std::sort(tokens.begin() + static_cast<std::ptrdiff_t>(begin), tokens.end(), token_less);
    frames.push_back({begin, tokens.size(), begin});
  }
}

// A folder whose key no listed key has as its parent holds nothing that
// was listed: the comparison shows such a new folder as an entry of its own.
void ListingBuilder::mark_parents() {
  constexpr uint8_t kChildSets = kInEntries | kInLinks | kIncomplete;
  for (const ListingBatch& b : listing_.batches_) {
    bool listed = false;
    for (uint32_t i = 0; i < b.count && !listed; ++i) listed = (b.records[i].flags & kChildSets) != 0;
    if (!listed || b.folder == nullptr) continue;
    if (ListedEntry* node = listing_.table_.find(b.folder->key(), b.folder->hash)) node->flags |= kListedParent;
  }
}

TreeListing ListingBuilder::finish() {
  merge_records();
  merge_messages();
  mark_parents();
  order_entries();
  return std::move(listing_);
}

}  // namespace vellamir::scan
