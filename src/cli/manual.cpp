/*
 * Holds the text of two command-line pages as data and turns a page into either terminal help or a
 * roff manual page. cli_page and app_page fill a Page with a summary, a synopsis, a description
 * and sections, whose entries pair a term with paragraph or verbatim blocks. help_text lays these
 * out in indented columns, while man_page writes the same blocks as roff requests, sending terms
 * through styled and bodies through escaped. Page texts therefore stay free of roff markup, and a
 * change of wording reaches both outputs. No state is kept between calls.
 */
#include "cli/manual.h"

#include <cctype>
#include <sstream>
#include <string_view>

#include "cli/mirror_command.h"
#include "cli/text_format.h"
#include "cli/undo_command.h"
#include "lib/identity.h"
#include "scan/sync_scope.h"
#include "scan/worker_threads.h"
#include "sync/kept_runs.h"

namespace vellamir::cli::manual {

namespace {

// The date in the pages' title lines: the release's, so a build is
// reproducible.
constexpr const char* kReleaseDate = "December 2026";
// Applied by wrap alone: verbatim lines, terms and a single overlong word are printed at their
// full length.
constexpr size_t kHelpWidth = 79;

// The flag is Block's verbatim: para text is refilled to the width of the output, code keeps its
// line breaks.
Block para(std::string text) { return {std::move(text), false}; }
Block code(std::string lines) { return {std::move(lines), true}; }

// "A, B and C".
std::string listed(const std::vector<std::string>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    // The separator goes before a name, so the last one is known by its index: for three names i =
    // 1 adds ", " and i = 2 adds " and ". Two names give "A and B", one name stands alone, and an
    // empty list gives an empty string.
    if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
    out += names[i];
  }
  return out;
}

std::vector<std::string> default_folders() { return scan::default_scope().folders; }

std::vector<std::string> never_synced() {
  std::vector<std::string> out;
  for (std::string_view name : scan::kNeverSyncedFolders) out.emplace_back(name);
  return out;
}

// The separator is left out while the result is still empty, so it never leads; with "," the names
// A and B give "A,B", the form that --folders is shown with.
std::string joined(const std::vector<std::string>& names, const char* between) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : between) + name;
  return out;
}

// `who` is the subject and verb that open the sentence. The folder lists come from the scan's own
// tables, so the text follows a change of the default scope or of the folders never synced.
std::string scope_sentence(const std::string& who) {
  return who + " the parts of a Unity project that cannot be regenerated: by default the folders " +
         listed(default_folders()) + " and the files at the project's root. " + listed(never_synced()) +
         " are rebuilt by Unity, the IDE or version control and are never read, written or deleted.";
}

std::string exit_text(int code) { return std::to_string(code); }

// ---- Writing the help ---------------------------------------------------------

// `text` wrapped into lines of at most kHelpWidth columns; the cursor
// stands at column `used`, and every further line starts with `indent`
// spaces.
void wrap(std::ostringstream& out, const std::string& text, size_t indent, size_t used) {
  // Reading word by word turns line breaks and runs of spaces in the text into single spaces.
  std::istringstream words(text);
  std::string word;
  // True at the start even when `used` is not 0, since the caller has already padded up to the
  // column. The first word of a line gets no space before it and is never moved down, so a word
  // wider than the line cannot cause endless breaks.
  bool line_empty = true;
  while (words >> word) {
    // Measured with text_width and not in bytes, because the typographic quotes and dashes take
    // several bytes each in UTF-8.
    size_t width = text_width(word);
    // The 1 is the space before the word. At column 70 a word 8 wide ends at 79 and still fits;
    // one 9 wide would reach 80 and starts a new line.
    if (!line_empty && used + 1 + width > kHelpWidth) {
      out << "\n" << std::string(indent, ' ');
      used = indent;
      line_empty = true;
    }
    if (!line_empty) {
      out << ' ';
      ++used;
    }
    out << word;
    used += width;
    line_empty = false;
  }
  out << "\n";
}

