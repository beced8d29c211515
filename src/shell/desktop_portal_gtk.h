// The desktop's own folder picker through its file chooser portal, where
// one runs that can open in a folder; GTK's picker otherwise.
#pragma once

namespace vellamir::shell {

// The interface version of the desktop's running file chooser portal, 0
// when none runs or no session bus is known. Never starts either.
unsigned file_chooser_portal_version();

// Before gtk_init: GtkFileChooserNative goes through the portal when
// portal_opens_in_a_folder() holds for it. A GTK_USE_PORTAL the user set
// stays as it is. True when the portal will be used.
bool prefer_desktop_folder_picker();

}  // namespace vellamir::shell
