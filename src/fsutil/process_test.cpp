// Starting real (harmless) programs: small shell scripts in a temporary
// folder.
#include "fsutil/process.h"

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace vellamir::fs {
namespace {

using testing::TempDir;
using Ending = ProcessOutput::Ending;

// The script needs the execute bit because run_captured starts it by its path, as a program of its
// own.
std::string script(const TempDir& t, const std::string& name, const std::string& body) {
  t.write(name, "#!/bin/sh\n" + body + "\n");
  ::chmod(t.at(name).c_str(), 0755);
  return t.at(name);
}

// Runs one script per row and compares the ending, the code and both outputs. After an exit the
// code is the status, so 1190 comes back as 1190 & 0xff = 166; after a kill it is the signal
// number.
TEST(RunCapturedTest, EndingsAndOutputs) {
  TempDir t;
  struct Case {
    const char* name;
    std::string body;
    Ending ending;
    int code;
    std::string out, err;
  } cases[] = {
      {"ok", "echo hello; echo oops >&2", Ending::kExited, 0, "hello\n", "oops\n"},
      {"fails", "echo 'already scheduled' >&2; exit 3", Ending::kExited, 3, "", "already scheduled\n"},
      // POSIX keeps the low 8 bits of an exit code.
      {"big", "exit 1190", Ending::kExited, 1190 & 0xff, "", ""},
      {"stdin-empty", "cat; echo end", Ending::kExited, 0, "end\n", ""},
      {"killed", "echo partial; kill -9 $$", Ending::kSignalled, SIGKILL, "partial\n", ""},
      {"args", "printf '%s|' \"$@\"", Ending::kExited, 0, "a b|/s||", ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args;
    // Only this row passes arguments. The script prints a "|" after each, so the empty last one
    // shows as the second bar at the end of "a b|/s||".
    if (std::string(c.name) == "args") args = {"a b", "/s", ""};
    auto r = run_captured(script(t, c.name, c.body), args);
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().text();
    EXPECT_EQ(r->ending, c.ending) << c.name;
    EXPECT_EQ(r->code, c.code) << c.name;
    EXPECT_EQ(r->out, c.out) << c.name;
    EXPECT_EQ(r->err, c.err) << c.name;
  }
}

// Each output is far larger than a pipe's buffer; reading one after the
// other would leave the program blocked on the other forever.
TEST(RunCapturedTest, ReadsBothOutputsAtOnce) {
  TempDir t;
  auto r = run_captured(script(t, "chatty",
                               "head -c 300000 /dev/zero >&2; head -c 200000 /dev/zero; "
                               "head -c 300000 /dev/zero >&2"),
                        {});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->out.size(), 200000u);
  // The sum of two writes of 300000 bytes, one before and one after the write to standard output.
  EXPECT_EQ(r->err.size(), 600000u);
}

TEST(RunCapturedTest, OutputBeyondTheLimitIsDropped) {
  TempDir t;
  // Of the 3000000 bytes 1048576 are kept; exit code 0 shows that head could still write the rest.
  auto r = run_captured(script(t, "flood", "head -c 3000000 /dev/zero"), {});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->out.size(), kMaxCapturedOutput);
  EXPECT_EQ(r->code, 0);
}

TEST(RunCapturedTest, FindsProgramsByName) {
  // A name without "/" goes through PATH, and $0 shows that the child's own name is the one given
  // here.
  auto r = run_captured("sh", {"-c", "echo $0"});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->out, "sh\n");
}

// A program that cannot start gives an error result, not a ProcessOutput with a failing exit code.
TEST(RunCapturedTest, ProgramsThatCannotStart) {
  TempDir t;
  t.write("not-executable", "#!/bin/sh\n");
  struct Case {
    std::string program;
    int error;
  } cases[] = {
      {t.at("missing"), ENOENT}, {"vellamir-no-such-program-anywhere", ENOENT}, {t.at("not-executable"), EACCES}};
  for (const auto& c : cases) {
    auto r = run_captured(c.program, {});
    ASSERT_FALSE(r.ok()) << c.program;
    EXPECT_EQ(r.error().code(), c.error) << c.program;
  }
}

}  // namespace
}  // namespace vellamir::fs
