/*
 * Implements the two commands that list a target's kept runs and undo one of them. Both read their
 * words with read_words, then call the dispatcher and wait for its outcome, ignoring events. Undo
 * takes two calls: a preview, which is printed, and the undo itself, which starts only after a
 * confirmation or --yes and a last look at the interrupt flag. Results go to the console's output,
 * problems and the prompt to its error stream, and the return value is the exit code.
 */
#include "cli/undo_command.h"

#include <ctime>
#include <iostream>
#include <map>

#include "cli/text_format.h"
#include "lib/undo_command.h"

namespace vellamir::cli {

namespace {

constexpr uint64_t kUndoOpId = 3;

struct Words {
  std::vector<std::string> positional;
  bool json = false;
  bool yes = false;
  std::string problem;
};

// Sorts the words into positionals and flags without stopping at a bad option. Only the first
// unknown option is kept in `problem`, and the callers check it before they use anything else.
Words read_words(const std::vector<std::string>& words, bool allow_yes) {
  Words out;
  bool only_positional = false;
  for (const std::string& word : words) {
    // An empty word and a lone "-" count as positionals, as does everything after "--", so a
    // folder whose name starts with a dash can still be given.
    if (only_positional || word.empty() || word[0] != '-' || word == "-") {
      out.positional.push_back(word);
    } else if (word == "--") {
      only_positional = true;
    } else if (word == "--json") {
      out.json = true;
    } else if (allow_yes && (word == "--yes" || word == "-y")) {
      out.yes = true;
    } else if (out.problem.empty()) {
      out.problem = "unknown option '" + word + "'";
    }
  }
  return out;
}

// "2026-12-16 16:10:00 UTC" from milliseconds since 1970.
std::string utc_time(int64_t ms) {
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm parts{};
#ifdef _WIN32
  // The Windows function takes its arguments in the opposite order to gmtime_r.
  gmtime_s(&parts, &seconds);
#else
  gmtime_r(&seconds, &parts);
#endif
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
  return text;
}

std::string run_line(const nlohmann::ordered_json& run) {
  std::string line =
      run.value("id", "") + "  " + utc_time(run.value("startedMs", int64_t{0})) + "  " + run.value("kind", "?");
  // The same word is given as the plural, because the default would add an "s": 2 gives "2
  // created", not "2 createds".
  line += "  " + counted(run.value("filesCreated", uint64_t{0}), "created", "created") + ", " +
          counted(run.value("filesReplaced", uint64_t{0}), "replaced", "replaced") + ", " +
          counted(run.value("filesDeleted", uint64_t{0}), "deleted", "deleted") + ", " +
          format_size(static_cast<double>(run.value("keptBytes", uint64_t{0}))) + " kept";
  if (run.value("undone", false)) line += "  (undone)";
  if (!run.value("complete", false)) line += "  (cut off)";
  if (!run["damagedLines"].empty()) line += "  (" + counted(run["damagedLines"].size(), "damaged line") + ")";
  return line;
}

}  // namespace

int run_runs(const std::vector<std::string>& words, Console& console, const DispatcherFactory& make_dispatcher) {
  Words w = read_words(words, false);
  if (!w.problem.empty() || w.positional.size() != 1) {
    console.err << "vellamir-cli runs: " << (w.problem.empty() ? "expected a TARGET folder" : w.problem) << "\n"
                << "usage: vellamir-cli runs TARGET [--json]\n";
    return kExitUsage;
  }
  auto dispatcher = make_dispatcher([](const std::string&, const nlohmann::ordered_json&) {});
  CommandOutcome listed = dispatcher->call_and_wait("list_runs", {{"target", w.positional[0]}});
  if (!listed.ok) {
    console.err << listed.error << "\n";
    return kExitFailed;
  }
  // The JSON form passes the dispatcher's value on as it is; an empty list is then still JSON and
  // not the sentence below.
  if (w.json) {
    console.out << to_json_text(listed.value) << "\n";
    return kExitOk;
  }
  const auto& runs = listed.value["runs"];
  if (runs.empty()) console.out << "No kept runs in " << w.positional[0] << ".\n";
  for (const auto& run : runs) console.out << run_line(run) << "\n";
  return kExitOk;
}

int run_undo(const std::vector<std::string>& words, Console& console, const DispatcherFactory& make_dispatcher,
             const std::atomic<bool>& interrupted) {
  Words w = read_words(words, true);
  if (!w.problem.empty() || w.positional.empty() || w.positional.size() > 2) {
    console.err << "vellamir-cli undo: "
                << (w.problem.empty() ? "expected a TARGET folder and at most one RUN" : w.problem) << "\n"
                << "usage: vellamir-cli undo TARGET [RUN] [--yes] [--json]\n";
    return kExitUsage;
  }
  nlohmann::ordered_json args;
  args["target"] = w.positional[0];
  // Without a RUN the key is left out and the choice is left to preview_undo, whose answer names
  // the run it chose.
  if (w.positional.size() == 2) args["runId"] = w.positional[1];
  auto dispatcher = make_dispatcher([](const std::string&, const nlohmann::ordered_json&) {});
  CommandOutcome preview = dispatcher->call_and_wait("preview_undo", args);
  if (!preview.ok) {
    console.err << preview.error << "\n";
    // The || binds tighter than the ?:, so a failed preview of a named RUN exits with
    // kExitNothingToUndo whatever its kind. Without a RUN only kNothingToUndoKind does, and other
    // failures give kExitFailed.
    return preview.kind == kNothingToUndoKind || w.positional.size() == 2 ? kExitNothingToUndo : kExitFailed;
  }
  const nlohmann::ordered_json& p = preview.value;
  if (w.json) {
    console.out << to_json_text(p) << "\n";
  } else {
    std::map<std::string, uint64_t> steps;
    uint64_t changed = 0;
    for (const auto& e : p["entries"]) {
      // Tallies the entries by step name. Looking up a step that never occurred yields 0, so the
      // summary below can print "0 files" without a check.
      ++steps[e.value("step", "")];
      if (e.value("changedAfterRun", false)) ++changed;
    }
    console.out << "Undo of the run " << p.value("runId", "") << " of " << utc_time(p.value("startedMs", int64_t{0}))
                << ":\n"
                << "  restore " << counted(steps["restore"], "file") << " and "
                << counted(steps["restoreFolder"], "folder") << "\n"
                << "  remove " << counted(steps["remove"], "file") << " the run created and "
                << counted(steps["removeFolder"], "folder") << "\n"
                << "  undo " << counted(steps["renameBack"], "letter-case rename") << " and "
                << counted(steps["setTimes"], "time change") << "\n";
    if (steps["moveBack"] > 0) console.out << "  move " << counted(steps["moveBack"], "file") << " back\n";
    if (changed > 0)
      console.out << "  " << counted(changed, "file") << " changed after the run will be moved aside, not lost\n";
    for (const auto& d : p["damagedLines"])
      console.out << "  journal line " << d.value("line", uint64_t{0}) << " is damaged (" << d.value("reason", "")
                  << ") and is left out\n";
    if (!p.value("complete", false)) console.out << "  the run was cut off: undo restores what its journal reached\n";
  }
  // The prompt goes to the error stream, so the preview is flushed first; otherwise the question
  // could appear before the text it asks about.
  console.out << std::flush;
  if (!w.yes) {
    // Without a terminal the command refuses instead of reading, so piped input cannot confirm an
    // undo by accident.
    if (!console.input_is_terminal) {
      console.err << "Not undoing: there is no terminal to confirm it. Nothing was changed. Run again with --yes.\n";
      return kExitNotConfirmed;
    }
    console.err << "Undo this run? [y/N] " << std::flush;
    // The optional hook is told when the blocking read starts and when it is over, on end of input
    // too, so the two calls stay paired.
    if (console.on_prompt) console.on_prompt(true);
    std::string answer;
    const bool got = static_cast<bool>(std::getline(console.in, answer));
    if (console.on_prompt) console.on_prompt(false);
    // Anything but a listed form of yes means no, including an empty line and the end of input.
    if (!got || (answer != "y" && answer != "Y" && answer != "yes" && answer != "Yes" && answer != "YES")) {
      console.err << "Nothing was changed.\n";
      return kExitNotConfirmed;
    }
  }
  // Catches an interrupt that came during the preview or at the prompt, also with --yes. The flag
  // is not read here again once undo_run has been called.
  if (interrupted.load()) {
    console.err << "Cancelled before the undo started. Nothing was changed.\n";
    return kExitCancelled;
  }
  // Names the run that was previewed, so that the undo acts on what the user confirmed even if
  // none was given on the command line.
  args["runId"] = p.value("runId", "");
  args["opId"] = kUndoOpId;
  CommandOutcome undone = dispatcher->call_and_wait("undo_run", args);
  if (!undone.ok) {
    console.err << undone.error << "\n";
    return undone.kind == kTargetBusyFailure ? kExitBusy : kExitFailed;
  }
  const nlohmann::ordered_json& r = undone.value;
  // With --json the output holds two JSON texts, the preview and then this result.
  if (w.json) {
    console.out << to_json_text(r) << "\n";
  } else {
    console.out << "Undone: " << counted(r["done"].size(), "step") << " (the undo is kept as the run "
                << r.value("undoRunId", "") << ", so it can be undone too)\n";
    for (const auto& path : r["movedAside"])
      console.out << "  changed after the run, moved aside: " << path.get<std::string>() << "\n";
    for (const auto& e : r["errors"])
      console.out << "  " << e.value("path", "") << (e.value("path", "").empty() ? "" : ": ") << e.value("message", "")
                  << "\n";
  }
  console.out << std::flush;
  // Errors in single steps make the exit code a failure even though the call succeeded and other
  // steps may be done.
  return r["errors"].empty() ? kExitOk : kExitFailed;
}

}  // namespace vellamir::cli
