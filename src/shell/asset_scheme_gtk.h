// The vellamir:// scheme: serves the embedded interface files to the web
// view, decompressed on request.
#pragma once

#include <webkit2/webkit2.h>

namespace vellamir::shell {

inline constexpr const char* kAppScheme = "vellamir";

// Registers the scheme on `context` (once per context) as secure and
// CORS-enabled, so the page's module script, styles, fonts and storage work
// as they would over https.
void register_app_scheme(WebKitWebContext* context);

}  // namespace vellamir::shell
