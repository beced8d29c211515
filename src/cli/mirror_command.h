// `vellamir-cli scan` and `vellamir-cli sync`: the user's command-line way
// to mirror a project, through the same dispatcher the window uses.
#pragma once

#include <atomic>
#include <functional>
#include <iosfwd>
#include <memory>

#include "cli/mirror_options.h"
#include "lib/dispatcher.h"

namespace vellamir::cli {

// Exit codes of scan and sync.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // the scan failed, or the sync had errors
inline constexpr int kExitUsage = 2;
inline constexpr int kExitNotConfirmed = 3;  // deletions not confirmed: nothing changed
inline constexpr int kExitMassDeletion = 4;  // a mass deletion not allowed: nothing changed
inline constexpr int kExitHeld = 6;          // --project: a check or (scheduled) a mass deletion held it
inline constexpr int kExitBusy = 7;          // another run holds the target: nothing changed
inline constexpr int kExitCancelled = 130;   // stopped by Ctrl-C

// Where the command talks to the user.
struct Console {
  std::ostream& out;  // the plan, the report, JSON
  std::ostream& err;  // messages, the prompt and the live progress line
  std::istream& in;   // the answer to the prompt
  bool input_is_terminal = false;
  bool error_is_terminal = false;  // the live line is shown only there
  std::function<size_t()> columns = [] { return size_t{80}; };
  // Told when a prompt starts and ends waiting for an answer.
  std::function<void(bool waiting)> on_prompt = {};
};

// How a sync ended, for the record of runs made outside the window.
struct MirrorReport {
  enum class Kind : uint8_t { kSynced, kHeld, kFailed, kSkipped, kCancelled };
  Kind kind = Kind::kFailed;
  std::string reason;             // a code; "" for a plain success
  std::string message;            // the words for the reason
  nlohmann::ordered_json result;  // run_sync's answer, when the sync ran
};

using DispatcherFactory = std::function<std::unique_ptr<Dispatcher>(EventSink)>;

// Scans (and with `sync`, confirms and runs the plan). `interrupted` is
// watched for the whole call; once raised, the running scan or sync is
// cancelled through cancel_operation.
// `report`, when given, is filled for a sync.
int run_mirror(const MirrorOptions& options, bool sync, Console& console, const DispatcherFactory& make_dispatcher,
               const std::atomic<bool>& interrupted, MirrorReport* report = nullptr);

}  // namespace vellamir::cli
