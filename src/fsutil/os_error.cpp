/*
 * Maps between system error codes and kinds by scanning the platform's table from the top, so the
 * order of its rows decides which code stands for a kind.
 */
#include "fsutil/os_error.h"

#include "fsutil/os_error_codes.h"

namespace vellamir::fs {

namespace {

OsError::Kind kind_of(int code) {
  for (const KindOfCode& entry : os_error_kinds()) {
    if (entry.code == code) return entry.kind;
  }
  return OsError::Kind::kOther;
}

}  // namespace

OsError::OsError(int code) : code_(code), kind_(kind_of(code)) {}

OsError OsError::of(Kind kind) {
  // kOther, and a kind the table lacks, read as an input/output error.
  int code = 0;
  for (const KindOfCode& entry : os_error_kinds()) {
    if (entry.kind == kind) return OsError(entry.code);
    // Remembers the first input/output code while the search goes on, in case no row matches.
    if (entry.kind == Kind::kInputOutput && code == 0) code = entry.code;
  }
  return OsError(code);
}

std::string OsError::text() const {
  if (code_ == kNotRegularFile) return "Not a regular file";
  return describe_os_error(code_) + " (os error " + std::to_string(code_) + ")";
}

}  // namespace vellamir::fs
