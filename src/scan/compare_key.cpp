/*
 * Makes lower-cased keys for names and folder paths, and compares paths component by component.
 * Lower-casing takes a short way for ASCII text and the full Unicode mapping for the rest. The
 * path comparisons do not change letter case themselves, so callers pass keys that are already
 * lower-cased where case must not count.
 */
#include "scan/compare_key.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/text.h"
#include "fsutil/paths.h"

namespace vellamir::scan {

namespace {

bool is_separator(char c) { return c == '/' || c == fs::kSeparator; }

// The components of a path key; a leading separator (the POSIX root, or
// the "\\" of a Windows share) is a component of its own.
std::vector<std::string_view> components(std::string_view path) {
  // The parts are views into `path` and are valid only as long as its text is.
  std::vector<std::string_view> parts;
  if (!path.empty() && is_separator(path.front())) parts.push_back(path.substr(0, 1));
  size_t i = 0;
  while (i < path.size()) {
    size_t end = i;
    while (end < path.size() && !is_separator(path[end])) ++end;
    std::string_view part = path.substr(i, end - i);
    // Repeated and trailing separators leave empty parts, dropped here along with ".": "/a//./b/"
    // gives "/", "a", "b". A ".." stays.
    if (!part.empty() && part != ".") parts.push_back(part);
    i = end + 1;
  }
  return parts;
}

}  // namespace

bool is_ascii(std::string_view text) {
  // Eight bytes at a time: every name of a scan passes through here.
  constexpr uint64_t kHighBits = 0x8080808080808080ULL;
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t w;
    // memcpy because the text may start at any address, where a direct 64-bit read needs
    // alignment.
    std::memcpy(&w, text.data() + i, 8);
    if ((w & kHighBits) != 0) return false;
  }
  // The last bytes, at most seven: an 11-byte name takes one word and then three single bytes.
  for (; i < text.size(); ++i)
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  return true;
}

bool is_valid_utf8(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    size_t start = pos;
    // The decoder gives U+FFFD for bad bytes, but also for a real U+FFFD in the text; only the
    // latter is spelled EF BF BD.
    if (text::decode_utf8(text, pos) == 0xFFFD && !(pos - start == 3 && text.substr(start, 3) == "\xEF\xBF\xBD"))
      return false;
  }
  return true;
}

void append_lower_case(std::string_view text, std::string& out) {
  if (is_ascii(text)) {
    // `out` may already hold text of the caller, which must not be lowered.
    size_t base = out.size();
    out.append(text);
    text::lower_ascii_in_place(out, base);
    return;
  }
  text::append_full_lower_case(text, out);
}

std::string lower_case(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_lower_case(text, out);
  return out;
}

std::string compare_key(std::string_view resolved_path) {
  if constexpr (fs::kSeparator == '\\') {
    // The long-path forms name the same folders as the plain ones.
    if (resolved_path.starts_with("\\\\?\\UNC\\")) return lower_case("\\\\" + std::string(resolved_path.substr(8)));
    // Has to follow the UNC test, since that form begins with these four characters too.
    if (resolved_path.starts_with("\\\\?\\")) resolved_path.remove_prefix(4);
  }
  return lower_case(resolved_path);
}

bool same_path(std::string_view a, std::string_view b) { return components(a) == components(b); }

bool path_starts_with(std::string_view path, std::string_view prefix) {
  auto p = components(path);
  auto q = components(prefix);
  // Also keeps p[i] below in range. An empty prefix has no components and matches any path.
  if (q.size() > p.size()) return false;
  for (size_t i = 0; i < q.size(); ++i)
    if (p[i] != q[i]) return false;
  return true;
}

bool path_has_parent(std::string_view path) { return !path.empty() && !fs::is_root(path); }

}  // namespace vellamir::scan