// The body of an entry; the cursor stands at column `used` (0: at the
// start of a fresh line).
void help_blocks(std::ostringstream& out, const std::vector<Block>& body, size_t indent, size_t used) {
  for (size_t i = 0; i < body.size(); ++i) {
    // The first block continues behind a term when `used` is not 0. Later blocks start on a fresh
    // line, because wrap and the verbatim loop both end with a line break, and so need the indent
    // written here.
    if (i > 0 || used == 0) {
      out << std::string(indent, ' ');
      used = indent;
    }
    const Block& block = body[i];
    if (!block.verbatim) {
      wrap(out, block.text, indent, used);
      continue;
    }
    std::istringstream lines(block.text);
    std::string line;
    bool first = true;
    while (std::getline(lines, line)) {
      // The first line's indent is already out, either from above or as the caller's padding. The
      // two extra spaces below set verbatim text off from the paragraphs.
      if (!first) out << std::string(indent, ' ');
      out << "  " << line << "\n";
      first = false;
    }
  }
}

// ---- Writing the manual page ---------------------------------------------------

// What roff is given instead of a character: its own escapes, and names
// for the few typographic characters the texts use, which every output
// device can show.
struct RoffName {
  std::string_view text;
  std::string_view roff;
};
// No entry is the beginning of another, so at most one matches at a position and their order does
// not matter. The plain "-" is included because roff may print it as a typographic hyphen, which
// would spoil options copied from the page. The ellipsis begins with \& so that its dots cannot
// open a request.
constexpr RoffName kRoffNames[] = {
    {"\\", "\\e"}, {"-", "\\-"}, {"\u2014", "\\(em"}, {"\u201c", "\\(lq"}, {"\u201d", "\\(rq"}, {"\u2026", "\\&..."},
};

// Text safe in a roff line: no escape or control character is taken for one.
std::string escaped(std::string_view text) {
  // Works through the bytes and replaces whole table entries: "--yes" becomes "\-\-yes". Other
  // multi-byte characters pass through one byte at a time, unchanged. Only the start of the text
  // is guarded against being read as a request, so a text of several lines has to be passed line
  // by line, as man_blocks does for verbatim blocks.
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const RoffName* named = nullptr;
    for (const RoffName& name : kRoffNames)
      if (text.substr(i, name.text.size()) == name.text) named = &name;
    if (named != nullptr) {
      out += named->roff;
      i += named->text.size();
    } else {
      out += text[i++];
    }
  }
  // A line starting with a dot or a quote would be read as a request.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

// True for a word with at least one capital and no small letter: ARGS_JSON and "A,B,..." qualify,
// "scan" does not, and neither does an exit code, which has no letters. The casts keep bytes above
// 127 from reaching the character tests as negative values, which is undefined.
bool is_placeholder(std::string_view word) {
  bool upper = false;
  for (char c : word) {
    if (std::islower(static_cast<unsigned char>(c))) return false;
    if (std::isupper(static_cast<unsigned char>(c))) upper = true;
  }
  return upper;
}

