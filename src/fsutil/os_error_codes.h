// Which error codes of this system are of which kind: each platform's
// os_error file holds the table, os_error.cpp reads it.
#pragma once

#include <span>

#include "fsutil/os_error.h"

namespace vellamir::fs {

struct KindOfCode {
  int code;
  OsError::Kind kind;
};

// The codes of each kind; a kind's first code is the one OsError::of()
// gives, and kInputOutput's first one stands for kOther.
std::span<const KindOfCode> os_error_kinds();

}  // namespace vellamir::fs
