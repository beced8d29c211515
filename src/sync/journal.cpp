/*
 * Turns journal records into lines of JSON and back, and appends or reads them as a file in a run
 * folder. On the way out, append serialises a record with record_to_json and writes the line under
 * a mutex; on the way in, read_journal loads the file, parse_journal cuts it at newlines and
 * parse_record checks each line. Both directions consult the same name table and the same list of
 * required fields per kind, so a change to either affects writing and reading together. The
 * writer's first failure is remembered and stops later appends.
 */
#include "sync/journal.h"

#include <array>
#include <utility>

#include "base/json_input.h"
#include "base/text.h"
#include "scan/sync_scope.h"

namespace vellamir::sync {

namespace {

// Serves both directions, name to kind and kind to name. These strings are the format on disk:
// change one and lines already written with it read back as kUnknown. The count must match the
// entries, since a count too large would add a zeroed pair, kRun with an empty name. kUnknown has
// no entry on purpose.
constexpr std::array<std::pair<RecordKind, std::string_view>, 13> kKindNames = {{
    {RecordKind::kRun, "run"},
    {RecordKind::kFileCreated, "fileCreated"},
    {RecordKind::kFileReplaced, "fileReplaced"},
    {RecordKind::kFileDeleted, "fileDeleted"},
    {RecordKind::kFolderCreated, "folderCreated"},
    {RecordKind::kFolderDeleted, "folderDeleted"},
    {RecordKind::kFolderRestored, "folderRestored"},
    {RecordKind::kFolderRemoved, "folderRemoved"},
    {RecordKind::kCaseRenamed, "caseRenamed"},
    {RecordKind::kTimesSet, "timesSet"},
    {RecordKind::kFileMoved, "fileMoved"},
    {RecordKind::kFolderMoved, "folderMoved"},
    {RecordKind::kEnd, "end"},
}};

RecordKind kind_of(std::string_view name) {
  for (const auto& [kind, text] : kKindNames) {
    if (text == name) return kind;
  }
  return RecordKind::kUnknown;
}

// Which fields each kind must carry; a record without them is damaged.
struct Needs {
  bool path = false, kept = false, to = false, sizes = false, old_sizes = false, temp = false;
};

// The values are positional: path, kept, to, sizes, old_sizes, temp, with trailing ones left out
// being false. So kFileDeleted asks for path, kept and the old sizes. A field inserted into Needs
// anywhere but at the end shifts every row here. Kinds that fall to the empty result carry no
// fields from this table.
Needs needs_of(RecordKind kind) {
  switch (kind) {
    case RecordKind::kFileCreated:
      return {true, false, false, true, false};
    case RecordKind::kFileReplaced:
      return {true, true, false, true, true};
    case RecordKind::kFileDeleted:
      return {true, true, false, false, true};
    case RecordKind::kFolderCreated:
    case RecordKind::kFolderRestored:
    case RecordKind::kFolderRemoved:
      return {true, false, false, false, false};
    case RecordKind::kFolderDeleted:
      return {true, true, false, false, false};
    case RecordKind::kCaseRenamed:
      return {true, false, true, false, false, true};
    case RecordKind::kTimesSet:
      return {true, false, false, true, true};
    case RecordKind::kFileMoved:
      return {true, false, true, true, false};
    case RecordKind::kFolderMoved:
      return {true, false, true, false, false};
    case RecordKind::kRun:
    case RecordKind::kEnd:
    case RecordKind::kUnknown:
      break;
  }
  return {};
}

// A relative path as the plan writes it: components joined by "/", none
// empty, ".", ".." or holding a NUL. A damaged or forged line must never
// send undo outside the target.
bool safe_relative(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  size_t start = 0;
  // The bound is <= so that a trailing slash is seen: for "a/" the second round starts at 2, equal
  // to the size, and finds an empty part, which is refused. With < the path would pass.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string_view part(path.data() + start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    // Checked for the first component only; the same name deeper in the path is accepted.
    if (start == 0 && scan::is_keep_folder(part)) return false;
    start = end + 1;
  }
  return true;
}

constexpr const char* kHexDigits = "0123456789abcdef";

// Names on disk need not be UTF-8, and JSON text must be: a name that is
// not goes in hexadecimal under the key + "Hex", byte for byte.
void write_name(nlohmann::ordered_json& j, const std::string& key, const std::string& name) {
  if (text::to_valid_utf8(name) == name) {
    j[key] = name;
    return;
  }
  // Two lowercase digits per byte, high half first: the byte 0xE9 becomes "e9". hex_value accepts
  // only lowercase, so the two must stay in step.
  std::string hex;
  for (unsigned char c : name) {
    hex.push_back(kHexDigits[c >> 4]);
    hex.push_back(kHexDigits[c & 15]);
  }
  j[key + "Hex"] = hex;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Undoes write_name, and also reads plain string fields. The plain key wins: if it is present but
// not a string, the read fails without trying the "Hex" form. A failure part way through the hex
// leaves `out` partly filled, so callers must not use it after false.
bool read_string(const nlohmann::ordered_json& object, const char* key, std::string& out) {
  auto it = object.find(key);
  if (it != object.end()) {
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
  }
  it = object.find(std::string(key) + "Hex");
  if (it == object.end() || !it->is_string()) return false;
  const std::string& hex = it->get_ref<const std::string&>();
  if (hex.size() % 2 != 0) return false;
  out.clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    int high = hex_value(hex[i]), low = hex_value(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    out.push_back(static_cast<char>(high * 16 + low));
  }
  return true;
}

template <typename T>
bool read_number(const nlohmann::ordered_json& object, const char* key, T& out) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return false;
  // Fractions are already refused. For an unsigned target a value held as unsigned is taken
  // directly, which keeps numbers above the int64_t range; a negative one is refused, because the
  // cast below would turn -1 into a huge size.
  if constexpr (std::is_unsigned_v<T>) {
    if (it->is_number_unsigned()) {
      out = it->get<T>();
      return true;
    }
    if (it->get<int64_t>() < 0) return false;
  }
  out = static_cast<T>(it->get<int64_t>());
  return true;
}

}  // namespace

