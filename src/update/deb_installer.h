// Installs a verified Debian package of Vellamir through the system's
// privilege prompt: pkexec runs the package's own helper
// (/usr/libexec/vellamir/install-update), which checks the package's name
// and version and installs it with apt-get. Only a copy that was itself
// installed from the package may do this; any other copy (a build folder,
// a copied binary) refuses with a message.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "fsutil/process.h"
#include "update/update_client.h"

namespace vellamir::update {

struct DebInstallerSettings {
  std::string package_name = "vellamir";
  // Where the package puts the program; a copy running from anywhere else
  // was not installed from it.
  std::string installed_executable = "/usr/bin/vellamir";
  std::string privilege_program = "/usr/bin/pkexec";
  std::string install_helper = "/usr/libexec/vellamir/install-update";
  std::string query_program = "dpkg-query";
};

// Starts a program and waits for it (fs::run_captured in the app, a
// stand-in in tests).
using ProgramRunner =
    std::function<fs::Result<fs::ProcessOutput>(const std::string& program, const std::vector<std::string>& args)>;

class DebInstaller : public Installer {
 public:
  DebInstaller(DebInstallerSettings settings, std::string running_executable, ProgramRunner run);

  std::optional<std::string> refusal() override;
  std::optional<std::string> install(const std::string& package_path, const Version& version) override;

 private:
  DebInstallerSettings settings_;
  std::string running_executable_;
  ProgramRunner run_;
};

}  // namespace vellamir::update
