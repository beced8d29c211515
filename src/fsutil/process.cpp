/*
 * Finds a helper program by looking beside the running executable first, so a copy there wins over
 * one on the search path.
 */
#include "fsutil/process.h"

#include "fsutil/metadata.h"
#include "fsutil/paths.h"
#include "fsutil/private_folder.h"

namespace vellamir::fs {

std::string find_companion_program(const std::string& name) {
  if (auto self = running_executable(); self.ok()) {
    std::string beside = join(parent(*self), name);
    if (auto meta = metadata(beside); meta.ok() && !meta->is_folder()) return beside;
  }
  return find_on_search_path(name);
}

}  // namespace vellamir::fs
