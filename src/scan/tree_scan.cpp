#include "scan/tree_scan.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include "base/text.h"
#include "fsutil/metadata.h"
#include "fsutil/paths.h"
#include "fsutil/walk_dir.h"
#include "scan/compare_key.h"
#include "scan/listing_builder.h"
#include "scan/name_folding.h"
#include "scan/scan_pool.h"
#include "scan/scan_progress.h"

namespace vellamir::scan {

namespace {

using Status = TreeScanOutcome::Status;

// Scratch space of one pool thread for one tree, reused folder after folder.
struct alignas(64) ThreadScratch {
  std::vector<ListedEntry> records;
  struct SortItem {
    uint64_t prefix;  // key_order_prefix of the record's name
    uint32_t index;
  };
  std::vector<SortItem> order;
  std::vector<ListingBuilder::Message> messages;
  std::string key;
};

struct RootEntry {
  std::string name;
  fs::EntryKind kind;
  uint64_t size;
  uint64_t modified;
  bool valid_name;
  std::string key;  // when the name is valid
};

class TreeWalk {
 public:
  TreeWalk(const TreeScanRequest& request, size_t threads)
      : request_(request), builder_(request.label, threads), scratch_(threads) {
    for (const std::string& folder : request.scope->folders) scope_keys_.push_back(lower_case(folder));
    if (request.check_meta) meta_.emplace(threads);
    scope_key_set_.insert(scope_keys_.begin(), scope_keys_.end());
  }

  TreeScanOutcome run();

 private:
  bool should_stop() const {
    return request_.cancel->load(std::memory_order_relaxed) || request_.abort->load(std::memory_order_relaxed);
  }
  void count() {
    request_.counter->fetch_add(1, std::memory_order_relaxed);
    if (request_.progress != nullptr) request_.progress->notify();
  }
  TreeScanOutcome failed(std::string message) {
    request_.abort->store(true);
    TreeScanOutcome out;
    out.status = Status::kFailed;
    out.message = std::move(message);
    return out;
  }
  static TreeScanOutcome cancelled() {
    TreeScanOutcome out;
    out.status = Status::kCancelled;
    return out;
  }

  std::optional<std::string> list_root(fs::WalkDir& root, std::vector<RootEntry>& out);
  void add_root_files(const std::vector<RootEntry>& entries, size_t slot);
  std::unordered_map<const RootEntry*, bool> folded_root_collisions(const std::vector<const RootEntry*>& files) const;
  // Returns a fatal message, or sets `stop` when the scan must end as cancelled.
  std::optional<std::string> add_scope_folders(const fs::WalkDir& root, const std::vector<RootEntry>& entries,
                                               std::vector<ListedEntry*>& queue, bool& stop, size_t slot);

  void spawn(const std::shared_ptr<const fs::WalkDir>& parent, ListedEntry* folder);
  void walk(std::shared_ptr<const fs::WalkDir> parent, ListedEntry* folder);
  void add_child(ThreadScratch& s, ListingArena& arena, const ListedEntry& folder, const fs::WalkEntry& e, bool ascii);
  std::string entry_error(const ListedEntry& folder, const fs::OsError& error) const {
    return "Cannot read " + request_.label + " entry " + std::string(folder.rel_path()) + ": " + error.text();
  }

  TreeScanOutcome listed() {
    TreeScanOutcome out{Status::kListed, builder_.finish(), {}, {}};
    if (meta_) out.meta_check = meta_->finish();
    return out;
  }