std::string_view record_kind_name(RecordKind kind) {
  for (const auto& [k, text] : kKindNames) {
    if (k == kind) return text;
  }
  return "unknown";
}

nlohmann::ordered_json record_to_json(const JournalRecord& r) {
  nlohmann::ordered_json j;
  // An unknown kind is written under its original name, but its other fields were not kept by
  // parse_record, so only "kind" comes out.
  j["kind"] = r.kind == RecordKind::kUnknown ? r.kind_name : std::string(record_kind_name(r.kind));
  if (r.kind == RecordKind::kRun) {
    j["version"] = r.version;
    j["id"] = r.run_id;
    j["runKind"] = r.run_kind;
    if (!r.undoes.empty()) j["undoes"] = r.undoes;
    j["started"] = r.started_ms;
    return j;
  }
  const Needs needs = needs_of(r.kind);
  if (needs.path) write_name(j, "path", r.path);
  if (needs.to) write_name(j, "to", r.to);
  if (needs.temp) write_name(j, "temp", r.temp);
  if (needs.kept) write_name(j, "kept", r.kept);
  if (needs.sizes) {
    j["size"] = r.size;
    j["modified"] = r.modified;
  }
  if (needs.old_sizes) {
    j["oldSize"] = r.old_size;
    j["oldModified"] = r.old_modified;
    j["oldAccessed"] = r.old_accessed;
  }
  return j;
}

