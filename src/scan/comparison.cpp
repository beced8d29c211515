#include "scan/comparison.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "scan/meta_check.h"
#include "scan/scan_progress.h"

namespace vellamir::scan {

namespace {

// Target nodes' scratch marks: the folder-delete record made for the key
// (index + 1), and whether a target link kept source entries from syncing.
constexpr uint32_t kDeleteIndexMask = 0x7FFFFFFFu;
constexpr uint32_t kLinkBlockedSource = 0x80000000u;
// Source nodes' scratch mark: the new file is a target file moved.
constexpr uint32_t kMovedHere = 1u;

// The strict ancestors of the key being visited, with what each pass needs
// to know about them. Keys arrive in ascending order, so the ancestors of
// consecutive keys form a stack and each ancestor is looked up once.
template <class Info>
class AncestorStack {
 public:
  // extend(parent_info, prefix, hash) gives the info of a prefix.
  template <class Extend>
  const Info& of(KeyRef key, Extend&& extend) {
    // The stored bytes' common prefix may fall short of the keys' (then an
    // ancestor is looked up again), never beyond it.
    uint32_t common = prev_.data != nullptr ? stored_common_prefix(prev_, key) : 0;
    while (!items_.empty() && items_.back().len >= common) items_.pop_back();
    prev_ = key;
    uint32_t start = items_.empty() ? 0 : items_.back().len + 1;
    for (uint32_t i = start; i < key.size; ++i) {
      if (key.data[i] != '/') continue;
      const Item* parent = items_.empty() ? nullptr : &items_.back();
      uint32_t hash =
          child_key_hash(parent ? parent->hash : kRootKeyHash, KeyRef{key.data + start, i - start, key.fold});
      Info info = extend(parent ? parent->info : root_, key.prefix(i), hash);
      items_.push_back({i, hash, info});
      start = i + 1;
    }
    return items_.empty() ? root_ : items_.back().info;
  }
  bool has_parent() const { return !items_.empty(); }

 private:
  struct Item {
    uint32_t len;
    uint32_t hash;
    Info info;
  };
  std::vector<Item> items_;
  KeyRef prev_;
  Info root_{};
};

// Finds keys, asked in strictly ascending order, among a listing's entries (also in
// ascending order) by walking both lists once.
class SortedCursor {
 public:
  explicit SortedCursor(const std::vector<const ListedEntry*>& entries) : entries_(entries) {}
  const ListedEntry* find(KeyRef key, uint32_t hash) {
    while (next_ < entries_.size()) {
      const ListedEntry* e = entries_[next_];
      // Mostly the same key: the hash and the bytes say so without ordering.
      // Keys are asked in strictly ascending order, so a match is passed.
      if (e->hash == hash && key_equal(e->key(), key)) {
        ++next_;
        return e;
      }
      if (key_compare(e->key(), key) > 0) return nullptr;
      ++next_;
    }
    return nullptr;
  }

 private:
  const std::vector<const ListedEntry*>& entries_;
  size_t next_ = 0;
};

class Comparison {
 public:
  explicit Comparison(const CompareRequest& r) : r_(r), src_(*r.source), tgt_(*r.target) {}

  std::optional<ComparisonOutput> run() {
    if (!source_pass()) return std::nullopt;
    pass_entries_ = 0;
    if (!target_pass()) return std::nullopt;
    // A cancel after the last entry (or with no entries at all) still counts.
    if (stopped()) return std::nullopt;
    if (r_.detect_moves) detect_moves();
    link_warnings();
    return std::move(out_);
  }

 private:
  bool stopped() const {
    return r_.cancel->load(std::memory_order_relaxed) || r_.abort->load(std::memory_order_relaxed);
  }
  bool take_entry() {
    if (stopped()) return false;
    r_.counter->fetch_add(1, std::memory_order_relaxed);
    if (r_.progress != nullptr) r_.progress->notify();
    return true;
  }