  const TreeScanRequest& request_;
  std::vector<std::string> scope_keys_;  // the scope's folder names, lower-cased
  std::optional<MetaCheck> meta_;
  std::unordered_set<std::string> scope_key_set_;  // the same, for look-ups in constant time
  ListingBuilder builder_;
  std::vector<ThreadScratch> scratch_;
  tbb::task_group group_;
  std::atomic<bool> stop_{false};
};

std::optional<std::string> TreeWalk::list_root(fs::WalkDir& root, std::vector<RootEntry>& out) {
  fs::WalkEntry e;
  while (root.next(e)) {
    if (e.error) {
      if (e.error->is_not_found()) continue;  // vanished since the listing
      return e.error->text();
    }
    RootEntry r{std::string(e.name), e.kind, e.size, static_cast<uint64_t>(e.modified), false, {}};
    r.valid_name = is_valid_utf8(r.name);
    if (r.valid_name) r.key = lower_case(r.name);
    out.push_back(std::move(r));
  }
  if (root.error()) return root.error()->text();
  return std::nullopt;
}

// Root files and links whose names are one name on a drive that folds
// names, though their keys differ: for each, whether it is the second of
// its group in listing order (the one the warning names).
std::unordered_map<const RootEntry*, bool> TreeWalk::folded_root_collisions(
    const std::vector<const RootEntry*>& files) const {
  std::unordered_map<const RootEntry*, bool> out;
  bool unicode = false;
  for (const RootEntry* r : files) unicode = unicode || !is_ascii(r->name);
  if (!unicode) return out;
  std::vector<std::string_view> names, keys;
  for (const RootEntry* r : files) {
    names.push_back(r->name);
    keys.push_back(r->key);
  }
  const std::vector<uint32_t> groups = name_fold_groups(names, keys);
  std::vector<uint32_t> members(files.size(), 0);
  std::vector<bool> several_keys(files.size(), false);
  for (uint32_t i = 0; i < groups.size(); ++i)
    several_keys[groups[i]] = several_keys[groups[i]] || keys[i] != keys[groups[i]];
  for (uint32_t i = 0; i < groups.size(); ++i) {
    if (several_keys[groups[i]]) out.emplace(files[i], ++members[groups[i]] == 2);
  }
  return out;
}

void TreeWalk::add_root_files(const std::vector<RootEntry>& entries, size_t slot) {
  const std::string& label = request_.label;
  std::vector<const RootEntry*> files;
  for (const RootEntry& r : entries) {
    if (r.valid_name && r.kind != fs::EntryKind::kFolder && scope_key_set_.count(r.key) == 0 &&
        !is_never_synced(r.name) && !is_keep_folder(r.name))
      files.push_back(&r);
  }
  const auto folded = folded_root_collisions(files);
  for (const RootEntry& r : entries) {
    if (!r.valid_name) {
      builder_.warn("Skipped " + label + " root entry with an unsupported name: " + text::to_valid_utf8(r.name));
      continue;
    }
    bool in_scope = scope_key_set_.count(r.key) != 0;
    if (is_keep_folder(r.name)) {
      // The target's own kept runs are no content; a source's are never
      // copied over them.
      if (label == "source")
        builder_.warn("Skipped source folder " + r.name + ": it holds what syncs kept and is never copied");
      continue;
    }
    if (in_scope || is_never_synced(r.name)) continue;
    if (r.kind == fs::EntryKind::kFolder) {
      builder_.flag_root_key(r.name, r.key, kOutsideScopeRoot, slot);
      continue;
    }
    if (auto it = folded.find(&r); it != folded.end()) {
      builder_.collide_root(r.name, r.key, it->second, slot);
      continue;
    }
    KeyRef key = KeyRef::lowered(r.key);
    if (!builder_.case_check(key, key_hash(key), r.name)) continue;
    if (r.kind == fs::EntryKind::kFile) {
      builder_.add_root(r.name, r.key, EntryType::kFile, r.size, r.modified, slot);
      continue;
    }
    // A link: kept as a link only when it leads to a file; a link to a
    // folder (or to nothing readable) stands for a folder outside the scope.
    auto followed = fs::metadata(fs::join(request_.root, r.name));
    if (followed.ok() && !followed->is_folder() && !followed->is_link()) {
      builder_.add_root(r.name, r.key, EntryType::kLink, 0, 0, slot);
    } else {
      builder_.flag_root_key(r.name, r.key, kOutsideScopeRoot, slot);
    }
  }
}

std::optional<std::string> TreeWalk::add_scope_folders(const fs::WalkDir& root, const std::vector<RootEntry>& entries,
                                                       std::vector<ListedEntry*>& queue, bool& stop, size_t slot) {
  const std::string& label = request_.label;
  // Hashed, so that a scope of many folders over a root of many entries
  // stays linear.
  std::unordered_map<std::string_view, std::vector<const RootEntry*>> entries_by_key;
  for (const RootEntry& r : entries)
    if (r.valid_name) entries_by_key[r.key].push_back(&r);
  std::unordered_set<std::string_view> done_keys;
  for (size_t f = 0; f < scope_keys_.size(); ++f) {
    const std::string& folder = request_.scope->folders[f];
    const std::string& key = scope_keys_[f];
    // Names that differ beyond ASCII letters (Ä, ä) can share a key: one
    // folder on disk is listed once.
    if (!done_keys.insert(key).second) continue;

    auto found = entries_by_key.find(key);
    if (found == entries_by_key.end()) continue;
    const std::vector<const RootEntry*>& matches = found->second;
    if (matches.size() > 1) {
      std::string names;
      for (const RootEntry* r : matches) names += (names.empty() ? "" : ", ") + r->name;
      builder_.warn("Skipped " + label + " folder " + folder + ": several folders differ only in letter case (" +
                    names + ")");
      builder_.flag_root_key(matches[0]->name, key, kCaseCollision, slot);
      continue;
    }
    const std::string& name = matches[0]->name;
    if (is_never_synced(name) || name.find('~') != std::string::npos || name.back() == '.' || name.back() == ' ')
      return "\"" + name + "\" can never be synced.";
    if (should_stop()) {
      stop = true;
      return std::nullopt;
    }
    count();
    auto meta = root.child_metadata(name);
    if (!meta.ok()) {
      if (meta.error().is_not_found()) continue;  // vanished
      builder_.warn("Cannot read " + label + " folder " + name + ": " + meta.error().text());
      builder_.flag_root_key(name, key, kIncomplete, slot);
    } else if (meta->is_link()) {
      builder_.add_root(name, key, EntryType::kLink, 0, 0, slot);
    } else if (meta->is_folder()) {
      queue.push_back(builder_.add_root(name, key, EntryType::kFolder, 0, ListedEntry::kFolderTime, slot));
    } else {
      builder_.add_root(name, key, EntryType::kFile, meta->size, static_cast<uint64_t>(meta->modified), slot);
    }
  }
  return std::nullopt;
}

TreeScanOutcome TreeWalk::run() {
  const std::string& label = request_.label;
  const int slot_index = pool_thread_index();
  if (slot_index < 0 || static_cast<size_t>(slot_index) >= scratch_.size()) std::abort();
  const auto slot = static_cast<size_t>(slot_index);
  // A cancel that came first must end the scan even when the tree holds no
  // entry to check the flag at.
  if (should_stop()) return cancelled();

  auto root_meta = fs::metadata(request_.root);
  if (!root_meta.ok() || !root_meta->is_folder()) {
    // A target that does not exist yet is normal.
    if (label == "target") return listed();
    return failed("Cannot read the source folder: " + request_.root);
  }
  auto opened = fs::WalkDir::open(request_.root);
  if (!opened.ok())
    return failed("Cannot read the " + label + " folder " + request_.root + ": " + opened.error().text());
  auto root = std::make_shared<fs::WalkDir>(std::move(opened).value());
  std::vector<RootEntry> entries;
  if (auto error = list_root(*root, entries))
    return failed("Cannot read the " + label + " folder " + request_.root + ": " + *error);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (should_stop()) return cancelled();
    count();
  }

