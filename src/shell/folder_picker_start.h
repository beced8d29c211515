// Where the folder picker opens. Never on the picker's own "Recent" list:
// it is often empty, its "Select" is unavailable, and a path typed there
// cannot be chosen with Enter.
#pragma once

#include <string>

namespace vellamir::shell {

// The folder of the field's current value (or its nearest existing
// ancestor below the root: a target that will be created, a drive not
// mounted); else beside the folder chosen last in this run; else `home`.
std::string folder_picker_start(const std::string& requested, const std::string& last_chosen, const std::string& home);

// Whether the desktop's file chooser portal of this interface version can
// be asked to open in a folder (from version 4 on; older ones open on
// "Recent" whatever the application asks). 0: no portal runs.
inline bool portal_opens_in_a_folder(unsigned version) { return version >= 4; }

}  // namespace vellamir::shell