// Options and command words in bold, placeholders and paths in italics;
// brackets and separators stay plain.
std::string styled(const std::string& term) {
  // Handles one word at a time and joins them with single spaces, so the result is one line, as
  // .TP and the synopsis need.
  std::istringstream words(term);
  std::string word, out;
  while (words >> word) {
    // Splits off the plain punctuation: in "[--yes]" begin is 1 and end is 5, which leaves "--yes"
    // as the core between two brackets. Commas are cut only at the end, so "A,B,..." stays whole.
    size_t begin = word.find_first_not_of("[");
    size_t end = word.find_last_not_of("],");
    if (!out.empty()) out += ' ';
    // A word of punctuation alone has no core. For "[" begin is npos, and the substr below would
    // throw; for "[]" end is 0 and begin 1.
    if (begin == std::string::npos || end == std::string::npos || end < begin) {
      out += escaped(word);
      continue;
    }
    std::string core = word.substr(begin, end - begin + 1);
    // The dash is tested first, so an option stays bold whatever else it contains. A slash, a
    // leading $ or a placeholder gives italics; the rest, such as "scan" or an exit code, is bold.
    const char* font = core[0] == '-'                                                                  ? "\\fB"
                       : core.find('/') != std::string::npos || core[0] == '$' || is_placeholder(core) ? "\\fI"
                                                                                                       : "\\fB";
    // Only the core is escaped; the font changes are roff of our own and must not pass through
    // escaped. \fR returns to the plain font, so the closing bracket and the next word are not
    // affected.
    out += word.substr(0, begin) + font + escaped(core) + "\\fR" + word.substr(end + 1);
  }
  // The line starts with a font change, never a dot.
  return out;
}

// `between` is the request that separates blocks. None is written before the first, which directly
// follows the heading or the term.
void man_blocks(std::ostringstream& out, const std::vector<Block>& body, const char* between) {
  for (size_t i = 0; i < body.size(); ++i) {
    if (i > 0) out << between << "\n";
    const Block& block = body[i];
    if (!block.verbatim) {
      out << escaped(block.text) << "\n";
      continue;
    }
    // .EX turns off filling until .EE; without it roff would run the lines of an example together.
    // The lines are still escaped, since they contain dashes and may start with a dot.
    out << ".EX\n";
    std::istringstream lines(block.text);
    std::string line;
    while (std::getline(lines, line)) out << escaped(line) << "\n";
    out << ".EE\n";
  }
}

