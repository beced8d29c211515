// The interface files compiled into the executable. The table itself is
// written at build time by vellamir-asset-gen from the interface build.
#pragma once

#include <cstddef>

namespace vellamir::shell {

struct EmbeddedAsset {
  const char* path;             // "/index.html", "/assets/index-1a2b3c.js"
  const unsigned char* brotli;  // the file's content, Brotli-compressed
  size_t brotli_size;
  size_t size;  // the content's size once decompressed
};

extern const EmbeddedAsset kEmbeddedAssets[];
extern const size_t kEmbeddedAssetCount;
// The folder the table was built from, and whether it is the stand-in page
// used while the interface has not been built.
extern const char kEmbeddedAssetSource[];
extern const bool kEmbeddedAssetsArePlaceholder;

}  // namespace vellamir::shell
