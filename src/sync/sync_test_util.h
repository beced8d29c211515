// Helpers shared by the sync engine's tests (header only; not part of the
// library's contract).
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "scan/stored_plan.h"
#include "testing/file_modes.h"
#include "testing/scoped_tmpfs.h"
#include "testing/temp_dir.h"

namespace vellamir::sync::test {

// A plan over two folders with the default scope folders.
inline scan::StoredPlan make_plan(const std::string& source, const std::string& target) {
  scan::StoredPlan plan;
  plan.source_root = source;
  plan.target_root = target;
  plan.scope_folders = {"Assets", "Packages", "ProjectSettings"};
  plan.include_root_files = true;
  plan.fold_case = true;
  return plan;
}

using testing::mode_of;
using testing::mtime_of;
using testing::ScopedTmpfs;

inline std::string pattern(size_t size, char seed) {
  std::string out(size, '\0');
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>(seed + (i * 131 + i / 4099) % 251);
  return out;
}

}  // namespace vellamir::sync::test
