// Looking up the embedded interface files. Both the window and the test
// bridge serve the page from here, so they always show the same build.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/embedded_assets.h"

namespace vellamir::shell {

struct Asset {
  std::string mime_type;  // without parameters: "text/html"
  std::string content;    // decompressed
};

class AssetTable {
 public:
  explicit AssetTable(std::span<const EmbeddedAsset> entries) : entries_(entries) {}
  // The table compiled into this executable.
  static const AssetTable& embedded();

  // The file a request path names ("/" and "" name /index.html; a query or
  // fragment is ignored; %XX escapes are decoded), or nothing for a path
  // that is not in the table. A content that cannot be decompressed is a
  // broken build and ends the process.
  std::optional<Asset> find(std::string_view request_path) const;

  size_t size() const { return entries_.size(); }
  std::vector<std::string> paths() const;

 private:
  std::span<const EmbeddedAsset> entries_;
};

// The table key a request path names, or nothing when it cannot name one
// (bad escape, no leading "/").
std::optional<std::string> asset_key(std::string_view request_path);

// The MIME type for a file name, by extension; application/octet-stream
// when unknown.
std::string_view mime_type_for(std::string_view path);

// Whether a MIME type is text that should be labelled UTF-8 over HTTP.
bool is_text_mime_type(std::string_view mime_type);

// Brotli-decompresses exactly `size` bytes, or nothing when the input is
// corrupt or of another length.
std::optional<std::string> brotli_decompress(const unsigned char* data, size_t data_size, size_t size);

}  // namespace vellamir::shell
