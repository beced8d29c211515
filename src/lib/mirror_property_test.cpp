// The promise of a sync, checked on generated trees: after scan + sync the
// target mirrors the source within the scope, byte for byte and with the
// source's modification times; everything outside the scope, every
// never-synced folder, every link and everything links point to is as it
// was; and a second scan finds nothing to do. Some target files and
// folders sit in another place, so the sync moves them. Undo of that sync gives the
// target back byte for byte with its times, and undo of the undo gives the
// synced target back, also after a sync killed at any file operation.
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "fsutil/fault_injection.h"
#include "fsutil/metadata.h"
#include "lib/core.h"
#include "testing/scoped_env.h"
#include "testing/std_path.h"
#include "testing/temp_dir.h"
#ifndef _WIN32
#include "testing/child_process.h"
#endif

namespace vellamir {
namespace {

namespace stdfs = std::filesystem;
using json = nlohmann::ordered_json;

// ---- The generated trees, as a model before they go to disk ----

struct Node {
  enum Kind { kFile, kFolder, kLink } kind = kFile;
  std::string content;
  int64_t mtime = 0;  // whole seconds since 1970
  bool read_only = false;
  std::string link_to;
};
using Tree = std::map<std::string, Node>;  // relative path -> node; a parent sorts before its children

std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string swap_ascii_case(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
    else if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

std::string parent_path(const std::string& p) {
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? std::string() : p.substr(0, slash);
}

std::string leaf(const std::string& p) {
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string top(const std::string& p) { return p.substr(0, p.find('/')); }

std::string join(const std::string& parent, const std::string& name) {
  return parent.empty() ? name : parent + "/" + name;
}

class Generator {
 public:
  Generator(uint32_t seed, std::string outside) : rng_(seed), outside_(std::move(outside)) {}

  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  std::string content() {
    static const int kSizes[] = {0, 1, 7, 100, 1000, 4096, 5000, 70000};
    int size = kSizes[below(8)] + below(3);
    std::string s(static_cast<size_t>(size), '\0');
    for (char& c : s) c = static_cast<char>(below(256));
    return s;
  }
  int64_t mtime() { return 1'500'000'000 + below(100'000'000); }

  // A name unique in its folder whatever the letter case (the counter makes
  // it so); mixed case so that case variants differ.
  std::string name(bool folder) {
    static const char* const kBases[] = {"Tex", "model", "README", "Scene", "shader", "Ärger", "data", "Mat"};
    static const char* const kExtensions[] = {".png", ".MAT", ".cs", "", ".meta", ".Prefab"};
    std::string n = std::string(kBases[below(8)]) + std::to_string(counter_++);
    if (!folder) n += kExtensions[below(6)];
    return n;
  }

  Node file() {
    Node n;
    n.content = content();
    n.mtime = mtime();
    n.read_only = chance(0.15);
    return n;
  }
  Node folder() { return Node{Node::kFolder, {}, 0, false, {}}; }
  Node link() {
    Node n{Node::kLink, {}, 0, false, {}};
    n.link_to = chance(0.5) ? outside_ : outside_ + "/precious.txt";
    return n;
  }

  // Random files, folders and (rarely) links below `path`.
  void subtree(Tree& tree, const std::string& path, int depth) {
    int children = below(depth == 0 ? 14 : 8);
    for (int i = 0; i < children; ++i) {
      if (depth < 3 && chance(0.3)) {
        std::string p = join(path, name(true));
        tree[p] = folder();
        subtree(tree, p, depth + 1);
      } else if (chance(0.05)) {
        tree[join(path, "link" + std::to_string(counter_++))] = link();
      } else {
        tree[join(path, name(false))] = file();
      }
    }
  }

  uint32_t counter_ = 0;

 private:
  std::mt19937 rng_;
  std::string outside_;
};

struct Scenario {
  std::vector<std::string> scope;
  bool root_files = true;
  Tree source;
  Tree target;
};

bool scope_has(const Scenario& s, const std::string& name) {
  for (const auto& f : s.scope)
    if (lower_ascii(f) == lower_ascii(name)) return true;
  return false;
}

// The target as it was before the sync, grown from the source entry by
// entry: the same, missing, changed, renamed in letter case, replaced by
// the other kind, or accompanied by extra entries and links.
void derive_target(Generator& g, const Scenario& s, const std::string& source_dir, const std::string& target_dir,
                   Tree& target) {
  for (auto it = s.source.upper_bound(source_dir.empty() ? "" : source_dir + "/"); it != s.source.end(); ++it) {
    const std::string& path = it->first;
    if (!source_dir.empty() && path.compare(0, source_dir.size() + 1, source_dir + "/") != 0) break;
    if (parent_path(path) != source_dir) continue;
    const Node& node = it->second;
    if (node.kind == Node::kLink) continue;  // a link's name is found nowhere in the target
    std::string name = g.chance(0.12) ? swap_ascii_case(leaf(path)) : leaf(path);
    std::string here = join(target_dir, name);
    if (node.kind == Node::kFolder) {
      double r = g.below(100) / 100.0;
      if (r < 0.1) continue;  // missing
      if (r < 0.2) {          // a file where the source has a folder
        target[here] = g.file();
        continue;
      }
      if (r < 0.3) {  // the folder under another name, as it is: a folder move
        const std::string old_folder = join(target_dir, "Was" + std::to_string(g.counter_++));
        target[old_folder] = g.folder();
        for (auto below = s.source.upper_bound(path + "/");
             below != s.source.end() && below->first.compare(0, path.size() + 1, path + "/") == 0; ++below) {
          if (below->second.kind != Node::kLink) target[old_folder + below->first.substr(path.size())] = below->second;
        }
        continue;
      }
      target[here] = g.folder();
      derive_target(g, s, path, here, target);
      continue;
    }
    Node copy = node;
    copy.read_only = g.chance(0.2);
    int r = g.below(100);
    if (r < 10) continue;  // missing
    if (r < 20) {          // same size, other bytes, another time: verify finds a change
      std::string changed = copy.content;
      if (changed.empty()) continue;
      changed[changed.size() / 2] = static_cast<char>(changed[changed.size() / 2] ^ 0x5a);
      copy.content = changed;
      copy.mtime -= 1000;
    } else if (r < 30) {  // same bytes, another time: verify finds them identical
      copy.mtime += 1000;
    } else if (r < 40) {  // another size
      copy.content += "more";
      copy.mtime = g.mtime();
    } else if (r < 45) {  // a folder where the source has a file
      target[here] = g.folder();
      g.subtree(target, here, 2);
      continue;
    } else if (r < 58) {  // the same file in another folder: a move
      const std::string old_folder = join(target_dir, "Moved" + std::to_string(g.counter_++));
      target[old_folder] = g.folder();
      target[join(old_folder, leaf(path))] = copy;
      continue;
    }
    target[here] = copy;
  }
  // Entries only the target has, and links in the target.
  int extras = g.below(3);
  for (int i = 0; i < extras; ++i) {
    std::string here = join(target_dir, "x" + g.name(g.chance(0.4)));
    if (here.back() >= '0' && here.back() <= '9') {
      target[here] = g.folder();
      g.subtree(target, here, 2);
    } else {
      target[here] = g.file();
    }
  }
  if (g.chance(0.15)) target[join(target_dir, "tlink" + std::to_string(g.counter_++))] = g.link();
}

Scenario generate(uint32_t seed, const std::string& outside) {
  Generator g(seed, outside);
  Scenario s;
  s.scope = {"Assets"};
  if (g.chance(0.5)) s.scope.push_back("Packages");
  if (g.chance(0.5)) s.scope.push_back("ProjectSettings");
  s.root_files = g.chance(0.5);

  // Source: the scope folders (one may be missing), the same names outside
  // the scope, never-synced folders and root files.
  for (const char* top_name : {"Assets", "Packages", "ProjectSettings", "Extra"}) {
    if (std::string(top_name) != "Assets" && g.chance(0.2)) continue;
    s.source[top_name] = g.folder();
    g.subtree(s.source, top_name, 0);
  }
  if (seed % 2 == 0) {  // one file large enough for the chunked copy
    Node big = g.file();
    big.content = std::string(8 * 1024 * 1024 + 1234, 'b');
    big.content[5000] = 'x';
    s.source["Assets/Big.bin"] = big;
  }
  for (const char* never : {"Library", "Temp", ".git"}) {
    s.source[never] = g.folder();
    g.subtree(s.source, never, 1);
  }
  for (int i = 0; i < 3; ++i) s.source["root" + std::to_string(i) + ".txt"] = g.file();

  // Target: derived from the source within the scope folders, with the
  // scope folder itself sometimes in other letter case.
  for (const auto& [path, node] : s.source) {
    if (path.find('/') != std::string::npos || node.kind != Node::kFolder) continue;
    if (path == "Library" || path == "Temp" || path == ".git") continue;
    if (g.chance(0.1)) continue;  // the target lacks this top folder
    std::string name = g.chance(0.1) ? swap_ascii_case(path) : path;
    s.target[name] = g.folder();
    derive_target(g, s, path, name, s.target);
  }
  // A scope folder only the target has is deleted as a whole.
  if (!s.target.count("ProjectSettings") && !s.source.count("ProjectSettings")) {
    s.target["ProjectSettings"] = g.folder();
    g.subtree(s.target, "ProjectSettings", 1);
  }
  // Assets renamed with their .meta files since the target was synced:
  // the guid pairs them.
  std::string target_assets;
  for (const std::string& name : {std::string("Assets"), swap_ascii_case("Assets")})
    if (s.target.count(name)) target_assets = name;
  for (int i = 0, n = 1 + g.below(3); i < n; ++i) {
    const std::string id = std::to_string(g.counter_++);
    Node asset = g.file();
    Node meta = g.file();
    meta.content = "fileFormatVersion: 2\nguid: ";
    for (int k = 0; k < 32; ++k) meta.content += "0123456789abcdef"[g.below(16)];
    meta.content += "\n";
    s.source["Assets/Renamed" + id + ".png"] = asset;
    s.source["Assets/Renamed" + id + ".png.meta"] = meta;
    if (target_assets.empty()) continue;
    s.target[target_assets + "/Old" + id + ".png"] = asset;
    s.target[target_assets + "/Old" + id + ".png.meta"] = meta;
  }
  for (const char* never : {"Library", "library", "Logs"}) {
    if (!g.chance(0.7)) continue;
    s.target[never] = g.folder();
    g.subtree(s.target, never, 1);
  }
  for (int i = 0; i < 3; ++i) {
    std::string name = "root" + std::to_string(i) + ".txt";
    if (i == 0) s.target[name] = s.source[name];  // unchanged
    if (i == 1) s.target[name] = g.file();        // different
  }
  s.target["troot.txt"] = g.file();  // only in the target
  return s;
}

void materialize(const testing::TempDir& dir, const std::string& root, const Tree& tree) {
  dir.mkdir(root);
  for (const auto& [path, node] : tree) {
    std::string rel = root + "/" + path;
    switch (node.kind) {
      case Node::kFolder:
        dir.mkdir(rel);
        break;
      case Node::kLink:
        dir.symlink(rel, node.link_to);
        break;
      case Node::kFile:
        dir.write(rel, node.content);
        dir.set_mtime(rel, node.mtime);
        if (node.read_only)
          stdfs::permissions(testing::std_path(dir.at(rel)), stdfs::perms::owner_write, stdfs::perm_options::remove);
        break;
    }
  }
}

// ---- What is on disk ----

struct Seen {
  char kind = 'f';  // f file, d folder, l link
  std::string content;
  stdfs::file_time_type mtime{};
  bool writable = true;
  std::string link_to;

  bool operator==(const Seen& o) const {
    return kind == o.kind && content == o.content && (kind != 'f' || mtime == o.mtime) && link_to == o.link_to;
  }
};
using Snapshot = std::map<std::string, Seen>;

std::string read_all(const stdfs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Links are found by the platform layer: Wine shows a link made on Linux
// as what it leads to, and cannot read where it leads. The kept runs at
// the target's root are none of its content.
Snapshot snapshot(const std::string& root_text) {
  Snapshot out;
  const stdfs::path root = testing::std_path(root_text);
  for (auto it = stdfs::recursive_directory_iterator(root); it != stdfs::recursive_directory_iterator(); ++it) {
    std::string rel = testing::generic_utf8_text(it->path().lexically_relative(root));
    if (rel == ".vellamir") {
      it.disable_recursion_pending();
      continue;
    }
    Seen seen;
    auto status = it->symlink_status();
    auto meta = fs::symlink_metadata(testing::utf8_text(it->path()));
    if (stdfs::is_symlink(status) || (meta.ok() && meta->is_link())) {
      seen.kind = 'l';
      std::error_code ec;
      seen.link_to = testing::utf8_text(stdfs::read_symlink(it->path(), ec));
      it.disable_recursion_pending();
    } else if (stdfs::is_directory(status)) {
      seen.kind = 'd';
    } else {
      seen.content = read_all(it->path());
      seen.mtime = stdfs::last_write_time(it->path());
      seen.writable = (status.permissions() & stdfs::perms::owner_write) != stdfs::perms::none;
    }
    out[rel] = std::move(seen);
  }
  return out;
}

bool never_synced(const std::string& name) {
  static const char* const kNames[] = {"library", "temp", "logs", "obj", ".vs", ".git", ".utmp"};
  for (const char* n : kNames)
    if (lower_ascii(name) == n) return true;
  return false;
}

bool in_scope(const Scenario& s, const Snapshot& tree, const std::string& path) {
  std::string first = top(path);
  if (never_synced(first)) return false;
  bool top_is_folder = tree.at(first).kind == 'd';
  if (top_is_folder) return scope_has(s, first);
  return s.root_files;
}

// What the target must hold after the sync.
Snapshot expected_target(const Scenario& s, const Snapshot& source, const Snapshot& before) {
  Snapshot expected;
  std::map<std::string, std::string> source_folder_by_key;
  for (const auto& [path, seen] : source)
    if (seen.kind == 'd') source_folder_by_key[lower_ascii(path)] = path;

  for (const auto& [path, seen] : before) {
    if (!in_scope(s, before, path)) {
      expected[path] = seen;
    } else if (seen.kind == 'l') {
      // A link stays as it is while the folder holding it stays; it moves
      // along when that folder is renamed to the source's letter case.
      auto parent = source_folder_by_key.find(lower_ascii(parent_path(path)));
      if (parent != source_folder_by_key.end()) expected[parent->second + "/" + leaf(path)] = seen;
    }
  }
  for (const auto& [path, seen] : source) {
    if (seen.kind == 'l' || !in_scope(s, source, path)) continue;
    expected[path] = seen;
  }
  return expected;
}

std::string describe(const Seen& s) {
  std::ostringstream out;
  out << s.kind;
  if (s.kind == 'f') out << " " << s.content.size() << " bytes, mtime " << s.mtime.time_since_epoch().count();
  if (s.kind == 'l') out << " -> " << s.link_to;
  return out.str();
}

// ---- The property ----

class MirrorProperty : public ::testing::TestWithParam<std::tuple<uint32_t, int>> {};

TEST_P(MirrorProperty, TargetMirrorsSourceWithinTheScope) {
  const auto [seed, threads] = GetParam();
  testing::TempDir dir;
  dir.mkdir("outside/inner");
  dir.write("outside/precious.txt", "do not touch");
  dir.write("outside/inner/deep.txt", "nor this");
  Scenario s = generate(seed, dir.at("outside"));
  materialize(dir, "src", s.source);
  materialize(dir, "dst", s.target);

  const Snapshot source = snapshot(dir.at("src"));
  const Snapshot before = snapshot(dir.at("dst"));
  const Snapshot outside = snapshot(dir.at("outside"));

  auto dispatcher = make_core_dispatcher(nullptr);
  json scope = {{"folders", s.scope}, {"includeRootFiles", s.root_files}};
  json scan_args = {
      {"source", dir.at("src")}, {"target", dir.at("dst")}, {"scope", scope}, {"opId", 1}, {"threads", threads}};
  CommandOutcome blind;
  {
    testing::ScopedEnv off("VELLAMIR_BENCH_NO_MOVES", "1");
    blind = dispatcher->call_and_wait("scan", scan_args);
    ASSERT_TRUE(blind.ok) << blind.error;
  }
  scan_args["opId"] = 2;
  CommandOutcome plan = dispatcher->call_and_wait("scan", scan_args);
  ASSERT_TRUE(plan.ok) << plan.error;
  EXPECT_GT(plan.value["totalEntries"], 0);
  // Each move takes one copy and one deletion out of the plan, and nothing
  // else; the entries agree with the counts.
  for (const char* field : {"files", "bytes"}) {
    const uint64_t moved = plan.value["move"][field];
    EXPECT_EQ(plan.value["copy"][field].get<uint64_t>() + moved, blind.value["copy"][field].get<uint64_t>()) << field;
    EXPECT_EQ(plan.value["delete"][field].get<uint64_t>() + moved, blind.value["delete"][field].get<uint64_t>())
        << field;
    for (const char* same : {"update", "verify", "unchanged"}) EXPECT_EQ(plan.value[same], blind.value[same]) << same;
  }
  if (!plan.value["entriesTruncated"].get<bool>()) {
    std::map<std::string, uint64_t> files, bytes;
    uint64_t moved_folders = 0;
    for (const auto& entry : plan.value["entries"]) {
      const bool folder = entry["isDir"].get<bool>();
      // A folder moved whole stands for its files and their bytes.
      if (folder && entry["action"] == "move") moved_folders += 1;
      if (folder && entry["action"] != "move") continue;
      files[entry["action"]] += folder ? 0 : 1;
      bytes[entry["action"]] += entry["size"].get<uint64_t>();
    }
    if (moved_folders == 0) {
      EXPECT_EQ(files["move"], plan.value["move"]["files"]);
    }
    EXPECT_LE(files["move"] + moved_folders, plan.value["move"]["files"]);
    EXPECT_EQ(bytes["move"], plan.value["move"]["bytes"]);
    EXPECT_EQ(files["copy"], plan.value["copy"]["files"]);
    EXPECT_EQ(bytes["copy"], plan.value["copy"]["bytes"]);
  }
  CommandOutcome run =
      dispatcher->call_and_wait("run_sync", {{"planId", plan.value["planId"]}, {"opId", 3}, {"threads", threads}});
  ASSERT_TRUE(run.ok) << run.error;
  EXPECT_EQ(run.value["errorCount"], 0) << run.value["errors"].dump(1);
  EXPECT_EQ(run.value["cancelled"], false);
  // Every planned move was a rename; none fell back to copy and delete.
  EXPECT_EQ(run.value["moved"], plan.value["move"]["files"]);
  EXPECT_TRUE(run.value["moveFallbacks"].empty()) << run.value["moveFallbacks"].dump(1);

  const Snapshot after = snapshot(dir.at("dst"));
  const Snapshot expected = expected_target(s, source, before);
  // A file only renamed to the source's letter case, or moved, keeps its
  // attributes as an unchanged file does.
  std::map<std::string, const Seen*> before_by_key;
  for (const auto& [path, seen] : before) before_by_key[lower_ascii(path)] = &seen;
  for (const auto& entry : plan.value["entries"]) {
    if (entry["action"] != "move") continue;
    const std::string from = entry["from"], to = entry["path"];
    before_by_key[lower_ascii(to)] = &before.at(from);
    if (!entry["isDir"].get<bool>()) continue;
    for (auto it = before.upper_bound(from + "/"); it != before.end() && it->first.rfind(from + "/", 0) == 0; ++it)
      before_by_key[lower_ascii(to + it->first.substr(from.size()))] = &it->second;
  }
  for (const auto& [path, want] : expected) {
    auto got = after.find(path);
    if (got == after.end()) {
      ADD_FAILURE() << "missing in the target: " << path << " (" << describe(want) << ")";
      continue;
    }
    EXPECT_TRUE(got->second == want) << path << ": expected " << describe(want) << ", found " << describe(got->second);
    auto was = before_by_key.find(lower_ascii(path));
    bool rewritten = want.kind == 'f' && (was == before_by_key.end() || was->second->content != want.content);
    if (rewritten && in_scope(s, after, path)) {
      EXPECT_TRUE(got->second.writable) << path << " kept read-only";
    }
  }
  for (const auto& [path, seen] : after) {
    if (!expected.count(path)) ADD_FAILURE() << "unexpected in the target: " << path << " (" << describe(seen) << ")";
    EXPECT_EQ(path.find(".vellamir-"), std::string::npos) << "temporary left behind: " << path;
  }
  EXPECT_EQ(snapshot(dir.at("outside")), outside) << "something was written through a link";
  EXPECT_EQ(snapshot(dir.at("src")), source) << "the source changed";

  scan_args["opId"] = 4;
  CommandOutcome again = dispatcher->call_and_wait("scan", scan_args);
  ASSERT_TRUE(again.ok) << again.error;
  EXPECT_EQ(again.value["totalEntries"], 0) << again.value["entries"].dump(1);
}

INSTANTIATE_TEST_SUITE_P(SeedsAndThreads, MirrorProperty,
                         ::testing::Combine(::testing::Values(1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u),
                                            ::testing::Values(1, 3, 8)));

// ---- Undo ----

// Equal in kind, bytes, time, write permission and link.
void expect_same_tree(const Snapshot& want, const Snapshot& got, const std::string& when) {
  for (const auto& [path, w] : want) {
    auto g = got.find(path);
    if (g == got.end()) {
      ADD_FAILURE() << when << ": missing " << path << " (" << describe(w) << ")";
      continue;
    }
    EXPECT_TRUE(g->second == w) << when << ": " << path << ": expected " << describe(w) << ", found "
                                << describe(g->second);
    if (w.kind == 'f') {
      EXPECT_EQ(g->second.writable, w.writable) << when << ": " << path << " write permission";
    }
  }
  for (const auto& [path, g] : got)
    if (!want.count(path)) ADD_FAILURE() << when << ": unexpected " << path << " (" << describe(g) << ")";
}

struct UndoCase {
  testing::TempDir dir;
  Scenario s;
  json scan_args;

  explicit UndoCase(uint32_t seed) {
    dir.mkdir("outside/inner");
    dir.write("outside/precious.txt", "do not touch");
    s = generate(seed, dir.at("outside"));
    materialize(dir, "src", s.source);
    materialize(dir, "dst", s.target);
    json scope = {{"folders", s.scope}, {"includeRootFiles", s.root_files}};
    scan_args = {{"source", dir.at("src")}, {"target", dir.at("dst")}, {"scope", scope}, {"opId", 1}};
  }

  CommandOutcome sync(Dispatcher& d, int threads) {
    scan_args["threads"] = threads;
    CommandOutcome plan = d.call_and_wait("scan", scan_args);
    if (!plan.ok) return plan;
    return d.call_and_wait("run_sync", {{"planId", plan.value["planId"]}, {"opId", 2}, {"threads", threads}});
  }

  json undo(Dispatcher& d) {
    CommandOutcome undone = d.call_and_wait("undo_run", {{"target", dir.at("dst")}, {"opId", 3}});
    EXPECT_TRUE(undone.ok) << undone.error;
    if (undone.ok) {
      EXPECT_EQ(undone.value["errors"].size(), 0u) << undone.value["errors"].dump(1);
    }
    return undone.ok ? undone.value : json();
  }
};

class UndoProperty : public ::testing::TestWithParam<std::tuple<uint32_t, int>> {};

TEST_P(UndoProperty, UndoGivesBackTheTargetAndUndoOfUndoTheSyncedOne) {
  const auto [seed, threads] = GetParam();
  UndoCase c(seed);
  const Snapshot before = snapshot(c.dir.at("dst"));
  auto d = make_core_dispatcher(nullptr);
  CommandOutcome run = c.sync(*d, threads);
  ASSERT_TRUE(run.ok) << run.error;
  ASSERT_EQ(run.value["errorCount"], 0) << run.value["errors"].dump(1);
  ASSERT_TRUE(run.value["keptRun"].is_string());
  const Snapshot synced = snapshot(c.dir.at("dst"));

  json first = c.undo(*d);
  EXPECT_EQ(first["runId"], run.value["keptRun"]);
  EXPECT_EQ(first["movedAside"].size(), 0u) << first["movedAside"].dump();
  expect_same_tree(before, snapshot(c.dir.at("dst")), "after undo");
  c.undo(*d);
  expect_same_tree(synced, snapshot(c.dir.at("dst")), "after undo of the undo");
}

INSTANTIATE_TEST_SUITE_P(SeedsAndThreads, UndoProperty,
                         ::testing::Combine(::testing::Values(1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u),
                                            ::testing::Values(1, 3, 8)));

// A sync ended at once (as kill -9 or a power cut would) before its n-th
// file operation: its journal reached everything it changed, so undo gives
// the target back. A copy's temporary file written before its journal line
// may stay behind; the next sync removes it.
TEST(UndoAfterKill, TheTargetComesBackFromWhereverTheSyncWasCut) {
#ifdef _WIN32
  GTEST_SKIP() << "a sync ended at once in a child process needs fork, which Windows lacks";
#else
  constexpr uint32_t kSeed = 3;
  // The syncs run in children, so that this process starts no thread pool
  // that a fork would cut in half. The first one counts the operations.
  auto sync_in_child = [](UndoCase& c, uint64_t cut, const std::string& count_file) {
    return testing::run_in_child([&] {
      auto d = make_core_dispatcher(nullptr);
      CommandOutcome plan = d->call_and_wait("scan", c.scan_args);
      if (!plan.ok) testing::end_child(2);
      std::atomic<uint64_t> ops{0};
      fs::ScopedFaultHook hook([&](fs::FsOp, std::string_view) -> fs::Fault {
        if (ops.fetch_add(1) + 1 == cut) testing::end_child(9);
        return std::nullopt;
      });
      d->call_and_wait("run_sync", {{"planId", plan.value["planId"]}, {"opId", 2}, {"threads", 3}});
      if (!count_file.empty()) {
        std::ofstream(count_file) << ops.load();
        testing::end_child(0);
      }
      testing::end_child(3);
    });
  };
  uint64_t total = 0;
  {
    UndoCase c(kSeed);
    ASSERT_EQ(sync_in_child(c, 0, c.dir.at("count")), 0);
    std::istringstream(c.dir.read("count")) >> total;
  }
  ASSERT_GT(total, 20u);
  for (uint64_t cut : {uint64_t{1}, uint64_t{3}, total / 8, total / 4, total / 3, total / 2, 2 * total / 3,
                       3 * total / 4, 7 * total / 8, total - 2}) {
    SCOPED_TRACE("cut before file operation " + std::to_string(cut) + " of " + std::to_string(total));
    UndoCase c(kSeed);
    const Snapshot before = snapshot(c.dir.at("dst"));
    ASSERT_EQ(sync_in_child(c, cut, ""), 9);
    auto d = make_core_dispatcher(nullptr);
    CommandOutcome undone = d->call_and_wait("undo_run", {{"target", c.dir.at("dst")}, {"opId", 3}});
    if (!undone.ok) {
      // Cut before the run's journal began: nothing was changed.
      EXPECT_NE(undone.error.find("Nothing to undo"), std::string::npos) << undone.error;
    }
    Snapshot after = snapshot(c.dir.at("dst"));
    for (auto it = after.begin(); it != after.end();) {
      it = it->first.find(".vellamir-tmp") != std::string::npos ? after.erase(it) : std::next(it);
    }
    expect_same_tree(before, after, "after undo of a cut sync");
  }
#endif
}

// What a user changed after the sync survives its undo: moved aside into
// the undo's own run and listed, never lost.
TEST(UndoKeepsUserChanges, AChangedFileIsMovedAsideAndListed) {
  testing::TempDir dir;
  dir.write("src/Assets/new.txt", "new from the source");
  dir.write("src/Assets/both.txt", "source version");
  dir.write("dst/Assets/both.txt", "target version");
  dir.set_mtime("dst/Assets/both.txt", 1'600'000'000);
  auto d = make_core_dispatcher(nullptr);
  json scope = {{"folders", {"Assets"}}, {"includeRootFiles", true}};
  json scan_args = {{"source", dir.at("src")}, {"target", dir.at("dst")}, {"scope", scope}, {"opId", 1}};
  CommandOutcome plan = d->call_and_wait("scan", scan_args);
  ASSERT_TRUE(plan.ok) << plan.error;
  CommandOutcome run = d->call_and_wait("run_sync", {{"planId", plan.value["planId"]}, {"opId", 2}});
  ASSERT_TRUE(run.ok && run.value["errorCount"] == 0) << run.error << run.value.dump();

  dir.write("dst/Assets/new.txt", "the user's own later work");
  dir.write("dst/Assets/extra.txt", "made after the sync");
  CommandOutcome undone = d->call_and_wait("undo_run", {{"target", dir.at("dst")}, {"opId", 3}});
  ASSERT_TRUE(undone.ok) << undone.error;
  EXPECT_EQ(undone.value["movedAside"], json::array({"Assets/new.txt"}));
  EXPECT_EQ(dir.read("dst/Assets/both.txt"), "target version");
  EXPECT_FALSE(dir.exists("dst/Assets/new.txt"));
  EXPECT_EQ(dir.read("dst/Assets/extra.txt"), "made after the sync");
  const std::string aside =
      "dst/.vellamir/runs/" + undone.value["undoRunId"].get<std::string>() + "/files/Assets/new.txt";
  EXPECT_EQ(dir.read(aside), "the user's own later work");
}

}  // namespace

}  // namespace vellamir
