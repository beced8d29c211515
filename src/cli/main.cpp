// vellamir-cli: the command-line entry of the core.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "base/json_input.h"
#include "cli/interrupt.h"
#include "cli/manual.h"
#include "cli/mirror_command.h"
#include "cli/mirror_options.h"
#include "cli/project_command.h"
#include "cli/rpc_session.h"
#include "cli/undo_command.h"
#include "fsutil/terminal.h"
#include "lib/core.h"
#include "lib/identity.h"
#include "lib/settings_safeguard.h"

namespace {

using namespace vellamir;

void print_help(FILE* to) { std::fputs(cli::manual::help_text(cli::manual::cli_page()).c_str(), to); }

// argc counts the program name and "call", so 3 means no arguments and 4 means one JSON text.
// Returns 2 for wrong usage or invalid JSON, 1 when the command itself fails, and 0 with the
// result on standard output.
int run_call(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: vellamir-cli call COMMAND [ARGS_JSON]\n");
    return 2;
  }
  // Without ARGS_JSON the command still receives an empty object, not null.
  nlohmann::ordered_json args = nlohmann::ordered_json::object();
  if (argc == 4) {
    auto parsed = json_input::parse(argv[3]);
    if (!parsed) {
      std::fprintf(stderr, "The arguments are not valid JSON.\n");
      return 2;
    }
    args = std::move(*parsed);
  }
  // The event sink discards what it is given, so standard output carries just the one result.
  auto dispatcher = make_core_dispatcher([](const std::string&, const nlohmann::ordered_json&) {});
  CommandOutcome outcome = dispatcher->call_and_wait(argv[2], args);
  if (!outcome.ok) {
    std::fprintf(stderr, "%s\n", outcome.error.c_str());
    return 1;
  }
  std::printf("%s\n", to_json_text(outcome.value).c_str());
  return 0;
}

int run_rpc() {
  // One LF per line on every platform.
  fs::use_binary_standard_streams();
  // Has to come before the first use of std::cin or std::cout. Afterwards they no longer share
  // buffering with C stdio, so a printf added to this path could appear out of order.
  std::ios::sync_with_stdio(false);
  cli::RpcSession session(std::cout, [](EventSink events) { return make_core_dispatcher(std::move(events)); });
  session.run(std::cin);
  return 0;
}

// The width is measured on standard error at each call of columns, so a resized window is noticed.
// on_prompt makes a stop request end the process while an answer is awaited, and lets it raise the
// flag again once called with false.
cli::Console user_console() {
  cli::Console console{std::cout, std::cerr, std::cin};
  console.input_is_terminal = fs::is_terminal(fs::StdStream::kIn);
  console.error_is_terminal = fs::is_terminal(fs::StdStream::kErr);
  console.columns = [] { return static_cast<size_t>(fs::terminal_columns(fs::StdStream::kErr)); };
  console.on_prompt = [](bool waiting) { cli::set_quit_on_interrupt(waiting); };
  return console;
}

// argv + 2 needs an argc of at least 2, which run has checked: "scan A B" has argc 4 and leaves
// the words A and B.
int run_mirror_command(int argc, char** argv, bool sync) {
  std::vector<std::string> words(argv + 2, argv + argc);
  auto parsed = cli::parse_mirror_options(words, sync);
  if (!parsed) {
    std::fprintf(stderr, "vellamir-cli %s: %s\n", argv[1], parsed.error().c_str());
    std::fprintf(stderr,
                 "usage: vellamir-cli %s SOURCE TARGET [--folders A,B,...] [--no-root-files] "
                 "[--threads N] [--list] [--json]%s\n"
                 "       vellamir-cli %s --project NAME_OR_ID [--threads N] [--list] [--json]%s\n",
                 argv[1], sync ? " [--yes] [--allow-mass-delete] [--no-keep] [--keep-runs N] [--keep-days N]" : "",
                 argv[1], sync ? " [--yes] [--scheduled]" : "");
    return cli::kExitUsage;
  }
  // Installed once the options are accepted and before the command starts, so a request during the
  // work is seen through interrupt_requested.
  cli::install_interrupt_handler();
  cli::Console console = user_console();
  auto factory = [](EventSink events) { return make_core_dispatcher(std::move(events)); };
  if (parsed.value().project)
    return cli::run_project(parsed.value(), sync, console, factory, cli::interrupt_requested(), now_unix_ms);
  return cli::run_mirror(parsed.value(), sync, console, factory, cli::interrupt_requested());
}

// The words are passed on unparsed; run_runs and run_undo interpret them and supply the exit code.
int run_kept_command(int argc, char** argv, bool undo) {
  std::vector<std::string> words(argv + 2, argv + argc);
  cli::install_interrupt_handler();
  cli::Console console = user_console();
  auto factory = [](EventSink events) { return make_core_dispatcher(std::move(events)); };
  if (!undo) return cli::run_runs(words, console, factory);
  return cli::run_undo(words, console, factory, cli::interrupt_requested());
}

int run(int argc, char** argv) {
  // The argc test must stay first, because the strcmp calls read argv[1].
  if (argc < 2 || std::strcmp(argv[1], "help") == 0 || std::strcmp(argv[1], "--help") == 0 ||
      std::strcmp(argv[1], "-h") == 0) {
    print_help(stdout);
    return 0;
  }
  std::string sub = argv[1];
  if (sub == "scan") return run_mirror_command(argc, argv, false);
  if (sub == "sync") return run_mirror_command(argc, argv, true);
  if (sub == "runs") return run_kept_command(argc, argv, false);
  if (sub == "undo") return run_kept_command(argc, argv, true);
  if (sub == "call") return run_call(argc, argv);
  if (sub == "rpc") return run_rpc();
  if (sub == "--version") {
    std::printf("vellamir-cli %s\n", identity::kVersion);
    return 0;
  }
  // Message and help go to standard error with code 2, so a script reading standard output does
  // not take the help for a result.
  std::fprintf(stderr, "vellamir-cli: unknown command '%s'\n\n", sub.c_str());
  print_help(stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Arguments as UTF-8 whatever the system's code page.
  std::vector<std::string> words = fs::utf8_arguments(argc, argv);
  // These pointers lead into the strings of words, so words must neither change nor go out of
  // scope until run returns.
  std::vector<char*> utf8_argv;
  for (auto& w : words) utf8_argv.push_back(w.data());
  // Ends the array with a null as argv does; it is not counted, since argc is taken from
  // words.size().
  utf8_argv.push_back(nullptr);
  fs::use_utf8_console();
  return run(static_cast<int>(words.size()), utf8_argv.data());
}
