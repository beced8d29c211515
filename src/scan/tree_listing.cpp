/*
 * Stores a scanned tree's records in memory, finds them by key and hands them out in key order. A
 * record made by make_entry takes its struct and its text from the arena, so the pointers held by
 * the table, the batches and the listing stay valid only as long as the arena's chunks. KeyTable
 * owns none of the records it points to and relies on the hash stored in each.
 */
#include "scan/tree_listing.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "fsutil/large_block.h"

namespace vellamir::scan {

namespace {

constexpr size_t kLargestSmallChunk = 1024 * 1024;

}  // namespace

std::string_view ListedEntry::name() const {
  std::string_view path = rel_path();
  // A folded key is the path itself, so the name's length is known.
  if (flags & kFoldedKey) return path.substr(path.size() - key_name_size);
  // Lower-casing beyond ASCII can change a name's byte length, so key_name_size may not fit the
  // path here.
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Chunks change owner but not address, so records and texts already handed out stay valid. The
// emptied arena starts a new chunk on its next allocation.
ListingArena::ListingArena(ListingArena&& other) noexcept
    : chunks_(std::move(other.chunks_)),
      next_(std::exchange(other.next_, nullptr)),
      left_(std::exchange(other.left_, 0)),
      next_chunk_size_(other.next_chunk_size_) {
  other.chunks_.clear();
}

ListingArena& ListingArena::operator=(ListingArena&& other) noexcept {
  if (this != &other) {
    release();
    chunks_ = std::move(other.chunks_);
    other.chunks_.clear();
    next_ = std::exchange(other.next_, nullptr);
    left_ = std::exchange(other.left_, 0);
    next_chunk_size_ = other.next_chunk_size_;
  }
  return *this;
}

ListingArena::~ListingArena() { release(); }

void ListingArena::release() {
  for (const Chunk& c : chunks_) {
    if (c.large_block) {
      fs::free_large_block(c.data, c.size);
    } else {
      delete[] c.data;
    }
  }
  chunks_.clear();
}

char* ListingArena::new_chunk(size_t at_least) {
  size_t size = next_chunk_size_;
  while (size < at_least) size *= 2;
  Chunk chunk{nullptr, size, false};
  if (size > kLargestSmallChunk) {
    // The rounding mask works only for a power of two. The rounded size is stored in the chunk, so
    // allocate can use the extra room too.
    size = (size + fs::kLargeBlockSize - 1) & ~(fs::kLargeBlockSize - 1);
    chunk = {static_cast<char*>(fs::allocate_large_block(size)), size, true};
  }
  // Reached for small chunks and also when no large block was obtained; large_block stays false so
  // that release uses delete[].
  if (chunk.data == nullptr) chunk = {new char[size], size, false};
  chunks_.push_back(chunk);
  if (next_chunk_size_ < fs::kLargeBlockSize) next_chunk_size_ *= 2;
  return chunk.data;
}

void* ListingArena::allocate(size_t bytes, size_t align) {
  // Bytes needed to reach the next aligned address: an address ending in 5 with align 8 gives a
  // pad of 3, an aligned one gives 0.
  size_t pad = (align - reinterpret_cast<uintptr_t>(next_) % align) % align;
  if (next_ == nullptr || pad + bytes > left_) {
    // The extra align bytes leave room for any pad in the new chunk. What was left of the old
    // chunk is abandoned.
    next_ = new_chunk(bytes + align);
    left_ = chunks_.back().size;
    pad = (align - reinterpret_cast<uintptr_t>(next_) % align) % align;
  }
  char* p = next_ + pad;
  next_ = p + bytes;
  left_ -= pad + bytes;
  return p;
}

char* ListingArena::copy_text(std::string_view a, std::string_view b) {
  char* p = static_cast<char*>(allocate(a.size() + b.size(), 1));
  // An empty view may carry a null pointer, which memcpy must never see.
  if (!a.empty()) std::memcpy(p, a.data(), a.size());
  if (!b.empty()) std::memcpy(p + a.size(), b.data(), b.size());
  return p;
}

ListedEntry* ListingArena::make_entry(std::string_view path, std::string_view key, bool folded) {
  auto* e = new (allocate(sizeof(ListedEntry), alignof(ListedEntry))) ListedEntry();
  e->text = copy_text(path, folded ? std::string_view() : key);
  e->path_size = static_cast<uint32_t>(path.size());
  e->key_size = static_cast<uint32_t>(folded ? path.size() : key.size());
  if (folded) e->flags |= kFoldedKey;
  // key() reads text, the sizes and the folded flag, so all of them must be set first.
  e->hash = key_hash(e->key());
  e->key_name_size = static_cast<uint16_t>(e->key().last_component().size);
  return e;
}

void KeyTable::reserve(size_t keys) {
  size_t want = 16;
  while (want < keys * 2) want *= 2;
  if (want <= slots_.size()) return;
  std::vector<ListedEntry*> old = std::move(slots_);
  slots_.assign(want, nullptr);
  const size_t mask = want - 1;
  for (ListedEntry* e : old) {
    if (e == nullptr) continue;
    // A larger mask moves entries: hash 21 starts at slot 5 of 16 but at slot 21 of 32. Keys
    // already in the table are distinct, so no comparison is needed.
    size_t i = e->hash & mask;
    while (slots_[i] != nullptr) i = (i + 1) & mask;
    slots_[i] = e;
  }
}

void KeyTable::grow() { reserve(slots_.empty() ? 8 : slots_.size()); }

ListedEntry* KeyTable::find(KeyRef key, uint32_t hash) const {
  if (slots_.empty()) return nullptr;
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    ListedEntry* e = slots_[i];
    if (e == nullptr) return nullptr;
    if (e->hash == hash && key_equal(e->key(), key)) return e;
  }
}

ListedEntry* KeyTable::insert(ListedEntry* entry) {
  // At least half the slots stay empty, which guarantees that every probe loop ends. With 16
  // slots, the ninth key doubles the table.
  if ((count_ + 1) * 2 > slots_.size()) grow();
  const size_t mask = slots_.size() - 1;
  const KeyRef key = entry->key();
  for (size_t i = entry->hash & mask;; i = (i + 1) & mask) {
    ListedEntry* e = slots_[i];
    if (e == nullptr) {
      slots_[i] = entry;
      ++count_;
      return nullptr;
    }
    if (e->hash == entry->hash && key_equal(e->key(), key)) return e;
  }
}

std::vector<const ListedEntry*> TreeListing::nodes_with(uint8_t flags) const {
  std::vector<const ListedEntry*> out;
  // Relies on flags_seen_ covering each flag set on a node; a flag absent there yields an empty
  // result without a search.
  if (!any(flags)) return out;
  auto take = [&](const ListedEntry* e) {
    if ((e->flags & flags) != 0) out.push_back(e);
  };
  for (const ListedEntry* e : root_records_) take(e);
  for (const ListingBatch& b : batches_)
    for (uint32_t i = 0; i < b.count; ++i) take(&b.records[i]);
  for (const ListedEntry* e : extra_nodes_) take(e);
  std::sort(out.begin(), out.end(), [](const ListedEntry* a, const ListedEntry* b) {
    int c = key_compare(a->key(), b->key());
    // Equal keys are ordered by the path's spelling, so the order does not depend on where the
    // nodes were collected.
    return c != 0 ? c < 0 : a->rel_path() < b->rel_path();
  });
  return out;
}

std::vector<std::string> TreeListing::keys_in(KeyFlag set) const {
  std::vector<std::string> out;
  for (const ListedEntry* e : nodes_with(set)) out.push_back(e->key().str());
  return out;
}

}  // namespace vellamir::scan