std::optional<JournalRecord> parse_record(std::string_view line, std::string& reason) {
  json_input::ParseOptions options;
  options.max_depth = 2;
  options.mark_duplicates = false;
  auto parsed = json_input::parse(line, nullptr, options);
  if (!parsed || !parsed->is_object()) {
    reason = "not a journal record";
    return std::nullopt;
  }
  const nlohmann::ordered_json& j = *parsed;
  JournalRecord r;
  if (!read_string(j, "kind", r.kind_name)) {
    reason = "no record kind";
    return std::nullopt;
  }
  r.kind = kind_of(r.kind_name);
  // Returned with no further checks, so for an unknown kind only kind and kind_name are
  // meaningful. Callers must look at the kind before using a path.
  if (r.kind == RecordKind::kUnknown || r.kind == RecordKind::kEnd) return r;
  if (r.kind == RecordKind::kRun) {
    if (!read_number(j, "version", r.version) || !read_string(j, "id", r.run_id) ||
        !read_string(j, "runKind", r.run_kind) || !read_number(j, "started", r.started_ms)) {
      reason = "an incomplete run record";
      return std::nullopt;
    }
    (void)read_string(j, "undoes", r.undoes);
    return r;
  }
  const Needs needs = needs_of(r.kind);
  // Once one check fails, && skips the remaining reads. The partly filled record is then dropped,
  // so a caller gets either every field its kind needs or nothing.
  bool complete = true;
  if (needs.path) complete = complete && read_string(j, "path", r.path) && safe_relative(r.path);
  if (needs.to) complete = complete && read_string(j, "to", r.to) && safe_relative(r.to);
  if (needs.temp) {
    // Unlike the other paths, `temp` must be a single name, so any slash makes the record damaged.
    complete =
        complete && read_string(j, "temp", r.temp) && safe_relative(r.temp) && r.temp.find('/') == std::string::npos;
  }
  if (needs.kept) complete = complete && read_string(j, "kept", r.kept) && safe_relative(r.kept);
  if (needs.sizes) {
    complete = complete && read_number(j, "size", r.size) && read_number(j, "modified", r.modified);
  }
  if (needs.old_sizes) {
    complete = complete && read_number(j, "oldSize", r.old_size) && read_number(j, "oldModified", r.old_modified) &&
               read_number(j, "oldAccessed", r.old_accessed);
  }
  if (!complete) {
    reason = "an incomplete or unsafe \"" + r.kind_name + "\" record";
    return std::nullopt;
  }
  return r;
}

JournalContents parse_journal(std::string_view text) {
  JournalContents contents;
  uint64_t number = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    const bool torn = end == std::string_view::npos;  // the last write did not finish
    if (torn) end = text.size();
    ++number;
    std::string_view line = text.substr(start, end - start);
    // For a torn line this goes one past the size, which ends the loop.
    start = end + 1;
    if (line.empty()) continue;
    std::string reason;
    auto record = torn ? std::nullopt : parse_record(line, reason);
    if (torn) reason = "the line was cut off";
    if (!record) {
      contents.damaged.push_back({number, reason});
      continue;
    }
    if (record->kind == RecordKind::kEnd) contents.ended = true;
    contents.records.push_back(std::move(*record));
  }
  return contents;
}

// Loads the whole journal into memory in 64 KiB steps until a read returns zero bytes. A read
// error discards what was gathered; damaged lines are not errors here and come back inside the
// contents.
fs::Result<JournalContents> read_journal(const fs::Folder& run_folder) {
  auto file = fs::File::open_read_at(run_folder, kJournalName);
  if (!file.ok()) return file.error();
  std::string text;
  std::string buffer(1 << 16, '\0');
  for (;;) {
    auto got = file->read_full(buffer.data(), buffer.size());
    if (!got.ok()) return got.error();
    if (*got == 0) break;
    text.append(buffer.data(), *got);
  }
  return parse_journal(text);
}

fs::Result<std::unique_ptr<JournalWriter>> JournalWriter::create(const fs::Folder& run_folder) {
  auto file = fs::File::create_at(run_folder, kJournalName, 0644);
  if (!file.ok()) return file.error();
  // Plain new, because the constructor is private and std::make_unique could not call it.
  return std::unique_ptr<JournalWriter>(new JournalWriter(std::move(file.value())));
}

fs::Status JournalWriter::append(const JournalRecord& record) {
  std::string line = record_to_json(record).dump();  // names that are not UTF-8 are written as hex
  line.push_back('\n');
  // The line is built before the lock is taken, so threads wait for each other only during the
  // write. The lock also covers the failure_ check, so no append can slip in after another one has
  // failed.
  std::lock_guard lock(mutex_);
  if (failure_) return *failure_;
  fs::Status written = file_.write_all(line.data(), line.size());
  if (!written.ok()) failure_ = written.error();
  return written;
}

}  // namespace vellamir::sync

namespace vellamir::sync {

fs::Status JournalWriter::close() {
  std::lock_guard lock(mutex_);
  if (!file_.valid()) return {};
  fs::Status closed = file_.close();
  // An earlier write error is kept in preference to this one, as it is the first cause.
  if (!closed.ok() && !failure_) failure_ = closed.error();
  return closed;
}

}  // namespace vellamir::sync