  void entry(const ListedEntry& e, uint64_t size, PlanAction action, PlanReason reason) {
    ++out_.total_entries;
    if (pass_entries_++ < kMaxSummaryEntries)
      out_.entries.push_back(PlanEntry{e.key(), e.rel_path(), {}, size, e.is_dir(), action, reason});
  }
  void transfer(const ListedEntry& s, PlanAction action) { out_.transfers.push_back({&s, action}); }
  void case_check(const ListedEntry& s, const ListedEntry& t, bool counts_as_update) {
    if (t.rel_path() == s.rel_path() || t.name() == s.name()) return;
    out_.case_fixes.push_back(CaseFix{std::string(t.rel_path()), std::string(s.rel_path()), counts_as_update});
    if (!counts_as_update) return;
    out_.counters.update.files += 1;
    entry(s, s.is_dir() ? 0 : s.size, PlanAction::kUpdate, PlanReason::kCase);
  }

  // Counts a source file below its top-level folder. Keys come in
  // ascending order, so the files below one folder arrive together.
  void count_root_file(KeyRef key) {
    if (!current_root_.empty() && key.size > current_root_.size && key.at(current_root_.size) == '/' &&
        key_equal(key.prefix(current_root_.size), current_root_)) {
      ++out_.source_root_files.back().files;
      return;
    }
    const void* slash = std::memchr(key.data, '/', key.size);
    if (slash == nullptr) return;  // a root file
    current_root_ = key.prefix(static_cast<uint32_t>(static_cast<const char*>(slash) - key.data));
    out_.source_root_files.push_back({current_root_.str(), 1});
  }

  bool source_pass();
  void decide(const ListedEntry& s, const ListedEntry* t);
  bool target_pass();
  void delete_by_itself(const ListedEntry& t);
  void detect_moves();
  template <class TryPair>
  void pair_by_guid(TryPair&& try_pair);
  void link_warnings();

  // A target file the plan deletes: by itself (folder_record 0) or with
  // the folder of that record (index + 1).
  struct GoneFile {
    const ListedEntry* entry;
    uint32_t folder_record;
  };
  std::vector<const ListedEntry*> new_files_;
  std::vector<GoneFile> gone_files_;
  // A target folder the plan deletes: with its own record, or inside the
  // folder of that record.
  struct GoneDir {
    const ListedEntry* entry;
    uint32_t folder_record;
    bool own_record;
  };
  std::vector<GoneDir> gone_dirs_;
  std::vector<const ListedEntry*> new_dirs_;  // source folders the target lacks
  // A gone folder all of whose files moved below one new folder.
  struct FolderMoveFound {
    const GoneDir* dir;
    std::string_view to;
    uint64_t files = 0;
    uint64_t bytes = 0;
    uint64_t dirs = 0;                         // folders below it
    std::vector<const ListedEntry*> new_dirs;  // the new folders it becomes (it included)
  };
  using Pairs = std::unordered_map<const ListedEntry*, const GoneFile*>;
  using SourceOf = std::unordered_map<const ListedEntry*, const ListedEntry*>;  // by the target file
  std::vector<FolderMoveFound> find_folder_moves(const SourceOf& source_of) const;
  void record_moves(const Pairs& pair_of);

