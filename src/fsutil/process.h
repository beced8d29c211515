// Running a program to its end with both of its outputs captured.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fsutil/result.h"

namespace vellamir::fs {

// How a program ended and what it wrote.
struct ProcessOutput {
  enum class Ending : uint8_t { kExited, kSignalled };
  Ending ending = Ending::kExited;
  // The exit code (32 bits on Windows, 0..255 on POSIX) or the signal.
  int32_t code = 0;
  std::string out;  // standard output
  std::string err;  // standard error
};

// Each output keeps at most this many bytes; the rest is read and dropped
// so that the program never blocks on a full pipe.
inline constexpr size_t kMaxCapturedOutput = 1 << 20;

// Starts `program` (found through PATH when it has no "/") with `args`,
// without a window, with empty standard input, reads both outputs at the
// same time until the program closes them, and waits for it to end. The
// error is that of starting, reading or waiting.
Result<ProcessOutput> run_captured(const std::string& program, const std::vector<std::string>& args);

// The first program called `name` that the search path holds and the user
// may run, as an absolute path; "" when there is none.
std::string find_on_search_path(const std::string& name);

}  // namespace vellamir::fs