std::string upper(std::string text) {
  // The cast matters for bytes above 127, which could be negative as char and are not valid
  // arguments of toupper.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// The limits and exit codes are inserted from the constants the commands use, but the defaults "5"
// runs and "30" days are plain text here and have to be edited by hand if they change.
Page cli_page() {
  Page page;
  page.name = "vellamir-cli";
  page.summary = "scan and mirror Unity projects from the command line";
  page.synopsis = {
      "vellamir-cli scan SOURCE TARGET [OPTIONS]",
      "vellamir-cli sync SOURCE TARGET [OPTIONS] [--yes] [--allow-mass-delete]",
      "vellamir-cli scan --project NAME_OR_ID [OPTIONS]",
      "vellamir-cli sync --project NAME_OR_ID [OPTIONS] [--yes] [--scheduled]",
      "vellamir-cli runs TARGET [--json]",
      "vellamir-cli undo TARGET [RUN] [--yes] [--json]",
      "vellamir-cli call COMMAND [ARGS_JSON]",
      "vellamir-cli rpc",
      "vellamir-cli help",
  };
  page.description = {para(scope_sentence("vellamir-cli mirrors"))};

  // "COMMANDS" heads the section in the manual, "Usage:" in the help. The prefix is put before
  // each term in the help only, and a term width of 0 places the bodies on lines of their own
  // below the terms.
  Section commands{"COMMANDS", "Usage:", "vellamir-cli ", 0, {}};
  commands.entries = {
      {"scan SOURCE TARGET [OPTIONS]",
       {para("Compare the two folders and print the plan: how many files would be copied, updated, verified and "
             "deleted, with their sizes, every warning, and the two safety checks: a mass deletion (an empty or "
             "wrong source that would empty the target) and assets without their .meta file. Nothing is changed.")}},
      {"sync SOURCE TARGET [OPTIONS] [--yes] [--allow-mass-delete]",
       {para("Scan, print the plan and make TARGET mirror SOURCE within the scope. When anything would be deleted "
             "it asks first; without a terminal to ask on it changes nothing unless --yes is given. A plan with a "
             "mass deletion is refused, even with --yes, unless --allow-mass-delete is given."),
        para("On a terminal a live line shows the progress, speed, time left and current file. At the end the "
             "target's drive is flushed; the line says \u201cWriting everything to the drive \u2014 safe to remove "
             "it when this finishes\u201d until it is done. Ctrl-C cancels cleanly (a second Ctrl-C quits at "
             "once)."),
        para("Every file the sync replaces or deletes is kept, moved within the target's drive into " +
             std::string(scan::kKeepFolderName) +
             "/runs/ beside a journal of the run, so the run can be undone; the last 5 runs of at most 30 days "
             "are kept (--keep-runs and --keep-days change that). --no-keep deletes for good instead.")}},
      {"sync --project NAME_OR_ID [--scheduled]",
       {para("Scan or sync a project saved in the window, named by its name or its id, with its own folders, "
             "scope and keeping and the window's threads and kept-run limits (--threads, --no-keep, --keep-runs "
             "and --keep-days change them; --folders and --no-root-files do not go with --project). The "
             "window's settings file is only read, once at the start, and never written. A sync first makes "
             "the window's checks of the project; a project that fails one is held and nothing is changed. "
             "Each sync records its outcome for the window to show."),
        para("--scheduled is for a schedule's own runs: it never asks (the deletions of an ordinary plan go "
             "ahead), holds a plan with a mass deletion, and, when the project's schedule runs only when the "
             "target is present, skips quietly while the target's drive is not there. The window writes the "
             "schedule's systemd user units, which run this command.")}},
      {"runs TARGET [--json]",
       {para("List the runs kept in TARGET, oldest first: the run's id, its time, what it created, replaced and "
             "deleted, and the space its kept files take.")}},
      {"undo TARGET [RUN] [--yes] [--json]",
       {para("Put TARGET back as it was before its last run that is not undone (or before RUN): files the run "
             "created are moved aside, replaced and deleted files are moved back, letter-case renames are "
             "reversed, with their times. A file changed after the run is never lost: it is moved into the "
             "undo's own kept run and listed. Shows what it would do and asks first; without a terminal it "
             "changes nothing unless --yes is given. The undo is kept as a run of its own and can be undone.")}},
      {"call COMMAND [ARGS_JSON]",
       {para("Run one core command with a JSON object of arguments. Prints the JSON result (exit status 0) or the "
             "error message on standard error (exit status 1). For example:"),
        code("vellamir-cli call default_scope")}},
      {"rpc",
       {para("Read one request per line on standard input and write one line per answer and one per event:"),
        code("{\"id\": N, \"cmd\": NAME, \"args\": {...}}\n"
             "{\"id\": N, \"ok\": VALUE}  or  {\"id\": N, \"err\": MESSAGE}\n"
             "{\"event\": NAME, \"payload\": {...}}")}},
      {"help", {para("Show the commands, their options and exit codes (also -h and --help).")}},
      {"--version", {para("Print the version.")}},
  };

  // With a term width of 20 the bodies start at column 23. "--project NAME_OR_ID" is 22 wide with
  // its two leading spaces, one too many to share a line, so its body starts on the next one.
  Section options{"OPTIONS", "Options of scan and sync:", "", 20, {}};
  options.entries = {
      {"--folders A,B,...",
       {para("the top-level folders to mirror (default: " + joined(default_folders(), ",") + ")")}},
      {"--no-root-files", {para("leave the files at the top of the project alone")}},
      {"--threads N",
       {para("worker threads, 1 to " + std::to_string(scan::kMaxWorkerThreads) +
             " (default: automatic); more help on SSDs with a cold cache, fewer on hard "
             "disks")}},
      {"--list", {para("list every planned change with its reason")}},
      {"--json",
       {para("print the plan summary (and the sync result) as JSON, one line each, without the progress line")}},
      {"--yes, -y", {para("sync: delete without asking")}},
      {"--allow-mass-delete",
       {para("sync: run a plan that would delete most of the target (the source empty, not mounted or wrong)")}},
      {"--project NAME_OR_ID", {para("a project saved in the window instead of SOURCE and TARGET")}},
      {"--scheduled", {para("sync: with --project, an unattended run: never asks, holds a risky plan")}},
      {"--no-keep", {para("sync: delete and replace for good, keeping nothing to undo")}},
      {"--keep-runs N",
       {para("sync: keep the last N runs in the target, 1 to " + std::to_string(sync::kMaxKeepRuns) +
             " (default 5); older ones are removed when the sync starts")}},
      {"--keep-days N",
       {para("sync: remove kept runs older than N days when the sync starts, 1 to " +
             std::to_string(sync::kMaxKeepDays) + " (default 30)")}},
  };

  // The codes are converted from the constants the commands return. The width of 5 puts the bodies
  // at column 8.
  Section exits{"EXIT STATUS", "Exit status of scan, sync, runs and undo:", "", 5, {}};
  exits.entries = {
      {exit_text(kExitOk), {para("done without an error")}},
      {exit_text(kExitFailed),
       {para("the scan failed, or the sync or undo had errors; with --project also a missing source or a "
             "settings file that cannot be read")}},
      {exit_text(kExitUsage), {para("wrong usage")}},
      {exit_text(kExitNotConfirmed), {para("the deletions or the undo were not confirmed; nothing was changed")}},
      {exit_text(kExitMassDeletion), {para("a mass deletion was not allowed; nothing was changed")}},
      {exit_text(kExitNothingToUndo), {para("undo: no such kept run, or nothing kept to undo; nothing was changed")}},
      {exit_text(kExitHeld),
       {para("sync --project: held by a failed check of the project, or with --scheduled by a mass deletion; "
             "nothing was changed")}},
      {exit_text(kExitBusy),
       {para("sync or undo: another sync or undo is running on the target; nothing was changed")}},
      {exit_text(kExitCancelled), {para("cancelled with Ctrl-C")}},
  };
  // The order here is the order of the sections in both outputs.
  page.sections = {std::move(commands), std::move(options), std::move(exits)};
  page.see_also = {"vellamir(1)"};
  return page;
}

Page app_page() {
  Page page;
  page.name = "vellamir";
  std::string summary = identity::kShortDescription;
  // The description starts with a capital for the help's title line; in the manual it follows the
  // name and a dash, so it is lowered in this copy.
  summary[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(summary[0])));
  page.summary = summary;
  page.synopsis = {"vellamir"};
  // scope_sentence("") begins with the space that would follow its subject. substr(1) drops it,
  // because "mirrors " already ends with one.
  page.description = {
      para("vellamir opens the Vellamir window. It keeps a list of projects, each a source folder (a Unity "
           "project) and a target folder, and mirrors " +
           scope_sentence("").substr(1)),
      para("Each batch first scans the chosen projects and shows every copy, update, check and deletion with its "
           "reason; the sync then runs with several threads, writes through temporary files and never follows "
           "links. At the end everything is written to the target's drive; the window says \u201cWriting "
           "everything to the drive \u2014 safe to remove it when this finishes\u201d until that is done."),
      para("The program takes no options of its own."),
  };
  // The variable is printed by name and not looked up, so the page is the same wherever it is
  // built. The leading $ also makes styled set the path in italics.
  const std::string settings = std::string("$XDG_CONFIG_HOME/") + identity::kBundleIdentifier + "/settings.json";
  // The empty help title makes help_text leave this section out, so the files are listed in the
  // manual page only.
  Section files{"FILES", "", "", 0, {}};
  files.entries = {
      {settings, {para("The projects and settings. $XDG_CONFIG_HOME is ~/.config when it is not set.")}},
      {std::string("$XDG_CONFIG_HOME/") + identity::kBundleIdentifier + "/runs/PROJECT.jsonl",
       {para("The outcomes of the project's runs made outside the window, newest last.")}},
      {settings + ".bak-TIME",
       {para("A settings file that could not be read, moved aside, or a copy kept before it was replaced.")}},
  };
  page.sections = {std::move(files)};
  page.see_also = {"vellamir-cli(1)"};
  return page;
}

