/*
 * Checks asset lookup against two tables: the one compiled into the executable, compared with its
 * source folder on disk, and a small one packed by hand, whose contents are known exactly. The
 * hand-built table covers how request paths are read and what happens to damaged content.
 * Decompression and MIME types are also tested directly, without a table.
 */
#include "shell/asset_table.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include <brotli/encode.h>
#include <gtest/gtest.h>

namespace vellamir::shell {
namespace {

namespace stdfs = std::filesystem;

// A file that can't be opened reads as an empty string, so it shows up as a content mismatch in
// the caller.
std::string read_bytes(const stdfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// `size` goes in as the buffer's capacity and comes back as the compressed length. The final
// resize matters because callers pass the string's size on as the length of the stream.
std::string brotli(const std::string& content) {
  size_t size = BrotliEncoderMaxCompressedSize(content.size()) + 16;
  std::string out(size, '\0');
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                                    reinterpret_cast<const uint8_t*>(content.data()), &size,
                                    reinterpret_cast<uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

TEST(EmbeddedAssets, HoldTheEightFilesOfTheInterfaceBuild) {
  if (kEmbeddedAssetsArePlaceholder)
    GTEST_SKIP() << "the interface was not built (ui/dist missing); the placeholder page is embedded";
  const std::vector<std::regex> expected = {
      std::regex("/index\\.html"),
      std::regex("/assets/index-[^/]+\\.js"),
      std::regex("/assets/index-[^/]+\\.css"),
      std::regex("/assets/geist-latin-wght-normal-[^/]+\\.woff2"),
      std::regex("/assets/geist-latin-ext-wght-normal-[^/]+\\.woff2"),
      std::regex("/assets/geist-cyrillic-wght-normal-[^/]+\\.woff2"),
      std::regex("/assets/geist-cyrillic-ext-wght-normal-[^/]+\\.woff2"),
      std::regex("/assets/geist-vietnamese-wght-normal-[^/]+\\.woff2"),
  };
  auto paths = AssetTable::embedded().paths();
  ASSERT_EQ(paths.size(), 8u);
  for (const auto& pattern : expected) {
    // No path can match two of these patterns, so eight paths with exactly one match per pattern
    // leave no room for a stray file.
    EXPECT_EQ(std::count_if(paths.begin(), paths.end(), [&](const auto& p) { return std::regex_match(p, pattern); }), 1)
        << "no single file matches one of the expected names";
  }
}

// Whatever was embedded (the interface build or the placeholder), the table
// holds exactly the files of its source folder, byte for byte.
TEST(EmbeddedAssets, EveryEntryDecompressesToTheBuiltFile) {
  const stdfs::path source = kEmbeddedAssetSource;
  size_t files_on_disk = 0;
  // Folders are visited too but add 0, as the table lists files only.
  for (const auto& entry : stdfs::recursive_directory_iterator(source)) files_on_disk += entry.is_regular_file();
  const AssetTable& table = AssetTable::embedded();
  ASSERT_EQ(table.size(), files_on_disk);
  for (const auto& path : table.paths()) {
    auto asset = table.find(path);
    ASSERT_TRUE(asset) << path;
    // The leading "/" has to go: joining a folder with an absolute path would discard the folder
    // and read from the root.
    EXPECT_EQ(asset->content, read_bytes(source / path.substr(1))) << path;
    EXPECT_EQ(asset->mime_type, mime_type_for(path));
  }
  EXPECT_EQ(table.find("/")->content, table.find("/index.html")->content);
}

// The order of the members matters, since they are initialised from top to bottom. The packed
// strings come from the plain ones, the entries point into the packed strings, and the table views
// the entries; moving one above what it relies on would read an object not yet built.
class HandBuiltTable : public ::testing::Test {
 protected:
  const std::string page = "<!doctype html><p>hi</p>";
  const std::string script = "console.log('x')";
  const std::string page_packed = brotli(page);
  const std::string script_packed = brotli(script);
  const EmbeddedAsset entries[2] = {
      {"/index.html", reinterpret_cast<const unsigned char*>(page_packed.data()), page_packed.size(), page.size()},
      {"/assets/index-ab12.js", reinterpret_cast<const unsigned char*>(script_packed.data()), script_packed.size(),
       script.size()},
  };
  AssetTable table{entries};
};

TEST_F(HandBuiltTable, RequestPathsNameEntries) {
  struct Case {
    const char* request;
    const char* content;  // nullptr: refused
  };
  // `content` is a label for the fixture's page or script, not the text itself. Among the refused
  // rows, "/index.html%" has its "%" at index 11 of 12 characters, leaving no digits to decode,
  // while "//index.html" decodes well but equals no stored path.
  const Case cases[] = {
      {"/index.html", "page"},
      {"/", "page"},
      {"", "page"},
      {"/index.html?token=abc", "page"},
      {"/index.html#top", "page"},
      {"/%69ndex.html", "page"},
      {"/assets/index-ab12.js", "script"},
      {"/assets/index-ab12.js?v=2", "script"},
      {"/assets/unknown.js", nullptr},
      {"/assets/", nullptr},
      {"/assets", nullptr},
      {"/INDEX.HTML", nullptr},
      {"/../index.html", nullptr},
      {"/assets/../index.html", nullptr},
      {"index.html", nullptr},
      {"/%zzindex.html", nullptr},
      {"/index.html%", nullptr},
      {"//index.html", nullptr},
  };
  for (const auto& c : cases) {
    auto asset = table.find(c.request);
    if (c.content == nullptr) {
      EXPECT_FALSE(asset) << c.request;
      continue;
    }
    ASSERT_TRUE(asset) << c.request;
    EXPECT_EQ(asset->content, std::string(c.content) == "page" ? page : script) << c.request;
  }
  EXPECT_EQ(table.find("/")->mime_type, "text/html");
  EXPECT_EQ(table.find("/assets/index-ab12.js")->mime_type, "text/javascript");
}

TEST_F(HandBuiltTable, DamagedContentEndsTheProcess) {
  std::string damaged = page_packed;
  // XOR with a nonzero value is sure to change the byte, while the stream keeps its length.
  damaged[damaged.size() / 2] ^= 0x5a;
  const EmbeddedAsset broken[] = {
      {"/index.html", reinterpret_cast<const unsigned char*>(damaged.data()), damaged.size(), page.size()}};
  AssetTable broken_table{broken};
  // The lookup runs in a child process, so abort() ends that child and not the test run. The
  // pattern is searched for in what the child wrote to its error output.
  EXPECT_DEATH(broken_table.find("/index.html"), "damaged");
}

TEST(BrotliDecompress, RefusesCorruptOrMislabelledContent) {
  // With 10000 bytes packed, a label of 9999 leaves the decoder too little room and it fails. A
  // label of 10001 lets it succeed, but it reports 10000 bytes, which the length check then
  // refuses.
  const std::string content(10000, 'v');
  const std::string packed = brotli(content);
  auto bytes = reinterpret_cast<const unsigned char*>(packed.data());
  EXPECT_EQ(brotli_decompress(bytes, packed.size(), content.size()), content);
  EXPECT_FALSE(brotli_decompress(bytes, packed.size(), content.size() - 1)) << "longer than labelled";
  EXPECT_FALSE(brotli_decompress(bytes, packed.size(), content.size() + 1)) << "shorter than labelled";
  EXPECT_FALSE(brotli_decompress(bytes, packed.size() / 2, content.size())) << "truncated";
}

TEST(MimeTypes, ByExtension) {
  // The last two rows match no known suffix and reach the default type.
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html"},
      {"/assets/index-1.js", "text/javascript"},
      {"/assets/index-1.css", "text/css"},
      {"/assets/geist-latin-wght-normal-1.woff2", "font/woff2"},
      {"/logo.svg", "image/svg+xml"},
      {"/data.bin", "application/octet-stream"},
      {"/noextension", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(mime_type_for(path), type) << path;
}

}  // namespace
}  // namespace vellamir::shell
