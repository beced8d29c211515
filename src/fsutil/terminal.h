// The few facts the command-line tool needs about its terminal.
#pragma once

namespace vellamir::fs {

enum class StdStream { kIn, kOut, kErr };

// True when the stream is connected to a terminal (not a file or a pipe).
bool is_terminal(StdStream stream);
// The width of the terminal behind `stream` in columns; 80 when unknown.
unsigned terminal_columns(StdStream stream);

}  // namespace vellamir::fs