// Prints the title line, the description and the sections that have a help title. The synopsis and
// the references to other pages appear only in man_page.
std::string help_text(const Page& page) {
  std::ostringstream out;
  out << identity::kProductName << " " << identity::kVersion << " - " << identity::kShortDescription << "\n\n";
  // Indent and cursor are both 0, so the description fills the full width from the left edge.
  help_blocks(out, page.description, 0, 0);
  for (const Section& section : page.sections) {
    if (section.help_title.empty()) continue;
    out << "\n" << section.help_title << "\n";
    for (const Entry& entry : section.entries) {
      std::string term = "  " + section.help_prefix + entry.term;
      out << term;
      // Both sides include the two leading spaces of the term. A term that fits is padded to the
      // body's column, which leaves at least two spaces between them: with a width of 20, "
      // --json" is 8 wide and gets 15 spaces to reach column 23.
      if (section.help_term_width > 0 && text_width(term) < section.help_term_width + 2) {
        size_t column = section.help_term_width + 3;
        out << std::string(column - text_width(term), ' ');
        help_blocks(out, entry.body, column, column);
      } else {
        out << "\n";
        // A term too long for its column keeps its body aligned with the other entries, one line
        // further down. Sections without a column indent their bodies by 6.
        size_t indent = section.help_term_width > 0 ? section.help_term_width + 3 : 6;
        // A cursor of 0 tells help_blocks that the line is fresh, so it writes the indent itself.
        help_blocks(out, entry.body, indent, 0);
      }
    }
  }
  return out.str();
}

