// The few facts the command-line tool needs about its terminal, its
// arguments and its stop requests.
#pragma once

#include <string>
#include <vector>

namespace vellamir::fs {

enum class StdStream { kIn, kOut, kErr };

// True when the stream is connected to a terminal (not a file or a pipe).
bool is_terminal(StdStream stream);
// The width of the terminal behind `stream` in columns; 80 when unknown.
unsigned terminal_columns(StdStream stream);

// The program's arguments in UTF-8 (on Windows read as UTF-16 from the
// system, whatever the code page; on POSIX `argv` as it is).
std::vector<std::string> utf8_arguments(int argc, char** argv);

// Makes standard input and output carry bytes unchanged: on Windows lines
// then end in LF alone (no CR added) and input is not cut at a Ctrl-Z, so
// clients on every platform read and write the same lines. Text written to
// a console shows as UTF-8.
void use_binary_standard_streams();
// Text written to a console shows as UTF-8 (Windows); nothing on POSIX.
void use_utf8_console();

// Calls `handler` on a request to stop the program: Ctrl-C and termination
// on POSIX (from a signal handler, so it may only touch lock-free atomics),
// and on Windows also Ctrl-Break and the closing of the console window, the
// user logging off and the system shutting down. For those last three
// Windows ends the program a few seconds later whatever it does; until then
// it keeps running, so a cancel can clean up.
void on_stop_request(void (*handler)());

}  // namespace vellamir::fs
