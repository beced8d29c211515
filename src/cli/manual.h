// The manual: one source for what `vellamir-cli help` prints and for the
// manual pages vellamir-cli(1) and vellamir(1) the package ships, so the
// two never disagree.
#pragma once

#include <string>
#include <vector>

namespace vellamir::cli::manual {

// A paragraph, wrapped when written; or lines written as they stand.
struct Block {
  std::string text;
  bool verbatim = false;
};

// A command, an option, an exit code or a file: its term and what it does.
// In a term, words in capitals are placeholders and words starting with
// "-" are options.
struct Entry {
  std::string term;
  std::vector<Block> body;
};

struct Section {
  std::string title;           // the manual page's heading, "OPTIONS"
  std::string help_title;      // the help's heading, "Options of scan and sync:"; empty: not in the help
  std::string help_prefix;     // put before each term in the help, "vellamir-cli "
  size_t help_term_width = 0;  // 0: the body goes on the lines below the term
  std::vector<Entry> entries;
};

struct Page {
  std::string name;     // "vellamir-cli"
  std::string summary;  // what follows the name in NAME
  std::vector<std::string> synopsis;
  std::vector<Block> description;
  std::vector<Section> sections;
  std::vector<std::string> see_also;  // "vellamir(1)"
};

Page cli_page();  // vellamir-cli(1)
Page app_page();  // vellamir(1)

// What `vellamir-cli help` prints.
std::string help_text(const Page& page);
// The page in the man(7) macros.
std::string man_page(const Page& page);

}  // namespace vellamir::cli::manual
