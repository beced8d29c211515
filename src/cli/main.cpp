// vellamir-cli: the command-line entry of the core.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "cli/rpc_session.h"
#include "lib/core.h"
#include "lib/identity.h"
#include "scan/json_input.h"

namespace {

using namespace vellamir;

const char kHelp[] =
    "Vellamir %s - Mirror the non-regenerable parts of Unity projects\n"
    "\n"
    "Usage:\n"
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

void print_help(FILE* to) { std::fprintf(to, kHelp, identity::kVersion); }

int run_call(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: vellamir-cli call COMMAND [ARGS_JSON]\n");
    return 2;
  }
  nlohmann::json args = nlohmann::json::object();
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
  std::ios::sync_with_stdio(false);
  cli::RpcSession session(std::cout, [](EventSink events) { return make_core_dispatcher(std::move(events)); });
  session.run(std::cin);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "help") == 0 || std::strcmp(argv[1], "--help") == 0 ||
      std::strcmp(argv[1], "-h") == 0) {
    print_help(stdout);
    return 0;
  }
  std::string sub = argv[1];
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
