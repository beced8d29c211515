/*
 * Powers the machine off through an external program and turns the way that program ended into a
 * command outcome. The short overload of the registration hands the platform's program and the
 * real runner to the long one, which checks the arguments at once and leaves the run itself to
 * deferred work. That work reports a failed start, a signal or a non-zero exit as an error with
 * its own wording.
 */
#include "lib/shutdown.h"

#include <cstdio>

#include "base/text.h"
#include "lib/command_args.h"

namespace vellamir {

namespace {

// Captured output as the user reads it: UTF-8 with U+FFFD for anything
// else, without white space at either end.
std::string readable(const std::string& raw) { return std::string(text::trim_white_space(text::to_valid_utf8(raw))); }

}  // namespace

ShutdownProgram system_shutdown_program() {
#ifdef _WIN32
  return {"shutdown", {"/s", "/t", "0"}};
#else
  return {"systemctl", {"poweroff"}};
#endif
}

std::string exit_status_text(const fs::ProcessOutput& output) {
  // The ending is tested first because the same field then holds a signal number: 9 must read as a
  // signal, not as an exit code.
  if (output.ending == fs::ProcessOutput::Ending::kSignalled) return "signal: " + std::to_string(output.code);
  if (output.code >= 0) return "exit code: " + std::to_string(output.code);
  // A crash status reads better as 0xc0000005 than as -1073741819.
  char hex[16];
  // The cast keeps the 32 bits and drops the sign, so -1 prints as 0xffffffff. The longest text is
  // ten characters and a terminating NUL, which fits the buffer.
  std::snprintf(hex, sizeof hex, "0x%x", static_cast<uint32_t>(output.code));
  return std::string("exit code: ") + hex;
}

CommandOutcome shutdown_system_body(const ShutdownProgram& program, const ProgramRunner& run) {
  auto result = run(program.program, program.args);
  if (!result.ok()) return CommandOutcome::failure("Could not start the shutdown command: " + result.error().text());
  const fs::ProcessOutput& output = *result;
  if (output.ending == fs::ProcessOutput::Ending::kExited && output.code == 0) return CommandOutcome::success(nullptr);
  std::string detail = readable(output.err);
  // The fallback is decided after trimming, so standard error that holds only white space counts
  // as empty.
  if (detail.empty()) detail = readable(output.out);
  return CommandOutcome::failure("Shutdown failed (" + exit_status_text(output) + "): " + detail);
}

void register_shutdown_commands(Dispatcher& d) {
  register_shutdown_commands(d, system_shutdown_program(), fs::run_captured);
}

void register_shutdown_commands(Dispatcher& d, ShutdownProgram program, ProgramRunner run) {
  d.add(
      "shutdown_system", CommandThread::kBlocking,
      [program = std::move(program), run = std::move(run)](const nlohmann::ordered_json& args, const CommandContext&) {
        ArgumentReader reader("shutdown_system", args);
        if (!reader.ok()) return Prepared::now(CommandOutcome::failure(reader.error()));
        // The deferred work takes its own copies, so it does not depend on the registered handler
        // and the handler can be called again.
        return Prepared::later([program, run] { return shutdown_system_body(program, run); });
      });
}

}  // namespace vellamir