std::string man_page(const Page& page) {
  std::ostringstream out;
  // The name, section number, date, version and manual title are separate arguments of .TH, so
  // those containing spaces must stay in quotes.
  out << ".TH " << escaped(upper(page.name)) << " 1 \"" << kReleaseDate << "\" \"" << identity::kProductName << " "
      << identity::kVersion << "\" \"User Commands\"\n";
  // Tools such as whatis and apropos index this line by its form, the name, " \- " and the
  // summary, so it has to stay on one line.
  out << ".SH NAME\n" << escaped(page.name) << " \\- " << escaped(page.summary) << "\n";
  out << ".SH SYNOPSIS\n";
  for (size_t i = 0; i < page.synopsis.size(); ++i) {
    // Without a break request roff would fill the usage lines into one paragraph.
    if (i > 0) out << ".br\n";
    out << styled(page.synopsis[i]) << "\n";
  }
  out << ".SH DESCRIPTION\n";
  man_blocks(out, page.description, ".PP");
  for (const Section& section : page.sections) {
    out << ".SH " << section.title << "\n";
    for (const Entry& entry : section.entries) {
      // .TP takes exactly the next line as the term and indents what follows, so nothing may come
      // between the two lines.
      out << ".TP\n" << styled(entry.term) << "\n";
      // .IP keeps a further paragraph at the entry's indentation, where the .PP used for the
      // description would return to the left margin.
      man_blocks(out, entry.body, ".IP");
    }
  }
  if (!page.see_also.empty()) {
    out << ".SH SEE ALSO\n";
    for (size_t i = 0; i < page.see_also.size(); ++i) {
      const std::string& ref = page.see_also[i];
      // Splits "vellamir(1)" into the name and "(1)". A reference must contain the parenthesis:
      // without one, substr(paren) would be called with npos and throw.
      size_t paren = ref.find('(');
      // .BR sets its arguments in bold and roman by turns and joins them without spaces, so the
      // name is bold and "(1)" plain. The comma is a further argument, added for all but the last
      // reference.
      out << ".BR " << escaped(ref.substr(0, paren)) << " " << ref.substr(paren)
          << (i + 1 < page.see_also.size() ? " ," : "") << "\n";
    }
  }
  return out.str();
}

}  // namespace vellamir::cli::manual
