// shutdown_system with stand-in programs. The real power-off program is
// never started here: every case names a script or a fake runner.
#include "lib/shutdown.h"

#include <climits>

#include <gtest/gtest.h>

#include "testing/file_modes.h"
#include "testing/temp_dir.h"

namespace vellamir {
namespace {

using testing::TempDir;
using Ending = fs::ProcessOutput::Ending;

// Describes a program that ended by itself. The code is a signed 32-bit number, so a Windows crash
// status is given as a negative value.
fs::ProcessOutput exited(int32_t code, std::string out = "", std::string err = "") {
  return {Ending::kExited, code, std::move(out), std::move(err)};
}

// Expects the command of the non-Windows branch; it only looks at the names and runs nothing.
TEST(ShutdownTest, TheSystemProgramIsPowerOff) {
  ShutdownProgram p = system_shutdown_program();
  EXPECT_EQ(p.program, "systemctl");
  EXPECT_EQ(p.args, std::vector<std::string>{"poweroff"});
}

// The cases sit on both sides of zero and at both ends of the range. Codes up to INT32_MAX stay
// decimal, while negative ones show their bits: -1073741819 plus 2^32 is 3221225477, which is
// 0xc0000005.
TEST(ShutdownTest, ExitStatusText) {
  struct Case {
    fs::ProcessOutput output;
    std::string text;
  } cases[] = {
      {exited(0), "exit code: 0"},
      {exited(1190), "exit code: 1190"},
      {exited(INT32_MAX), "exit code: 2147483647"},
      {exited(-1073741819), "exit code: 0xc0000005"},
      {exited(-1), "exit code: 0xffffffff"},
      {exited(INT32_MIN), "exit code: 0x80000000"},
      {{Ending::kSignalled, 9, "", ""}, "signal: 9"},
  };
  for (const auto& c : cases) EXPECT_EQ(exit_status_text(c.output), c.text);
}

// Feeds ready-made results to the command body, so no process starts. The rows cover which output
// stream is quoted, how it is trimmed and made valid UTF-8, and the separate wording for a program
// that could not start.
TEST(ShutdownTest, OutcomeFromWhatTheProgramDid) {
  const std::string kStart = "Could not start the shutdown command: ";
  struct Case {
    const char* name;
    fs::Result<fs::ProcessOutput> result;
    std::string error;  // "" for success
  } cases[] = {
      {"accepted", exited(0, "noise", "noise"), ""},
      {"already scheduled", exited(1190, "", "  A system shutdown has already been scheduled.(1190)\r\n"),
       "Shutdown failed (exit code: 1190): A system shutdown has already been scheduled.(1190)"},
      {"stdout only", exited(5, "\n\tAccess is denied.\n", ""), "Shutdown failed (exit code: 5): Access is denied."},
      {"blank stderr falls back", exited(5, "from stdout", " \n\u3000"), "Shutdown failed (exit code: 5): from stdout"},
      {"stderr wins", exited(5, "from stdout", "from stderr"), "Shutdown failed (exit code: 5): from stderr"},
      {"silent", exited(1), "Shutdown failed (exit code: 1): "},
      {"other code page", exited(2, "", "Zugriff verweigert: \xE4"),
       "Shutdown failed (exit code: 2): Zugriff verweigert: \uFFFD"},
      {"crash status", exited(-1073741819), "Shutdown failed (exit code: 0xc0000005): "},
      {"signal", fs::ProcessOutput{Ending::kSignalled, 9, "", ""}, "Shutdown failed (signal: 9): "},
      {"not found", fs::OsError::of(fs::OsError::Kind::kNotFound), kStart + "No such file or directory (os error 2)"},
      {"not allowed", fs::OsError::of(fs::OsError::Kind::kPermissionDenied),
       kStart + "Permission denied (os error 13)"},
  };
  for (const auto& c : cases) {
    // The fake runner notes what it was called with, which shows that the program and its
    // arguments are passed on unchanged.
    std::string program;
    std::vector<std::string> args;
    CommandOutcome out = shutdown_system_body({"prog", {"a", "b"}}, [&](const auto& p, const auto& a) {
      program = p;
      args = a;
      return c.result;
    });
    EXPECT_EQ(program, "prog");
    EXPECT_EQ(args, (std::vector<std::string>{"a", "b"}));
    // An empty error column stands for success, so one column gives both the expected flag and the
    // expected message.
    EXPECT_EQ(out.ok, c.error.empty()) << c.name;
    EXPECT_EQ(out.error, c.error) << c.name;
    // A success must carry null even when the program printed something, as the first row does.
    if (out.ok) {
      EXPECT_TRUE(out.value.is_null()) << c.name;
    }
  }
}

// Real stand-in programs through the real runner and the dispatcher.
TEST(ShutdownTest, StandInProgramsThroughTheDispatcher) {
  TempDir t;
  // Writes a shell script, makes it executable so that the runner can start it by path, and
  // returns that path.
  auto script = [&](const std::string& name, const std::string& body) {
    t.write(name, "#!/bin/sh\n" + body + "\n");
    testing::set_mode(t.at(name), 0755);
    return t.at(name);
  };
  // The script named args joins its parameters with spaces and exits with 3 unless they read
  // `--now please`, so its empty error proves that both arrived. The killed one writes to standard
  // error before it signals itself, and that text must still be reported. The missing one is never
  // created.
  struct Case {
    std::string program;
    std::string error;
  } cases[] = {
      {script("ok", "exit 0"), ""},
      // POSIX keeps the low 8 bits: 1190 becomes 166.
      {script("scheduled", "echo 'A system shutdown has already been scheduled.' >&2; exit 1190"),
       "Shutdown failed (exit code: 166): A system shutdown has already been scheduled."},
      {script("stdout-only", "echo '  Access denied  '; exit 1"), "Shutdown failed (exit code: 1): Access denied"},
      {t.at("missing"), "Could not start the shutdown command: No such file or directory (os error 2)"},
      {script("killed", "echo going >&2; kill -9 $$"), "Shutdown failed (signal: 9): going"},
      {script("args", "[ \"$*\" = '--now please' ] || { echo \"got $*\" >&2; exit 3; }"), ""},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh dispatcher, since the program is fixed at the time the command is
    // registered.
    Dispatcher d(AppState::create(), [](const std::string&, const nlohmann::ordered_json&) {});
    register_shutdown_commands(d, {c.program, {"--now", "please"}}, fs::run_captured);
    // The command waits for a process to end, so it must not be one that answers on the calling
    // thread.
    EXPECT_FALSE(d.answers_on_caller("shutdown_system"));
    CommandOutcome out = d.call_and_wait("shutdown_system", nlohmann::ordered_json::object());
    EXPECT_EQ(out.ok, c.error.empty()) << c.program;
    EXPECT_EQ(out.error, c.error) << c.program;
  }
}

}  // namespace
}  // namespace vellamir
