#include "cli/desktop_notice.h"

namespace vellamir::cli {

// Windows has no notice yet; the record still shows in the window.
void send_desktop_notice(const DesktopNotice&) {}

}  // namespace vellamir::cli
