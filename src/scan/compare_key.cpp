#include "scan/compare_key.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "scan/case_mapping.h"
#include "scan/unicode.h"

namespace vellamir::scan {

namespace {

std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  if (!path.empty() && path.front() == '/') parts.push_back("/");
  size_t i = 0;
  while (i < path.size()) {
    size_t end = path.find('/', i);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(i, end - i);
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
    std::memcpy(&w, text.data() + i, 8);
    if ((w & kHighBits) != 0) return false;
  }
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
    if (text::decode_utf8(text, pos) == 0xFFFD && !(pos - start == 3 && text.substr(start, 3) == "\xEF\xBF\xBD"))
      return false;
  }
  return true;
}

void append_lower_case(std::string_view text, std::string& out) {
  if (is_ascii(text)) {
    size_t base = out.size();
    out.append(text);
    for (size_t i = base; i < out.size(); ++i)
      if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] + 32);
    return;
  }
  text::append_lower_case_unicode(text, out);
}

std::string lower_case(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_lower_case(text, out);
  return out;
}

std::string compare_key(std::string_view resolved_path) { return lower_case(resolved_path); }

bool same_path(std::string_view a, std::string_view b) { return components(a) == components(b); }

bool path_starts_with(std::string_view path, std::string_view prefix) {
  auto p = components(path);
  auto q = components(prefix);
  if (q.size() > p.size()) return false;
  for (size_t i = 0; i < q.size(); ++i)
    if (p[i] != q[i]) return false;
  return true;
}

bool path_has_parent(std::string_view path) { return path.find_first_not_of('/') != std::string_view::npos; }

}  // namespace vellamir::scan
