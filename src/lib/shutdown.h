// shutdown_system: asks the operating system to power off now and reports
// honestly whether it accepted. The program runner is a parameter so that
// tests run harmless stand-ins; nothing but the registered command ever
// starts the real program.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "fsutil/process.h"
#include "lib/dispatcher.h"

namespace vellamir {

struct ShutdownProgram {
  std::string program;
  std::vector<std::string> args;
};

// The system's own: `systemctl poweroff` (`shutdown /s /t 0` on Windows).
ShutdownProgram system_shutdown_program();

using ProgramRunner =
    std::function<fs::Result<fs::ProcessOutput>(const std::string& program, const std::vector<std::string>& args)>;

// "exit code: N" (negative 32-bit codes as 0x and lower-case hex), or
// "signal: N" for a program ended by a signal.
std::string exit_status_text(const fs::ProcessOutput& output);

// Runs the program to its end: null when it exits with 0, else
// "Shutdown failed ({status}): {detail}" with the trimmed standard error
// (standard output when that is empty), or "Could not start the shutdown
// command: {error}" when it cannot be started, read or waited for.
CommandOutcome shutdown_system_body(const ShutdownProgram& program, const ProgramRunner& run = fs::run_captured);

// shutdown_system with the system's program.
void register_shutdown_commands(Dispatcher& dispatcher);
// shutdown_system with another program and runner (tests).
void register_shutdown_commands(Dispatcher& dispatcher, ShutdownProgram program, ProgramRunner run);

}  // namespace vellamir
