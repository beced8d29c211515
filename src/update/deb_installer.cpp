/*
 * Checks whether this copy may be updated and installs a package, both by running outside programs
 * through run_. Each of the two public steps returns nothing on success and otherwise a sentence
 * for the user, built from how the program ended and the last line it wrote. install() does not
 * call refusal() itself, so asking first is up to the caller.
 */
#include "update/deb_installer.h"

namespace vellamir::update {

namespace {

// The last non-empty line a program wrote, which is where apt-get and
// pkexec say what went wrong.
std::string last_line(const std::string& text) {
  // For "E: a\nE: b\n\n", end is 8, the final "b", and the newline before it is at 4, so the
  // result is "E: b". Text of nothing but blanks gives an empty string.
  size_t end = text.find_last_not_of(" \t\r\n");
  if (end == std::string::npos) return {};
  size_t start = text.find_last_of('\n', end);
  start = start == std::string::npos ? 0 : start + 1;
  return text.substr(start, end - start + 1);
}

// The text as the end of a sentence.
std::string with_full_stop(std::string text) {
  if (!text.empty() && text.back() != '.' && text.back() != '!' && text.back() != '?') text += '.';
  return text;
}

// The meaning of code depends on ending: a signal number for kSignalled, otherwise an exit code.
std::string ended_text(const fs::ProcessOutput& out) {
  return out.ending == fs::ProcessOutput::Ending::kSignalled ? "ended by signal " + std::to_string(out.code)
                                                             : "ended with code " + std::to_string(out.code);
}

}  // namespace

DebInstaller::DebInstaller(DebInstallerSettings settings, std::string running_executable, ProgramRunner run)
    : settings_(std::move(settings)), running_executable_(std::move(running_executable)), run_(std::move(run)) {}

std::optional<std::string> DebInstaller::refusal() {
  const std::string not_packaged = "This copy of Vellamir was not installed from its package";
  // The paths are compared as plain text, so another spelling of the same file is refused too. A
  // mismatch returns before any program is started.
  if (running_executable_ != settings_.installed_executable)
    return not_packaged + " (it runs from " + running_executable_ +
           "), so it cannot install updates. Install the package to receive updates.";
  // The ${...} field is filled in by the query program. Its text must be checked as well as the
  // exit code, because a removed package whose configuration files remain is still known to the
  // database, with another status.
  auto query = run_(settings_.query_program, {"--show", "--showformat=${db:Status-Status}", settings_.package_name});
  if (!query) return "Could not ask the package database about Vellamir: " + query.error().text() + ".";
  if (query->ending != fs::ProcessOutput::Ending::kExited || query->code != 0 || last_line(query->out) != "installed")
    return not_packaged + " (the package database does not list " + settings_.package_name +
           " as installed), so it cannot install updates.";
  return std::nullopt;
}

std::optional<std::string> DebInstaller::install(const std::string& package_path, const Version& version) {
  auto result = run_(settings_.privilege_program, {settings_.install_helper, package_path, version.text()});
  if (!result)
    return "The privilege prompt (" + settings_.privilege_program + ") could not be started: " + result.error().text() +
           ".";
  const fs::ProcessOutput& out = *result;
  if (out.ending == fs::ProcessOutput::Ending::kExited && out.code == 0) return std::nullopt;
  // pkexec: 126 when the prompt was dismissed, 127 when permission was not
  // given or it could not run the helper.
  if (out.ending == fs::ProcessOutput::Ending::kExited && out.code == 126)
    return "The update was not installed: the administrator password prompt was dismissed.";
  // Error output comes first; standard output is used only when that holds nothing but blanks.
  std::string said = last_line(out.err);
  if (said.empty()) said = last_line(out.out);
  if (out.ending == fs::ProcessOutput::Ending::kExited && out.code == 127)
    return "The update was not installed: permission to install it was not given" +
           (said.empty() ? std::string(".") : " (" + said + ").");
  // Other exit codes and signals end here: code 100 with the last line "E: Broken" gives "The
  // update could not be installed (the installer ended with code 100): E: Broken."
  return "The update could not be installed (the installer " + ended_text(out) + ")" +
         (said.empty() ? std::string(".") : ": " + with_full_stop(said));
}

}  // namespace vellamir::update