  if (request_.scope->include_root_files) add_root_files(entries, slot);
  std::vector<ListedEntry*> queue;
  bool stop = false;
  if (auto fatal = add_scope_folders(*root, entries, queue, stop, slot)) return failed(*fatal);
  if (stop) return cancelled();

  for (ListedEntry* folder : queue) spawn(root, folder);
  root.reset();
  group_.wait();
  if (stop_.load()) return cancelled();
  return listed();
}

void TreeWalk::spawn(const std::shared_ptr<const fs::WalkDir>& parent, ListedEntry* folder) {
  group_.run([this, parent, folder] { walk(parent, folder); });
}

void TreeWalk::add_child(ThreadScratch& s, ListingArena& arena, const ListedEntry& folder, const fs::WalkEntry& e,
                         bool ascii) {
  const bool folded = folder.has(kFoldedKey) && ascii;
  const std::string_view parent_path = folder.rel_path();
  ListedEntry r;
  r.path_size = static_cast<uint32_t>(parent_path.size() + 1 + e.name.size());
  KeyRef name_key;
  if (folded) {
    r.key_size = r.path_size;
    r.flags = kFoldedKey;
    char* text = static_cast<char*>(arena.allocate(r.path_size, 1));
    std::memcpy(text, parent_path.data(), parent_path.size());
    text[parent_path.size()] = '/';
    std::memcpy(text + parent_path.size() + 1, e.name.data(), e.name.size());
    r.text = text;
    name_key = KeyRef::folded({text + parent_path.size() + 1, e.name.size()});
  } else {
    s.key = folder.key().str();
    s.key += '/';
    const size_t name_start = s.key.size();
    append_lower_case(e.name, s.key);
    r.key_size = static_cast<uint32_t>(s.key.size());
    char* text = static_cast<char*>(arena.allocate(r.path_size + r.key_size, 1));
    std::memcpy(text, parent_path.data(), parent_path.size());
    text[parent_path.size()] = '/';
    std::memcpy(text + parent_path.size() + 1, e.name.data(), e.name.size());
    std::memcpy(text + r.path_size, s.key.data(), s.key.size());
    r.text = text;
    name_key = KeyRef::lowered({text + r.path_size + name_start, s.key.size() - name_start});
  }
  r.hash = child_key_hash(folder.hash, name_key);
  r.key_name_size = static_cast<uint16_t>(name_key.size);
  switch (e.kind) {
    case fs::EntryKind::kLink:
      r.type = EntryType::kLink;
      break;
    case fs::EntryKind::kFolder:
      r.type = EntryType::kFolder;
      r.modified = ListedEntry::kFolderTime;
      break;
    case fs::EntryKind::kFile:
      r.type = EntryType::kFile;
      r.size = e.size;
      r.modified = static_cast<uint64_t>(e.modified);
      break;
  }
  s.records.push_back(r);
}

void TreeWalk::walk(std::shared_ptr<const fs::WalkDir> parent, ListedEntry* folder) {
  if (stop_.load(std::memory_order_relaxed)) return;
  const auto slot = static_cast<size_t>(pool_thread_index());
  ThreadScratch& s = scratch_[slot];
  ListingArena& arena = builder_.arena(slot);
  const std::string name(folder->name());

  auto opened = parent->open_child(name);
  if (!opened.ok()) {
    // A folder that turned out to be a link (the root of another mount, or
    // swapped for a link since its parent was listed) is recorded as one.
    auto now = parent->child_metadata(name);
    if (now.ok() && now->is_link() && !folder->has(kInEntries)) {
      folder->type = EntryType::kLink;
      return;
    }
    s.messages.push_back({folder, entry_error(*folder, opened.error())});
    folder->child_batch = builder_.add_batch(nullptr, 0, folder, s.messages);
    return;
  }
  parent.reset();
  auto dir = std::make_shared<fs::WalkDir>(std::move(opened).value());

  s.records.clear();
  fs::WalkEntry e;
  while (dir->next(e)) {
    if (should_stop()) {
      stop_.store(true);
      s.messages.clear();
      return;
    }
    count();
    if (e.error) {
      if (e.error->is_not_found()) continue;  // vanished since the listing
      s.messages.push_back({folder, entry_error(*folder, *e.error)});
      continue;
    }
    const bool ascii = is_ascii(e.name);
    if (!ascii && !is_valid_utf8(e.name)) {
      std::string full = fs::join(fs::join(request_.root, folder->rel_path()), e.name);
      s.messages.push_back(
          {folder, "Skipped " + request_.label + " entry with an unsupported name: " + text::to_valid_utf8(full)});
      continue;
    }
    add_child(s, arena, *folder, e, ascii);
  }
  if (dir->error()) s.messages.push_back({folder, entry_error(*folder, *dir->error())});

  // Sorted here, on the thread that listed the folder, so that ordering the
  // whole tree later only merges. The records move once, in sorted order,
  // into their final place.
  const auto n = static_cast<uint32_t>(s.records.size());
  // Most pairs differ within their first eight bytes, which compare as one
  // number.
  s.order.resize(n);
  for (uint32_t i = 0; i < n; ++i) s.order[i] = {key_order_prefix(s.records[i].name_key()), i};
  std::sort(s.order.begin(), s.order.end(), [&s](const ThreadScratch::SortItem& a, const ThreadScratch::SortItem& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return key_compare(s.records[a.index].name_key(), s.records[b.index].name_key()) < 0;
  });
  ListedEntry* records = nullptr;
  if (n > 0) {
    records = static_cast<ListedEntry*>(arena.allocate(sizeof(ListedEntry) * n, alignof(ListedEntry)));
    for (uint32_t i = 0; i < n; ++i) records[i] = s.records[s.order[i].index];
  }
  // Checked here, while the folder's records are at hand; a folder that
  // was not read completely could report what is only missing from the
  // listing.
  if (meta_ && s.messages.empty() && MetaCheck::covers(*folder)) meta_->check_folder(records, n, slot);
  folder->child_batch = builder_.add_batch(records, n, folder, s.messages);
  for (uint32_t i = 0; i < n; ++i)
    if (records[i].type == EntryType::kFolder) spawn(dir, &records[i]);
}

}  // namespace

TreeScanOutcome scan_tree(const TreeScanRequest& request) {
  const int threads = tbb::this_task_arena::max_concurrency();
  TreeWalk walk(request, static_cast<size_t>(threads < 1 ? 1 : threads));
  return walk.run();
}

}  // namespace vellamir::scan
