/*
 * Picks the POSIX application-data folder from the environment and touches no disk. Both public
 * functions read variables through absolute_variable, which turns unset, empty and relative values
 * alike into "", so callers need one emptiness test.
 */
#include "fsutil/app_data_dir.h"

#include <cstdlib>

#include "fsutil/paths.h"

namespace vellamir::fs {

namespace {

// The variable's value when it is an absolute path, else "".
std::string absolute_variable(const char* name) {
  const char* value = std::getenv(name);
  // The null test must come first. An empty string fails the second test, because its first
  // character is the ending zero.
  if (value == nullptr || value[0] != '/') return "";
  return value;
}

}  // namespace

AppDataFolder app_data_folder(std::string_view identifier) {
  std::string base = absolute_variable("XDG_CONFIG_HOME");
  if (base.empty()) {
    std::string home = absolute_variable("HOME");
    if (!home.empty()) base = join(home, ".config");
  }
  if (base.empty()) {
    return {"",
            "Couldn't find the application-data folder: neither XDG_CONFIG_HOME nor HOME names an "
            "absolute folder."};
  }
  return {join(base, identifier), ""};
}

std::string config_home_variable() { return absolute_variable("XDG_CONFIG_HOME"); }

}  // namespace vellamir::fs
