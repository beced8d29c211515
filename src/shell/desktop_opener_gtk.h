// The opener on a Linux desktop: addresses go to GIO's default handler,
// files are shown by the file manager.
#pragma once

#include "shell/shell_services.h"

namespace vellamir::shell {

class DesktopOpener : public Opener {
 public:
  std::optional<std::string> open_url(const std::string& url) override;
  std::optional<std::string> reveal_path(const std::string& path) override;
};

// Main thread. Hands an address to the default handler; failures are
// written to the error output (nobody waits for them).
void open_in_default_handler(const std::string& url);

}  // namespace vellamir::shell
