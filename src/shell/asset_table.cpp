/*
 * Turns a request path into a table key, finds the entry with that key and unpacks its content. A
 * lookup runs in that order: query and fragment are cut off, escapes are decoded, the key is
 * compared with the stored paths, and only the matching entry is decompressed, anew on each call.
 * The table itself is a view over entries it doesn't own, so they must outlive it.
 */
#include "shell/asset_table.h"

#include <cstdio>
#include <cstdlib>

#include <brotli/decode.h>

namespace vellamir::shell {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

const AssetTable& AssetTable::embedded() {
  static const AssetTable table(std::span<const EmbeddedAsset>(kEmbeddedAssets, kEmbeddedAssetCount));
  return table;
}

std::optional<std::string> asset_key(std::string_view request_path) {
  size_t cut = request_path.find_first_of("?#");
  // The cut comes before decoding, so an escaped "%3F" or "%23" becomes part of the key instead of
  // ending it.
  if (cut != std::string_view::npos) request_path = request_path.substr(0, cut);
  if (request_path.empty() || request_path == "/") return std::string("/index.html");
  if (request_path.front() != '/') return std::nullopt;
  std::string key;
  key.reserve(request_path.size());
  for (size_t i = 0; i < request_path.size(); ++i) {
    char c = request_path[i];
    if (c != '%') {
      key.push_back(c);
      continue;
    }
    // Both digits must lie within the path. In "/a%4" the escape starts at index 2, and 2 + 2
    // reaches the length 4, so the path is refused before anything is read past its end.
    if (i + 2 >= request_path.size()) return std::nullopt;
    int hi = hex_value(request_path[i + 1]);
    int lo = hex_value(request_path[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // "%69" gives 6 * 16 + 9 = 105, the letter "i". The decoded character isn't scanned again, so
    // "%2541" yields the text "%41".
    key.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return key;
}

std::optional<Asset> AssetTable::find(std::string_view request_path) const {
  auto key = asset_key(request_path);
  if (!key) return std::nullopt;
  for (const EmbeddedAsset& entry : entries_) {
    // A plain, case-sensitive comparison: ".." and doubled slashes aren't resolved, so such a path
    // matches only an entry spelled the same way.
    if (*key != entry.path) continue;
    auto content = brotli_decompress(entry.brotli, entry.brotli_size, entry.size);
    if (!content) {
      std::fprintf(stderr, "vellamir: fatal: the embedded file %s is damaged\n", entry.path);
      std::abort();
    }
    return Asset{std::string(mime_type_for(entry.path)), std::move(*content)};
  }
  return std::nullopt;
}

std::vector<std::string> AssetTable::paths() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const EmbeddedAsset& entry : entries_) out.emplace_back(entry.path);
  return out;
}

std::string_view mime_type_for(std::string_view path) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html"},        {".js", "text/javascript"}, {".mjs", "text/javascript"},
      {".css", "text/css"},          {".woff2", "font/woff2"},   {".woff", "font/woff"},
      {".svg", "image/svg+xml"},     {".png", "image/png"},      {".ico", "image/x-icon"},
      {".json", "application/json"}, {".txt", "text/plain"},     {".map", "application/json"},
  };
  // The dot belongs to each suffix, which keeps "a.mjs" from matching ".js".
  for (const auto& [extension, type] : kTypes) {
    if (ends_with(path, extension)) return type;
  }
  return "application/octet-stream";
}

bool is_text_mime_type(std::string_view mime_type) {
  return mime_type.starts_with("text/") || mime_type == "application/json" || mime_type == "image/svg+xml";
}

std::optional<std::string> brotli_decompress(const unsigned char* data, size_t data_size, size_t size) {
  std::string out(size, '\0');
  // Goes in as the room available and comes back as the bytes written. A stream shorter than the
  // label decodes successfully, so only the comparison with `size` below catches it.
  size_t decoded = size;
  // A stream longer than `size` fails here rather than being cut short.
  auto result = BrotliDecoderDecompress(data_size, data, &decoded, reinterpret_cast<uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != size) return std::nullopt;
  return out;
}

}  // namespace vellamir::shell
