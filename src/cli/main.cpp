// vellamir-cli: the command-line entry of the core.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "base/json_input.h"
#include "cli/interrupt.h"
#include "cli/mirror_command.h"
#include "cli/mirror_options.h"
#include "cli/rpc_session.h"
#include "fsutil/terminal.h"
#include "lib/core.h"
#include "lib/identity.h"
#include "scan/worker_threads.h"

namespace {

using namespace vellamir;

const char kHelp[] =
    "Vellamir %s - Mirror the non-regenerable parts of Unity projects\n"
    "\n"
    "Usage:\n"
    "  vellamir-cli scan SOURCE TARGET [OPTIONS]\n"
    "      Compare the two folders and print the plan: how many files would be\n"
    "      copied, updated, verified and deleted, with their sizes, and every\n"
    "      warning, and the two safety checks: a mass deletion (an empty or\n"
    "      wrong source that would empty the target) and assets without their\n"
    "      .meta file. Nothing is changed.\n"
    "  vellamir-cli sync SOURCE TARGET [OPTIONS] [--yes] [--allow-mass-delete]\n"
    "      Scan, print the plan and make TARGET mirror SOURCE within the scope.\n"
    "      When anything would be deleted it asks first; without a terminal to\n"
    "      ask on it changes nothing unless --yes is given. A plan with a mass\n"
    "      deletion is refused, even with --yes, unless --allow-mass-delete is\n"
    "      given. On a terminal a live line shows the progress, speed, time\n"
    "      left and current file.\n"
    "      Ctrl-C cancels cleanly (a second Ctrl-C quits at once).\n"
    "\n"
    "  Options of scan and sync:\n"
    "    --folders A,B,...   top-level folders to mirror\n"
    "                        (default: Assets,Packages,ProjectSettings)\n"
    "    --no-root-files     leave the files at the top of the project alone\n"
    "    --threads N         worker threads, 1 to %u (default: automatic);\n"
    "                        more help on SSDs with a cold cache, fewer on\n"
    "                        hard disks\n"
    "    --list              list every planned change with its reason\n"
    "    --json              print the plan summary (and the sync result) as\n"
    "                        JSON, one line each, without the progress line\n"
    "    --yes, -y           sync: delete without asking\n"
    "    --allow-mass-delete sync: run a plan that would delete most of the\n"
    "                        target (the source empty, not mounted or wrong)\n"
    "\n"
    "  Exit codes: 0 done without an error; 1 the scan failed or the sync\n"
    "  had errors; 2 wrong usage; 3 deletions not confirmed, nothing changed;\n"
    "  4 a mass deletion not allowed, nothing changed; 130 cancelled.\n"
    "\n"
    "  vellamir-cli call COMMAND [ARGS_JSON]\n"
    "      Run one core command with a JSON object of arguments. Prints the\n"
    "      JSON result (exit 0) or the error message on standard error (exit 1).\n"
    "      Example: vellamir-cli call default_scope\n"
    "  vellamir-cli rpc\n"
    "      Read one request per line on standard input,\n"
    "        {\"id\": N, \"cmd\": NAME, \"args\": {...}}\n"
    "      and write one line per answer, {\"id\": N, \"ok\": VALUE} or\n"
    "      {\"id\": N, \"err\": MESSAGE}, and one per event,\n"
    "      {\"event\": NAME, \"payload\": {...}}.\n"
    "  vellamir-cli help\n"
    "      Show this help.\n";

void print_help(FILE* to) { std::fprintf(to, kHelp, identity::kVersion, scan::kMaxWorkerThreads); }

int run_call(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: vellamir-cli call COMMAND [ARGS_JSON]\n");
    return 2;
  }
  nlohmann::ordered_json args = nlohmann::ordered_json::object();
  if (argc == 4) {
    auto parsed = json_input::parse(argv[3]);
    if (!parsed) {
      std::fprintf(stderr, "The arguments are not valid JSON.\n");
      return 2;
    }
    args = std::move(*parsed);
  }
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
  std::ios::sync_with_stdio(false);
  cli::RpcSession session(std::cout, [](EventSink events) { return make_core_dispatcher(std::move(events)); });
  session.run(std::cin);
  return 0;
}

int run_mirror_command(int argc, char** argv, bool sync) {
  std::vector<std::string> words(argv + 2, argv + argc);
  auto parsed = cli::parse_mirror_options(words, sync);
  if (!parsed) {
    std::fprintf(stderr, "vellamir-cli %s: %s\n", argv[1], parsed.error().c_str());
    std::fprintf(stderr,
                 "usage: vellamir-cli %s SOURCE TARGET [--folders A,B,...] [--no-root-files] "
                 "[--threads N] [--list] [--json]%s\n",
                 argv[1], sync ? " [--yes] [--allow-mass-delete]" : "");
    return cli::kExitUsage;
  }
  cli::install_interrupt_handler();
  cli::Console console{std::cout, std::cerr, std::cin};
  console.input_is_terminal = fs::is_terminal(fs::StdStream::kIn);
  console.error_is_terminal = fs::is_terminal(fs::StdStream::kErr);
  console.columns = [] { return static_cast<size_t>(fs::terminal_columns(fs::StdStream::kErr)); };
  console.on_prompt = [](bool waiting) { cli::set_quit_on_interrupt(waiting); };
  return cli::run_mirror(
      parsed.value(), sync, console, [](EventSink events) { return make_core_dispatcher(std::move(events)); },
      cli::interrupt_requested());
}

int run(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "help") == 0 || std::strcmp(argv[1], "--help") == 0 ||
      std::strcmp(argv[1], "-h") == 0) {
    print_help(stdout);
    return 0;
  }
  std::string sub = argv[1];
  if (sub == "scan") return run_mirror_command(argc, argv, false);
  if (sub == "sync") return run_mirror_command(argc, argv, true);
  if (sub == "call") return run_call(argc, argv);
  if (sub == "rpc") return run_rpc();
  if (sub == "--version") {
    std::printf("vellamir-cli %s\n", identity::kVersion);
    return 0;
  }
  std::fprintf(stderr, "vellamir-cli: unknown command '%s'\n\n", sub.c_str());
  print_help(stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Arguments as UTF-8 whatever the system's code page.
  std::vector<std::string> words = fs::utf8_arguments(argc, argv);
  std::vector<char*> utf8_argv;
  for (auto& w : words) utf8_argv.push_back(w.data());
  utf8_argv.push_back(nullptr);
  fs::use_utf8_console();
  return run(static_cast<int>(words.size()), utf8_argv.data());
}