  const CompareRequest& r_;
  const TreeListing& src_;
  const TreeListing& tgt_;
  ComparisonOutput out_;
  size_t pass_entries_ = 0;  // plan entries made by the current pass
  KeyRef current_root_;      // the top-level folder of the last counted source file
};

bool Comparison::source_pass() {
  struct Above {
    bool collision = false;
    const ListedEntry* link = nullptr;  // the nearest target link above
  };
  AncestorStack<Above> stack;
  const bool ancestors_matter = src_.any(kCaseCollision) || tgt_.any(kCaseCollision | kInLinks);
  auto extend = [&](const Above& parent, KeyRef prefix, uint32_t hash) {
    Above a = parent;
    const ListedEntry* s = src_.node(prefix, hash);
    const ListedEntry* t = tgt_.node(prefix, hash);
    if ((s != nullptr && s->has(kCaseCollision)) || (t != nullptr && t->has(kCaseCollision))) a.collision = true;
    if (t != nullptr && t->has(kInLinks)) a.link = t;
    return a;
  };
  // The target's node for a key: its entry, or a node in one of the target's
  // other sets (looked up only when the target has any).
  const bool target_sets = tgt_.any(kCaseCollision | kInLinks | kOutsideScopeRoot);
  SortedCursor target_entries(tgt_.sorted_entries());
  for (const ListedEntry* s : src_.sorted_entries()) {
    if (!take_entry()) return false;
    const KeyRef key = s->key();
    if (!s->is_dir()) {
      ++out_.source_files;
      count_root_file(key);
    }
    const ListedEntry* t = target_entries.find(key, s->hash);
    if (t == nullptr && target_sets) t = tgt_.node(key, s->hash);
    Above above;
    if (ancestors_matter) above = stack.of(key, extend);
    if (above.collision || (t != nullptr && t->has(kCaseCollision))) continue;
    const ListedEntry* link = (t != nullptr && t->has(kInLinks)) ? t : above.link;
    if (link != nullptr) {
      link->mark |= kLinkBlockedSource;
      continue;
    }
    if (t != nullptr && t->has(kOutsideScopeRoot) && !key.has_parent()) {
      out_.warnings.push_back("Skipped " + std::string(s->rel_path()) +
                              ": the target has a folder with that name outside the sync scope.");
      continue;
    }
    decide(*s, (t != nullptr && t->has(kInEntries)) ? t : nullptr);
  }
  return true;
}

void Comparison::decide(const ListedEntry& s, const ListedEntry* t) {
  PlanCounters& c = out_.counters;
  if (s.is_dir()) {
    if (t == nullptr) {
      if (!s.has(kListedParent)) entry(s, 0, PlanAction::kCopy, PlanReason::kNew);
      out_.folders_to_create.emplace_back(s.rel_path());
      new_dirs_.push_back(&s);
    } else if (t->is_dir()) {
      case_check(s, *t, true);
    } else {
      entry(s, 0, PlanAction::kUpdate, PlanReason::kType);
      c.update.files += 1;
      c.replaced.files += 1;
      c.replaced.bytes += t->size;
      out_.file_deletes.push_back(FileDelete{std::string(t->rel_path()), true});
      out_.folders_to_create.emplace_back(s.rel_path());
    }
    return;
  }
  const uint64_t z = s.size;
  if (t == nullptr) {
    entry(s, z, PlanAction::kCopy, PlanReason::kNew);
    c.copy.files += 1;
    c.copy.bytes += z;
    transfer(s, PlanAction::kCopy);
    new_files_.push_back(&s);
  } else if (t->is_dir()) {
    entry(s, z, PlanAction::kUpdate, PlanReason::kType);
    c.update.files += 1;
    c.update.bytes += z;
    out_.folder_deletes.push_back(FolderDelete{std::string(t->rel_path()), 0, 0, true});
    t->mark = (t->mark & ~kDeleteIndexMask) | static_cast<uint32_t>(out_.folder_deletes.size());
    transfer(s, PlanAction::kUpdate);
  } else if (t->size != z) {
    entry(s, z, PlanAction::kUpdate, PlanReason::kSize);
    c.update.files += 1;
    c.update.bytes += z;
    c.replaced.files += 1;
    c.replaced.bytes += t->size;
    transfer(s, PlanAction::kUpdate);
    case_check(s, *t, false);
  } else if (!times_match(s.modified, t->modified)) {
    entry(s, z, PlanAction::kVerify, PlanReason::kMtime);
    c.verify.files += 1;
    c.verify.bytes += z;
    transfer(s, PlanAction::kVerify);
    case_check(s, *t, false);
  } else {
    c.unchanged.files += 1;
    c.unchanged.bytes += z;
    case_check(s, *t, true);
  }
}

bool Comparison::target_pass() {
  struct Above {
    bool keep = false;                     // some ancestor protects everything below it
    bool source_folder = false;            // this prefix is a folder in the source's entries
    const ListedEntry* deleted = nullptr;  // the nearest ancestor with a folder-delete record
  };
  AncestorStack<Above> stack;
  constexpr uint8_t kProtects = kInLinks | kIncomplete | kCaseCollision;
  auto extend = [&](const Above& parent, KeyRef prefix, uint32_t hash) {
    Above a;
    const ListedEntry* s = src_.node(prefix, hash);
    const ListedEntry* t = tgt_.node(prefix, hash);
    a.keep = parent.keep || (s != nullptr && (s->flags & kProtects) != 0) || (t != nullptr && t->has(kCaseCollision));
    a.source_folder = s != nullptr && s->has(kInEntries) && s->is_dir();
    a.deleted = (t != nullptr && (t->mark & kDeleteIndexMask) != 0) ? t : parent.deleted;
    return a;
  };
  const bool source_sets = src_.any(kProtects | kOutsideScopeRoot);
  SortedCursor source_entries(src_.sorted_entries());
  for (const ListedEntry* t : tgt_.sorted_entries()) {
    if (!take_entry()) return false;
    if (!t->is_dir()) ++out_.target_files;
    const KeyRef key = t->key();
    if (source_entries.find(key, t->hash) != nullptr) continue;  // the source pass decided
    const ListedEntry* s = source_sets ? src_.node(key, t->hash) : nullptr;
    const Above& above = stack.of(key, extend);
    if (above.keep || (s != nullptr && (s->flags & kProtects) != 0)) continue;
    if (!stack.has_parent()) {
      if (s != nullptr && s->has(kOutsideScopeRoot)) continue;
      delete_by_itself(*t);
      continue;
    }
    if (above.source_folder) {
      delete_by_itself(*t);
      continue;
    }
    if (above.deleted == nullptr) continue;
    FolderDelete& record = out_.folder_deletes[(above.deleted->mark & kDeleteIndexMask) - 1];
    if (t->is_dir()) {
      record.dirs += 1;
      out_.counters.delete_dirs += 1;
      gone_dirs_.push_back({t, above.deleted->mark & kDeleteIndexMask, false});
    } else {
      record.files += 1;
      out_.counters.del.files += 1;
      out_.counters.del.bytes += t->size;
      gone_files_.push_back({t, above.deleted->mark & kDeleteIndexMask});
    }
  }
  return true;
}

void Comparison::delete_by_itself(const ListedEntry& t) {
  if (t.is_dir()) {
    out_.folder_deletes.push_back(FolderDelete{std::string(t.rel_path()), 0, 0, false});
    t.mark = (t.mark & ~kDeleteIndexMask) | static_cast<uint32_t>(out_.folder_deletes.size());
    out_.counters.delete_dirs += 1;
    entry(t, 0, PlanAction::kDelete, PlanReason::kExtra);
    gone_dirs_.push_back({&t, static_cast<uint32_t>(out_.folder_deletes.size()), true});
  } else {
    out_.file_deletes.push_back(FileDelete{std::string(t.rel_path()), false});
    out_.counters.del.files += 1;
    out_.counters.del.bytes += t.size;
    entry(t, t.size, PlanAction::kDelete, PlanReason::kExtra);
    gone_files_.push_back({&t, 0});
  }
}

// A new source file and a deleted target file are one file moved when they
// have the same size and time (2 s rule) and either are ".meta" files with
// the same `guid:` (or the assets of such a pair), or have the same name
// and no other new or deleted file shares that name and size. Candidates
// that are not unique are never guessed at. Both sides come from the plan,
// so nothing the plan protects (links, unreadable folders, letter-case
// collisions) is ever moved. A destination below a folder whose letter case
// is fixed, or below a target file that becomes a folder, is left to copy
// and delete: moves run first, before those changes.
void Comparison::detect_moves() {
  if (new_files_.empty() || gone_files_.empty()) return;
  std::unordered_set<std::string_view> changing_folders;
  for (const CaseFix& fix : out_.case_fixes) changing_folders.insert(fix.wanted_path);
  for (const FileDelete& d : out_.file_deletes)
    if (d.counts_as_update) changing_folders.insert(d.path);
  auto below_a_change = [&](std::string_view path) {
    for (size_t slash = path.rfind('/'); slash != std::string_view::npos && slash > 0;
         slash = path.rfind('/', slash - 1)) {
      if (changing_folders.count(path.substr(0, slash)) != 0) return true;
    }
    return false;
  };
  std::unordered_map<const ListedEntry*, const GoneFile*> pair_of;  // by the source file
  std::unordered_set<const ListedEntry*> paired_targets;
  auto try_pair = [&](const ListedEntry& s, const GoneFile& g) {
    const ListedEntry& t = *g.entry;
    if (s.size != t.size || !times_match(s.modified, t.modified) || below_a_change(s.rel_path())) return false;
    if (pair_of.count(&s) != 0 || paired_targets.count(&t) != 0) return false;
    pair_of.emplace(&s, &g);
    paired_targets.insert(&t);
    return true;
  };
  if (r_.read_meta_guid) pair_by_guid(try_pair);

  struct Candidates {
    const ListedEntry* source = nullptr;
    const GoneFile* target = nullptr;
    uint32_t sources = 0;
    uint32_t targets = 0;
  };
  auto key_of = [](const ListedEntry& e) { return std::string(e.name()) + '/' + std::to_string(e.size); };
  std::unordered_map<std::string, Candidates> by_key;
  for (const ListedEntry* s : new_files_) {
    Candidates& c = by_key[key_of(*s)];
    c.source = s;
    ++c.sources;
  }
  for (const GoneFile& g : gone_files_) {
    auto it = by_key.find(key_of(*g.entry));
    if (it == by_key.end()) continue;
    it->second.target = &g;
    ++it->second.targets;
  }
  for (const ListedEntry* s : new_files_) {
    const Candidates& cand = by_key[key_of(*s)];
    if (cand.sources == 1 && cand.targets == 1) try_pair(*s, *cand.target);
  }
  if (!pair_of.empty()) record_moves(pair_of);
}

// Takes the pairs out of the copies and deletions and makes them moves;
// a folder whose every file moved becomes one entry.
void Comparison::record_moves(const Pairs& pair_of) {
  SourceOf source_of;
  for (const auto& [s, g] : pair_of) source_of.emplace(g->entry, s);
  std::vector<FolderMoveFound> folders = find_folder_moves(source_of);
  std::unordered_set<std::string_view> moved_folders;
  for (const FolderMoveFound& f : folders) moved_folders.insert(f.dir->entry->rel_path());
  auto in_a_moved_folder = [&](std::string_view path) {
    if (moved_folders.empty()) return false;
    for (size_t slash = path.rfind('/'); slash != std::string_view::npos && slash > 0;
         slash = path.rfind('/', slash - 1)) {
      if (moved_folders.count(path.substr(0, slash)) != 0) return true;
    }
    return false;
  };

  std::unordered_set<std::string_view> moved_from, moved_to;
  std::vector<FileMove> moves;
  PlanCounters& c = out_.counters;
  for (const ListedEntry* s : new_files_) {
    auto found = pair_of.find(s);
    if (found == pair_of.end()) continue;
    const GoneFile& g = *found->second;
    const ListedEntry& t = *g.entry;
    s->mark |= kMovedHere;
    moved_from.insert(t.rel_path());
    moved_to.insert(s->rel_path());
    moves.push_back(FileMove{std::string(t.rel_path()), std::string(s->rel_path()), s->size});
    c.copy.files -= 1;
    c.copy.bytes -= s->size;
    c.del.files -= 1;
    c.del.bytes -= t.size;
    c.move.files += 1;
    c.move.bytes += s->size;
    if (g.folder_record != 0) {
      out_.folder_deletes[g.folder_record - 1].files -= 1;
    } else {
      out_.total_entries -= 1;  // its delete entry
    }
    if (in_a_moved_folder(t.rel_path())) {
      out_.total_entries -= 1;  // its copy entry: the folder's entry stands for it
      continue;
    }
    // The copy entry gives way to the move entry.
    out_.entries.push_back(
        PlanEntry{s->key(), s->rel_path(), t.rel_path(), s->size, false, PlanAction::kMove, PlanReason::kMoved});
  }

  // A moved folder is neither deleted nor created, nor are the folders it
  // holds.
  std::unordered_set<std::string_view> created_by_moves;
  std::vector<uint8_t> dropped_records(out_.folder_deletes.size());
  for (const FolderMoveFound& f : folders) {
    const ListedEntry& from = *f.dir->entry;
    const ListedEntry& to = *f.new_dirs.front();
    out_.entries.push_back(
        PlanEntry{to.key(), to.rel_path(), from.rel_path(), f.bytes, true, PlanAction::kMove, PlanReason::kMoved});
    out_.total_entries += 1;
    out_.folder_moves.push_back(FolderMove{std::string(from.rel_path()), std::string(to.rel_path()), f.files, f.bytes});
    c.delete_dirs -= 1 + f.dirs;
    if (f.dir->own_record) {
      dropped_records[f.dir->folder_record - 1] = 1;
      out_.total_entries -= 1;  // its delete entry
    } else {
      out_.folder_deletes[f.dir->folder_record - 1].dirs -= 1 + f.dirs;
    }
    for (const ListedEntry* d : f.new_dirs) {
      created_by_moves.insert(d->rel_path());
      if (!d->has(kListedParent)) out_.total_entries -= 1;  // its copy entry
    }
  }
  std::erase_if(out_.transfers,
                [](const ComparisonOutput::PlannedTransfer& p) { return (p.source->mark & kMovedHere) != 0; });
  std::erase_if(out_.file_deletes,
                [&](const FileDelete& d) { return !d.counts_as_update && moved_from.count(d.path) != 0; });
  std::erase_if(out_.entries, [&](const PlanEntry& e) {
    if (e.action == PlanAction::kMove) return false;
    if (e.is_dir) {
      if (e.action == PlanAction::kCopy) return created_by_moves.count(e.path) != 0;
      return e.action == PlanAction::kDelete && moved_folders.count(e.path) != 0;
    }
    if (e.action == PlanAction::kDelete) return moved_from.count(e.path) != 0;
    return e.action == PlanAction::kCopy && moved_to.count(e.path) != 0;
  });
  if (!folders.empty()) {
    size_t i = 0;
    std::erase_if(out_.folder_deletes, [&](const FolderDelete&) { return dropped_records[i++] != 0; });
  }
  out_.moves = std::move(moves);
}

// A target folder the plan deletes is moved as a whole when every file
// below it moved to the same place below one folder the target lacks, every
// folder below it has its counterpart there, and nothing below it is kept
// (a link, a folder not read completely, a letter-case collision). Only the
// topmost such folder is moved; a folder at the top of the tree never is.
std::vector<Comparison::FolderMoveFound> Comparison::find_folder_moves(const SourceOf& source_of) const {
  std::vector<FolderMoveFound> out;
  if (gone_dirs_.empty() || new_dirs_.empty()) return out;
  struct Info {
    const GoneDir* dir = nullptr;
    std::string_view to;
    bool ok = true;
    uint64_t files = 0;
    uint64_t bytes = 0;
    uint64_t dirs = 0;
  };
  std::unordered_map<std::string_view, Info> gone;
  for (const GoneDir& d : gone_dirs_) gone[d.entry->rel_path()].dir = &d;
  std::unordered_map<std::string_view, const ListedEntry*> created;
  for (const ListedEntry* d : new_dirs_) created.emplace(d->rel_path(), d);
  // Calls visit(info, rest) for each gone folder above `path`, nearest
  // first, with the part of `path` below it.
  auto for_gone_ancestors = [&](std::string_view path, auto&& visit) {
    for (size_t slash = path.rfind('/'); slash != std::string_view::npos && slash > 0;
         slash = path.rfind('/', slash - 1)) {
      auto it = gone.find(path.substr(0, slash));
      if (it == gone.end()) return;
      visit(it->second, path.substr(slash + 1));
    }
  };
  for (const GoneFile& g : gone_files_) {
    auto pair = source_of.find(g.entry);
    const std::string_view to = pair != source_of.end() ? pair->second->rel_path() : std::string_view();
    for_gone_ancestors(g.entry->rel_path(), [&](Info& info, std::string_view rest) {
      info.files += 1;
      info.bytes += g.entry->size;
      if (to.size() <= rest.size() + 1 || !to.ends_with(rest) || to[to.size() - rest.size() - 1] != '/') {
        info.ok = false;
        return;
      }
      const std::string_view dest = to.substr(0, to.size() - rest.size() - 1);
      if (info.to.empty()) info.to = dest;
      if (info.to != dest) info.ok = false;
    });
  }
  for (const ListedEntry* kept : tgt_.nodes_with(kInLinks | kIncomplete | kCaseCollision))
    for_gone_ancestors(kept->rel_path(), [](Info& info, std::string_view) { info.ok = false; });
  for (const GoneDir& d : gone_dirs_) {
    for_gone_ancestors(d.entry->rel_path(), [&](Info& info, std::string_view rest) {
      info.dirs += 1;
      if (!info.ok || info.to.empty()) return;
      if (created.count(std::string(info.to) + '/' + std::string(rest)) == 0) info.ok = false;
    });
  }
  auto movable = [&](const Info& info) {
    if (!info.ok || info.files == 0 || info.to.empty()) return false;
    const std::string_view from = info.dir->entry->rel_path();
    if (from.find('/') == std::string_view::npos || info.to.find('/') == std::string_view::npos) return false;
    if (info.dir->own_record && out_.folder_deletes[info.dir->folder_record - 1].replaced_by_file) return false;
    return created.count(info.to) != 0;
  };
  std::unordered_map<std::string_view, size_t> found;  // index in `out` by the moved folder's path
  for (const GoneDir& d : gone_dirs_) {
    const Info& info = gone.at(d.entry->rel_path());
    if (!movable(info)) continue;
    bool topmost = true;
    for_gone_ancestors(d.entry->rel_path(),
                       [&](Info& above, std::string_view) { topmost = topmost && !movable(above); });
    if (!topmost) continue;
    found.emplace(d.entry->rel_path(), out.size());
    out.push_back(FolderMoveFound{&d, info.to, info.files, info.bytes, info.dirs, {created.at(info.to)}});
  }
  if (found.empty()) return out;
  for (const GoneDir& d : gone_dirs_) {
    for_gone_ancestors(d.entry->rel_path(), [&](Info& above, std::string_view rest) {
      auto it = found.find(above.dir->entry->rel_path());
      if (it == found.end()) return;
      FolderMoveFound& f = out[it->second];
      f.new_dirs.push_back(created.at(std::string(f.to) + '/' + std::string(rest)));
    });
  }
  return out;
}

// Pairs new and deleted ".meta" files by their `guid:`, and then their
// assets (the name without ".meta", beside it), whatever their names: a
// renamed asset keeps its guid. Only a ".meta" with a file of the same size
// and time on the other side is read; a guid found on more than one
// candidate of a side pairs nothing.
template <class TryPair>
void Comparison::pair_by_guid(TryPair&& try_pair) {
  std::vector<const ListedEntry*> sources;
  std::vector<const GoneFile*> targets;
  for (const ListedEntry* s : new_files_)
    if (key_ends_with_meta(s->name_key())) sources.push_back(s);
  if (sources.empty()) return;
  for (const GoneFile& g : gone_files_)
    if (key_ends_with_meta(g.entry->name_key())) targets.push_back(&g);
  if (targets.empty()) return;

  // Which have a file of the same size and time on the other side: both
  // sides in order of size and time, each swept against the other.
  auto before = [](const ListedEntry& a, const ListedEntry& b) {
    return a.size != b.size ? a.size < b.size : a.modified < b.modified;
  };
  std::sort(sources.begin(), sources.end(), [&](auto a, auto b) { return before(*a, *b); });
  std::sort(targets.begin(), targets.end(), [&](auto a, auto b) { return before(*a->entry, *b->entry); });
  struct EntryOf {
    const ListedEntry* operator()(const ListedEntry* e) const { return e; }
    const ListedEntry* operator()(const GoneFile* g) const { return g->entry; }
  };
  const EntryOf entry_of;
  auto matched = [&](const auto& these, const auto& others) {
    std::vector<uint8_t> out(these.size());
    size_t first = 0;  // the first of `others` not below the current window
    for (size_t i = 0; i < these.size(); ++i) {
      const ListedEntry& a = *entry_of(these[i]);
      while (first < others.size()) {
        const ListedEntry& b = *entry_of(others[first]);
        if (b.size > a.size || (b.size == a.size && (b.modified >= a.modified || times_match(a.modified, b.modified))))
          break;
        ++first;
      }
      if (first == others.size()) break;
      const ListedEntry& b = *entry_of(others[first]);
      out[i] = b.size == a.size && times_match(a.modified, b.modified);
    }
    return out;
  };
  const std::vector<uint8_t> source_matched = matched(sources, targets);
  const std::vector<uint8_t> target_matched = matched(targets, sources);

  struct Holders {
    const ListedEntry* source = nullptr;
    const GoneFile* target = nullptr;
    uint32_t sources = 0;
    uint32_t targets = 0;
  };
  std::unordered_map<std::string, Holders> by_guid;
  std::vector<std::optional<std::string>> source_guids(sources.size());
  for (size_t i = 0; i < sources.size(); ++i) {
    if (source_matched[i] == 0) continue;
    source_guids[i] = r_.read_meta_guid(true, sources[i]->rel_path());
    if (!source_guids[i]) continue;
    Holders& h = by_guid[*source_guids[i]];
    h.source = sources[i];
    ++h.sources;
  }
  if (by_guid.empty()) return;
  for (size_t j = 0; j < targets.size(); ++j) {
    if (target_matched[j] == 0) continue;
    std::optional<std::string> guid = r_.read_meta_guid(false, targets[j]->entry->rel_path());
    if (!guid) continue;
    auto it = by_guid.find(*guid);
    if (it == by_guid.end()) continue;
    it->second.target = targets[j];
    ++it->second.targets;
  }
  // The ".meta" pairs first, then their assets (an asset may itself be a
  // ".meta" file paired by its own guid).
  std::vector<const Holders*> pairs;
  for (const std::optional<std::string>& guid : source_guids) {
    if (!guid) continue;
    const Holders& h = by_guid[*guid];
    if (h.sources == 1 && h.targets == 1 && try_pair(*h.source, *h.target)) pairs.push_back(&h);
  }
  if (pairs.empty()) return;
  // The assets, found by key among the new and the deleted files.
  std::unordered_multimap<uint32_t, const ListedEntry*> new_by_hash;
  std::unordered_multimap<uint32_t, const GoneFile*> gone_by_hash;
  for (const ListedEntry* s : new_files_) new_by_hash.emplace(s->hash, s);
  for (const GoneFile& g : gone_files_) gone_by_hash.emplace(g.entry->hash, &g);
  auto asset_of = [&](const auto& by_hash, const ListedEntry& meta) {
    const KeyRef asset = meta.key().prefix(meta.key().size - 5);  // without ".meta"
    auto [from, to] = by_hash.equal_range(key_hash(asset));
    for (auto it = from; it != to; ++it)
      if (key_equal(entry_of(it->second)->key(), asset)) return it->second;
    return decltype(from->second){};
  };
  for (const Holders* h : pairs) {
    const ListedEntry* asset = asset_of(new_by_hash, *h->source);
    const GoneFile* old = asset_of(gone_by_hash, *h->target->entry);
    if (asset != nullptr && old != nullptr) try_pair(*asset, *old);
  }
}

void Comparison::link_warnings() {
  for (const ListedEntry* link : src_.nodes_with(kInLinks))
    out_.warnings.push_back("Skipped symbolic link / junction in source (not followed): " +
                            std::string(link->rel_path()));
  for (const ListedEntry* link : tgt_.nodes_with(kInLinks)) {
    bool in_deleted_folder = false;
    for (KeyRef k = link->key(); k.has_parent() && !in_deleted_folder;) {
      k = k.parent();
      const ListedEntry* t = tgt_.node(k);
      in_deleted_folder = t != nullptr && (t->mark & kDeleteIndexMask) != 0;
    }
    const std::string path(link->rel_path());
    if (in_deleted_folder) {
      out_.warnings.push_back("Symbolic link / junction in a target folder being deleted: " + path +
                              " (only the link itself is removed, its destination is not touched)");
    } else if ((link->mark & kLinkBlockedSource) != 0) {
      out_.warnings.push_back("Skipped symbolic link / junction in target: " + path +
                              " (left untouched; the source content at this path is not synced)");
    } else {
      out_.warnings.push_back("Skipped symbolic link / junction in target: " + path + " (left untouched)");
    }
  }
}

}  // namespace

std::optional<ComparisonOutput> compare_listings(const CompareRequest& request) { return Comparison(request).run(); }

}  // namespace vellamir::scan
