// The request line reader and the argument decoder, as `vellamir-cli rpc`
// meets any bytes: the input is split into lines like standard input is,
// each line goes through the session (reader, dispatcher, answer writer)
// over the commands that answer at once, and every argument reader runs
// over the arguments of each request that could be read.
//
// Checked: every line that is not blank gets exactly one answer line, a
// JSON object with `id` and either `ok` or `err`; an accepted request's
// arguments read back from their own text unchanged.
#include <sstream>
#include <string>
#include <string_view>

#include "base/json_input.h"
#include "cli/rpc_session.h"
#include "fuzz_target.h"
#include "lib/command_args.h"
#include "lib/request.h"
#include "lib/state_commands.h"
#include "scan/sync_scope.h"

namespace {

using namespace vellamir;
using Json = nlohmann::ordered_json;

// Each reader on its own, since a reader skips everything after its first
// failure.
void decode(const Json& args) {
  {
    ArgumentReader r("inspect_project", args);
    r.path("path");
  }
  {
    ArgumentReader r("scan", args);
    auto scope = r.scope("scope");
    if (r.ok()) (void)scan::validate_scope(scope);
  }
  {
    ArgumentReader r("run_sync", args);
    r.optional_integer("threads");
  }
  {
    ArgumentReader r("cancel_operation", args);
    r.unsigned_integer("opId");
  }
  {
    ArgumentReader r("discard_plans", args);
    r.unsigned_array("planIds");
  }
  {
    ArgumentReader r("store.set", args);
    r.string("key");
  }
}

// The line as the session sees it: trailing CR, spaces and tabs dropped;
// nothing left but spaces and tabs is no request.
bool is_blank_line(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

void check_answers(const std::string& written, size_t expected) {
  std::istringstream lines(written);
  std::string line;
  size_t count = 0;
  while (std::getline(lines, line)) {
    ++count;
    auto answer = json_input::parse(line);
    FUZZ_CHECK(answer && answer->is_object());
    FUZZ_CHECK(answer->contains("id"));
    FUZZ_CHECK(answer->contains("ok") != answer->contains("err"));
  }
  FUZZ_CHECK(count == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::ostringstream out;
  static cli::RpcSession session(out, [](EventSink events) {
    auto d = std::make_unique<Dispatcher>(AppState::create(), std::move(events), [] { return 4u; });
    register_state_commands(*d);
    return d;
  });
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (start <= input.size()) {
    size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string line(input.substr(start, end - start));
    start = end + 1;
    if (line.empty() && end == input.size()) break;

    out.str("");
    session.handle_line(line);
    check_answers(out.str(), is_blank_line(line) ? 0 : 1);

    auto read = read_request(line);
    if (read) {
      decode(read->args);
      const std::string text = to_json_text(read->args);
      auto again = json_input::parse(text);
      FUZZ_CHECK(again && to_json_text(*again) == text);
    }
  }
  return 0;
}
