#include "cli/manual.h"
#include "cli/undo_command.h"

#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "cli/mirror_command.h"
#include "cli/mirror_options.h"
#include "cli/text_format.h"

namespace vellamir::cli::manual {
namespace {

const Section& section(const Page& page, const std::string& title) {
  for (const Section& s : page.sections)
    if (s.title == title) return s;
  ADD_FAILURE() << "no section " << title;
  static const Section none;
  return none;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The manual and the parser describe the same options: each documented one
// is taken (by sync; by scan unless it is sync's own), with its value.
TEST(Manual, EveryDocumentedOptionIsOneTheCommandsTake) {
  const Page page = cli_page();
  for (const Entry& option : section(page, "OPTIONS").entries) {
    SCOPED_TRACE(option.term);
    const bool sync_only = option.body.front().text.rfind("sync:", 0) == 0;
    std::istringstream words(option.term);
    std::string name, value;
    words >> name >> value;
    if (name.back() == ',') name.pop_back();  // "--yes, -y"
    // --project takes the place of the two folders.
    const bool with_project = name == "--project" || name == "--scheduled";
    std::vector<std::string> args = with_project ? std::vector<std::string>{"--project", "Game", name}
                                                 : std::vector<std::string>{"src", "dst", name};
    if (name == "--project") args = {name};
    if (!value.empty() && value[0] != '-') args.push_back(value == "N" ? "4" : "Assets");
    EXPECT_TRUE(parse_mirror_options(args, true).ok());
    EXPECT_EQ(parse_mirror_options(args, false).ok(), !sync_only);
  }
}

TEST(Manual, ExitStatusListsEveryCodeOnce) {
  const Page page = cli_page();
  std::set<std::string> listed;
  for (const Entry& code : section(page, "EXIT STATUS").entries) EXPECT_TRUE(listed.insert(code.term).second);
  const std::set<std::string> codes = {std::to_string(kExitOk),
                                       std::to_string(kExitFailed),
                                       std::to_string(kExitUsage),
                                       std::to_string(kExitNotConfirmed),
                                       std::to_string(kExitMassDeletion),
                                       std::to_string(kExitCancelled),
                                       std::to_string(kExitNothingToUndo),
                                       std::to_string(kExitHeld),
                                       std::to_string(kExitBusy)};
  EXPECT_EQ(listed, codes);
}

TEST(Manual, HelpNamesEveryCommandAndOptionWithinEightyColumns) {
  const Page page = cli_page();
  const std::string help = help_text(page);
  for (const std::string& line : lines_of(help)) EXPECT_LE(text_width(line), 79u) << line;
  for (const char* title : {"COMMANDS", "OPTIONS", "EXIT STATUS"}) {
    for (const Entry& entry : section(page, title).entries) {
      EXPECT_NE(help.find(entry.term), std::string::npos) << entry.term;
      // Each body's first words follow its term somewhere.
      std::string start = entry.body.front().text.substr(0, 12);
      EXPECT_NE(help.find(start), std::string::npos) << start;
    }
  }
  // Read as one text, the lines joined: the scope's names come from the scope itself.
  std::string joined;
  for (const std::string& line : lines_of(help)) {
    size_t start = line.find_first_not_of(' ');
    if (start != std::string::npos) joined += line.substr(start) + " ";
  }
  EXPECT_NE(joined.find("(default: Assets,Packages,ProjectSettings)"), std::string::npos) << help;
  EXPECT_NE(joined.find("Library, Temp, Logs, obj, .vs, .git and .utmp"), std::string::npos) << help;
}

// Every line of a page is a macro of man(7) or text that cannot be taken
// for one; options are written with the minus sign, not a hyphen.
TEST(Manual, PagesUseOnlyManMacrosAndEscapedText) {
  const std::set<std::string> macros = {".TH", ".SH", ".TP", ".IP", ".PP", ".EX", ".EE", ".br", ".BR"};
  for (const Page& page : {cli_page(), app_page()}) {
    SCOPED_TRACE(page.name);
    const std::string roff = man_page(page);
    for (const std::string& line : lines_of(roff)) {
      ASSERT_FALSE(line.empty());
      if (line[0] == '.' || line[0] == '\'') {
        EXPECT_EQ(macros.count(line.substr(0, line.find(' '))), 1u) << line;
      }
      for (size_t i = line.find('-'); i != std::string::npos; i = line.find('-', i + 1)) {
        if (line[0] == '.' && (line.rfind(".TH", 0) == 0)) break;
        EXPECT_TRUE(i > 0 && line[i - 1] == '\\') << line;
      }
    }
    EXPECT_EQ(roff.rfind(".TH " + std::string(page.name == "vellamir" ? "VELLAMIR" : "VELLAMIR\\-CLI") + " 1 ", 0), 0u);
  }
}

}  // namespace
}  // namespace vellamir::cli::manual
