#include "scan/listing_builder.h"

#include <algorithm>
#include <cstdlib>

#include "scan/compare_key.h"
#include "scan/name_folding.h"

namespace vellamir::scan {

namespace {

constexpr uint8_t kListedSets = kInEntries | kInLinks;

std::string collision_warning(const std::string& label, std::string_view path) {
  return "Skipped " + label + " entry " + std::string(path) +
         ": another entry has the same name in a different letter case";
}

}  // namespace

// One step of the ordered walk over the batches: a record, or the subtree
// below a folder. A subtree sorts as its name followed by "/", which is
// where the keys below the folder fall among the folder's siblings.
struct ListingToken {
  KeyRef name;
  ListedEntry* record;
  bool subtree;
};

namespace {

using Token = ListingToken;

bool token_less(const Token& a, const Token& b) {
  uint32_t common = key_common_prefix(a.name, b.name);
  uint32_t n = a.name.size < b.name.size ? a.name.size : b.name.size;
  if (common < n) return static_cast<unsigned char>(a.name.at(common)) < static_cast<unsigned char>(b.name.at(common));
  // One name is a prefix of the other; the next byte is "/" for a subtree
  // and nothing at the end of a record's name.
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

bool has_subtree(const ListedEntry* r) {
  return r->type == EntryType::kFolder && r->child_batch != ListedEntry::kNoBatch;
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

void ListingBuilder::collide_root(std::string_view name, std::string_view key, bool warn_now, size_t slot) {
  flag_root_key(name, key, kCaseCollision, slot);
  if (warn_now) warn(collision_warning(label_, name));
}

ListedEntry* ListingBuilder::add_root(std::string_view name, std::string_view key, EntryType type, uint64_t size,
                                      uint64_t modified, size_t slot) {
  const uint8_t set = type == EntryType::kLink ? kInLinks : kInEntries;
  listing_.flags_seen_ |= set;
  if (ListedEntry* node = listing_.table_.find(KeyRef::lowered(key))) {
    // Only a key-only node can be here (the caller checked collisions).
    if ((node->flags & (kListedSets | kCaseCollision)) != 0) std::abort();
    node->flags |= set;
    node->type = type;
    node->size = size;
    node->modified = modified;
    listing_.root_records_.push_back(node);
    return node;
  }
  ListedEntry* e = arena(slot).make_entry(name, key, is_ascii(name));
  e->type = type;
  e->size = size;
  e->modified = modified;
  e->flags |= set;
  listing_.table_.insert(e);
  listing_.root_records_.push_back(e);
  return e;
}

void ListingBuilder::flag_root_key(std::string_view name, std::string_view key, KeyFlag set, size_t slot) {
  KeyRef ref = KeyRef::lowered(key);
  ListedEntry* node = listing_.table_.find(ref, key_hash(ref));
  if (node == nullptr) {
    node = arena(slot).make_entry(name, key, is_ascii(name));
    node->type = EntryType::kKeyOnly;
    listing_.table_.insert(node);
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

// A record whose key no other record of its tree has.
void ListingBuilder::list_record(ListedEntry* r) {
  const uint8_t set = r->type == EntryType::kLink ? kInLinks : kInEntries;
  r->flags |= set;
  listing_.flags_seen_ |= set;
  if (r->type != EntryType::kFile) listing_.table_.insert(r);
}

// Records that are one name on some drive: none is listed. Each key among
// them gets a node marked as a collision (the first record with that key
// in path order); the warning names the second record, as a walk in path
// order meets it.
void ListingBuilder::collide(std::vector<ListedEntry*>& group) {
  std::sort(group.begin(), group.end(),
            [](const ListedEntry* a, const ListedEntry* b) { return a->rel_path() < b->rel_path(); });
  for (size_t i = 0; i < group.size(); ++i) {
    ListedEntry* r = group[i];
    bool key_seen = false;
    for (size_t k = 0; k < i && !key_seen; ++k) key_seen = key_equal(group[k]->key(), r->key());
    if (key_seen) continue;
    r->flags |= kCaseCollision;
    listing_.table_.insert(r);
  }
  listing_.flags_seen_ |= kCaseCollision;
  const std::string_view second = group[1]->rel_path();
  walk_warnings_.push_back({second, 0, 0, collision_warning(label_, second)});
}

// Names outside ASCII can be one name on a drive that upper-cases or
// folds them although their keys differ: such names collide as a group.
void ListingBuilder::list_or_collide_folded(std::vector<Token>& tokens, size_t begin, size_t end) {
  std::vector<std::string> key_texts;
  std::vector<std::string_view> names, keys;
  key_texts.reserve(end - begin);
  for (size_t i = begin; i < end; ++i) {
    names.push_back(tokens[i].record->name());
    key_texts.push_back(tokens[i].name.str());
  }
  keys.assign(key_texts.begin(), key_texts.end());
  const std::vector<uint32_t> groups = name_fold_groups(names, keys);
  std::vector<uint32_t> sizes(groups.size(), 0);
  for (uint32_t g : groups) ++sizes[g];
  std::vector<ListedEntry*> group;
  for (uint32_t i = 0; i < groups.size(); ++i) {
    if (sizes[groups[i]] == 1) {
      list_record(tokens[begin + i].record);
    } else if (groups[i] == i) {
      group.clear();
      for (uint32_t k = i; k < groups.size(); ++k)
        if (groups[k] == i) group.push_back(tokens[begin + k].record);
      collide(group);
    }
  }
}

// The tokens of every record whose parent key is the same: the contents of
// one folder, or of several folders whose names differ only in letter case.
// Records sharing a key are neighbours once sorted, which is where
// collisions are found.
void ListingBuilder::add_frame_tokens(std::vector<Token>& tokens, const std::vector<uint32_t>& batches) {
  const size_t begin = tokens.size();
  for (uint32_t b : batches) {
    const ListingBatch& batch = listing_.batches_[b];
    for (uint32_t i = 0; i < batch.count; ++i)
      tokens.push_back({batch.records[i].name_key(), &batch.records[i], false});
  }
  auto at = [&](size_t i) { return tokens.begin() + static_cast<std::ptrdiff_t>(i); };
  if (batches.size() > 1) std::sort(at(begin), tokens.end(), token_less);
  const size_t records_end = tokens.size();
  bool unicode = false;
  for (size_t i = begin; i < records_end && !unicode; ++i) {
    const ListedEntry* r = tokens[i].record;
    unicode = !r->has(kFoldedKey) && !is_ascii(r->name());
  }
  if (unicode) {
    list_or_collide_folded(tokens, begin, records_end);
  } else {
    std::vector<ListedEntry*> group;
    for (size_t i = begin; i < records_end;) {
      size_t j = i + 1;
      while (j < records_end && key_equal(tokens[j].name, tokens[i].name)) ++j;
      if (j - i == 1) {
        list_record(tokens[i].record);
      } else {
        group.clear();
        for (size_t k = i; k < j; ++k) group.push_back(tokens[k].record);
        collide(group);
      }
      i = j;
    }
  }
  for (size_t i = begin; i < records_end; ++i)
    if (has_subtree(tokens[i].record)) tokens.push_back({tokens[i].name, tokens[i].record, true});
  if (tokens.size() == records_end) return;
  std::sort(at(records_end), tokens.end(), token_less);
  std::inplace_merge(at(begin), at(records_end), tokens.end(), token_less);
}

// Entries in key order without sorting all keys at once: each folder's
// children are sorted among themselves, and the folders are visited depth
// first. Folders whose names differ only in letter case are visited as one.
void ListingBuilder::order_entries() {
  size_t records = listing_.root_records_.size();
  for (const ListingBatch& b : listing_.batches_) records += b.count;
  listing_.table_.reserve(listing_.table_.size() + listing_.batches_.size() + records / 16);
  std::vector<const ListedEntry*>& out = listing_.sorted_;
  out.clear();
  out.reserve(records);

  std::vector<Token> tokens;
  for (ListedEntry* r : listing_.root_records_) {
    tokens.push_back({r->name_key(), r, false});
    if (has_subtree(r)) tokens.push_back({r->name_key(), r, true});
  }
  std::sort(tokens.begin(), tokens.end(), token_less);
  struct Frame {
    size_t begin, end, next;
  };
  std::vector<Frame> frames{{0, tokens.size(), 0}};
  std::vector<uint32_t> batches;
  while (!frames.empty()) {
    const size_t f = frames.size() - 1;
    if (frames[f].next == frames[f].end) {
      tokens.resize(frames[f].begin);
      frames.pop_back();
      continue;
    }
    Token t = tokens[frames[f].next++];
    if (!t.subtree) {
      if (t.record->has(kInEntries)) out.push_back(t.record);
      continue;
    }
    batches.assign(1, t.record->child_batch);
    while (frames[f].next < frames[f].end && tokens[frames[f].next].subtree &&
           key_equal(tokens[frames[f].next].name, t.name))
      batches.push_back(tokens[frames[f].next++].record->child_batch);
    const size_t begin = tokens.size();
    add_frame_tokens(tokens, batches);
    frames.push_back({begin, tokens.size(), begin});
  }
}

void ListingBuilder::merge_messages() {
  for (PendingMessage& m : messages_) {
    ListedEntry* node = listing_.table_.find(m.folder->key(), m.folder->hash);
    if (node == nullptr) std::abort();  // a walked folder is listed or collided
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

// A folder whose key no listed key has as its parent holds nothing that
// was listed: the comparison shows such a new folder as an entry of its own.
void ListingBuilder::mark_parents() {
  constexpr uint8_t kChildSets = kInEntries | kInLinks | kIncomplete;
  for (const ListingBatch& b : listing_.batches_) {
    bool listed = false;
    for (uint32_t i = 0; i < b.count && !listed; ++i) listed = (b.records[i].flags & kChildSets) != 0;
    if (!listed) continue;
    if (ListedEntry* node = listing_.table_.find(b.folder->key(), b.folder->hash)) node->flags |= kListedParent;
  }
}

TreeListing ListingBuilder::finish() {
  order_entries();
  merge_messages();
  mark_parents();
  return std::move(listing_);
}

}  // namespace vellamir::scan
