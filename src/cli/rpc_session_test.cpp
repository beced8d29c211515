/*
 * Tests the JSON line session at two levels: in process, through a string stream, and as the real
 * program fed from a file. The in-process tests go through run_session, which adds a cancellable
 * fake operation to the core dispatcher and returns everything written once the session is gone.
 * They compare whole output where the order is fixed, and search for single lines where an
 * operation runs alongside the reader. The program test checks ids instead, since its answers may
 * come in varying order.
 */
#include "cli/rpc_session.h"

#include <atomic>
#include <chrono>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "cli/program_under_test.h"
#include "fsutil/process.h"
#include "lib/core.h"
#include "testing/temp_dir.h"

namespace vellamir::cli {
namespace {

// A stand-in for a scan: takes the guard, reports one event, and runs until
// cancelled (or 5 s pass).
void add_fake_operation(Dispatcher& d) {
  d.add("fake_op", CommandThread::kBlocking, [](const nlohmann::ordered_json& args, const CommandContext& ctx) {
    uint64_t op_id = args.at("opId").get<uint64_t>();
    // The guard is taken while the command is prepared, not in the deferred body, so a second
    // fake_op is refused with the error from begin_operation and never reaches its loop.
    auto begun = ctx.state->begin_operation(op_id);
    if (!begun) return Prepared::now(CommandOutcome::failure(begun.error()));
    // Shared, so that copies of the deferred lambda refer to one guard and keep it alive until the
    // body has run.
    auto guard = std::make_shared<OperationGuard>(std::move(begun).value());
    return Prepared::later([guard, ctx] {
      ctx.events("fake-progress", {{"step", 1}});
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      // Polls every 2 ms. The deadline keeps a lost cancel from hanging the test: the operation
      // then answers "done", and the tests that expect "Cancelled" fail.
      while (!ctx.state->cancel_flag().load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      // Read before the guard is released, while no other operation can begin and affect the flag.
      bool cancelled = ctx.state->cancel_flag().load();
      guard->release();
      return cancelled ? CommandOutcome::failure("Cancelled") : CommandOutcome::success("done");
    });
  });
}

// Feeds the input to a fresh session and returns all its output. The inner block destroys the
// session before `out` is read, so no callback can still be writing. The fixed count of 8 makes
// the thread_info answer the same on every machine.
std::string run_session(const std::string& input) {
  std::ostringstream out;
  {
    RpcSession session(out, [](EventSink events) {
      auto d = make_core_dispatcher(std::move(events), [] { return 8u; });
      add_fake_operation(*d);
      return d;
    });
    std::istringstream in(input);
    session.run(in);
  }
  return out.str();
}

// Nine lines go in and eight answers come out, because the blank line is skipped without an
// answer. A readable id is echoed even when the rest of the request is refused, as with "x";
// otherwise the id is null. The request for "nope" with id 4 ends in "\r\n", and the carriage
// return is stripped before parsing. In the last request the repeated key "n" keeps its later
// value, so the id comes back as {"n":6}.
TEST(RpcSessionTest, AnswersShortCommandsInOrderAndSurvivesMalformedLines) {
  std::string out = run_session(
      "{\"id\":1,\"cmd\":\"default_scope\"}\n"
      "not json\n"
      "\n"
      "{\"id\":\"x\",\"cmd\":5}\n"
      "[1,2]\n"
      "{\"id\":2,\"cmd\":\"thread_info\",\"args\":{}}\n"
      "{\"id\":3,\"cmd\":\"cancel_operation\",\"args\":{\"opId\":-1}}\n"
      "{\"id\":4,\"cmd\":\"nope\",\"args\":{}}\r\n"
      "{\"id\":{\"n\":5,\"n\":6},\"cmd\":\"nope\"}\n");
  EXPECT_EQ(
      out,
      "{\"id\":1,\"ok\":{\"includeRootFiles\":true,\"folders\":[\"Assets\",\"Packages\",\"ProjectSettings\"]}}\n"
      "{\"id\":null,\"err\":\"Malformed request: not valid JSON.\"}\n"
      "{\"id\":\"x\",\"err\":\"Malformed request: expected {\\\"id\\\", \\\"cmd\\\", \\\"args\\\"}.\"}\n"
      "{\"id\":null,\"err\":\"Malformed request: expected {\\\"id\\\", \\\"cmd\\\", \\\"args\\\"}.\"}\n"
      "{\"id\":2,\"ok\":{\"logicalCpus\":8,\"autoThreads\":8,\"maxThreads\":32}}\n"
      "{\"id\":3,\"err\":\"Invalid argument `opId` for command `cancel_operation`: expected an unsigned integer.\"}\n"
      "{\"id\":4,\"err\":\"Unknown command `nope`.\"}\n"
      "{\"id\":{\"n\":6},\"err\":\"Unknown command `nope`.\"}\n");
}

// The cancel for operation 7 arrives first and must be remembered until that operation begins.
// fake_op still reports its one event, then finds the flag set and ends without waiting for the
// deadline.
TEST(RpcSessionTest, CancelBeforeTheOperationBeginsEndsIt) {
  std::string out = run_session(
      "{\"id\":1,\"cmd\":\"cancel_operation\",\"args\":{\"opId\":7}}\n"
      "{\"id\":2,\"cmd\":\"fake_op\",\"args\":{\"opId\":7}}\n");
  EXPECT_EQ(out,
            "{\"id\":1,\"ok\":null}\n"
            "{\"event\":\"fake-progress\",\"payload\":{\"step\":1}}\n"
            "{\"id\":2,\"err\":\"Cancelled\"}\n");
}

// The progress event comes from a worker and may land between the other lines, so the test looks
// for single answers and compares their positions instead of matching the whole output.
TEST(RpcSessionTest, CancelWhileRunningIsAnsweredBeforeTheOperationEnds) {
  std::string out = run_session(
      "{\"id\":1,\"cmd\":\"fake_op\",\"args\":{\"opId\":3}}\n"
      "{\"id\":2,\"cmd\":\"fake_op\",\"args\":{\"opId\":4}}\n"
      "{\"id\":3,\"cmd\":\"cancel_operation\",\"args\":{\"opId\":3}}\n");
  // The second operation is refused while the first holds the guard; the
  // cancel is answered at once and the first operation then ends cancelled.
  EXPECT_NE(out.find("{\"id\":2,\"err\":\"Another scan or sync is already running.\"}\n"), std::string::npos);
  size_t cancel_answer = out.find("{\"id\":3,\"ok\":null}\n");
  size_t op_answer = out.find("{\"id\":1,\"err\":\"Cancelled\"}\n");
  // Both positions must be real before they are compared: npos is the largest size_t, so a missing
  // operation answer would otherwise pass the "less than" check.
  ASSERT_NE(cancel_answer, std::string::npos) << out;
  ASSERT_NE(op_answer, std::string::npos) << out;
  EXPECT_LT(cancel_answer, op_answer);
}

// The two safety checks travel at the summary's end, in every client's
// exact words: a source that lost its Assets folder, and a source whose
// assets miss their .meta files; after them, what keeping would add.
TEST(RpcSessionTest, ScanSummaryEndsWithTheSafetyChecks) {
  // "lost" has no Assets folder, so both one-byte target files would be deleted, and keeping them
  // adds 2 files and 2 bytes. In "unity", Art.meta pairs with the folder Art, while b.png has no
  // .meta and old.png.meta has no asset: one miss in each direction.
  testing::TempDir dir;
  dir.write("lost/ProjectSettings/p.asset", "p");
  dir.write("dst/Assets/a.png", "a");
  dir.write("dst/Assets/a.png.meta", "m");
  dir.write("unity/Assets/Art.meta", "m");
  dir.write("unity/Assets/Art/b.png", "b");
  dir.write("unity/Assets/old.png.meta", "m");
  auto scan = [&](int id, const std::string& source) {
    nlohmann::ordered_json request = {
        {"id", id},
        {"cmd", "scan"},
        {"args",
         {{"source", dir.at(source)},
          {"target", dir.at("dst")},
          {"scope", {{"folders", {"Assets", "ProjectSettings"}}, {"includeRootFiles", false}}},
          {"opId", id},
          {"threads", 2}}}};
    return request.dump() + "\n";
  };
  // One session per scan: a session answers requests as they finish, and
  // a second scan would find the first one running.
  auto tail = [&](int id, const std::string& source) {
    std::string out = run_session(scan(id, source));
    size_t line = out.find("{\"id\":" + std::to_string(id) + ",\"ok\":");
    // Without a successful answer the whole output is returned, so the failed comparison shows the
    // error the scan gave.
    if (line == std::string::npos) return out;
    size_t from = out.find(",\"massDeletion\":", line);
    return out.substr(from, out.find('\n', from) - from);
  };
  EXPECT_EQ(tail(1, "lost"),
            R"(,"massDeletion":{"reason":"missingScopeFolder","deleteFiles":2,"targetFiles":2,"sourceFiles":1,)"
            R"("missingFolders":["Assets"]},"metaCheck":null,"keepAdds":{"files":2,"bytes":2}}})");
  EXPECT_EQ(tail(2, "unity"),
            R"(,"massDeletion":null,"metaCheck":{"assetsWithoutMeta":1,"metaWithoutAsset":1,)"
            R"("assetsWithoutMetaPaths":["Assets/Art/b.png"],"metaWithoutAssetPaths":["Assets/old.png.meta"]},)"
            R"("keepAdds":{"files":2,"bytes":2}}})");
}

// The real program under a burst: every request gets exactly one whole
// answer line, and a request that cannot be read (nested too deep, bytes
// after a NUL) is answered without ending the process.
TEST(RpcProgramTest, ABurstOfRequestsGetsOneWholeLineEach) {
#ifdef _WIN32
  GTEST_SKIP() << "feeds the program through /bin/sh; the .exe passes this check from the Linux build, under Wine "
                  "(scripts/windows-test.sh)";
#endif
  testing::TempDir t;
  t.mkdir("project/Assets");
  const int kInspections = 600;
  // Request 1 is valid JSON but nests 100,000 arrays, far past the limit of 256. Request 2 is a
  // complete object followed by a NUL byte and more text, so a reader that stopped at the NUL
  // would wrongly accept it. Both must be refused with a null id.
  std::string requests = R"({"id":1,"cmd":"default_scope","args":)" + std::string(100000, '[') +
                         std::string(100000, ']') + "}\n" + R"({"id":2,"cmd":"default_scope"})" + std::string(1, '\0') +
                         "garbage\n";
  const std::string path = nlohmann::ordered_json(t.at("project")).dump();
  for (int i = 0; i < kInspections; ++i)
    requests += R"({"id":)" + std::to_string(3 + i) + R"(,"cmd":"inspect_project","args":{"path":)" + path + "}}\n";
  t.write("requests.jsonl", requests);

  // The paths are passed as $0 and $1, so the shell does not parse them as script text. exec
  // replaces the shell, so the exit code is the program's own.
  auto ran =
      fs::run_captured("/bin/sh", {"-c", "exec \"$0\" rpc < \"$1\"", program_under_test(), t.at("requests.jsonl")});
  ASSERT_TRUE(ran.ok()) << ran.error().text();
  ASSERT_EQ(ran->code, 0) << ran->err;

  std::istringstream lines(ran->out);
  std::string line;
  std::set<int64_t> ids;
  std::multiset<std::string> unnamed;  // refusals of text that could not be read, id and all
  while (std::getline(lines, line)) {
    // Parsing without exceptions gives a discarded value for broken text. Two answers merged into
    // one line therefore fail the is_object check below, which prints the line.
    auto answer = nlohmann::ordered_json::parse(line, nullptr, false);
    ASSERT_TRUE(answer.is_object() && answer.contains("id")) << line;
    if (answer.at("id").is_null()) {
      unnamed.insert(answer.at("err").get<std::string>());
      continue;
    }
    const int64_t id = answer.at("id").get<int64_t>();
    EXPECT_TRUE(ids.insert(id).second) << "answered twice: " << line;
    ASSERT_TRUE(answer.contains("ok")) << line;
    EXPECT_EQ(answer.at("ok").at("rootDirs"), nlohmann::ordered_json::array({"Assets"})) << line;
  }
  EXPECT_EQ(unnamed, (std::multiset<std::string>{
                         "Malformed request: objects and arrays nest deeper than 256 levels.",
                         "Malformed request: not valid JSON.",
                     }));
  // 600 distinct ids with lowest 3 and highest 602 leave no gap, so each inspection was answered
  // exactly once.
  EXPECT_EQ(ids.size(), static_cast<size_t>(kInspections));
  EXPECT_EQ(*ids.begin(), 3);
  EXPECT_EQ(*ids.rbegin(), kInspections + 2);
}

}  // namespace
}  // namespace vellamir::cli
