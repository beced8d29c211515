// Where the application keeps its per-user files.
#pragma once

#include <string>
#include <string_view>

namespace vellamir::fs {

// The application-data folder, or a sentence for the user saying why it is
// unknown. Only computed: the folder may not exist yet.
struct AppDataFolder {
  std::string path;
  std::string error;

  bool ok() const { return error.empty(); }
};

// The per-user roaming configuration folder of the system joined with
// `identifier`. On POSIX that is $XDG_CONFIG_HOME, else $HOME/.config; a
// variable counts only when it holds an absolute path, so a relative value
// can never make the program write below the working directory.
AppDataFolder app_data_folder(std::string_view identifier);

// $XDG_CONFIG_HOME when it holds an absolute path, else "" (always "" on
// Windows, which has no such variable).
std::string config_home_variable();

}  // namespace vellamir::fs
