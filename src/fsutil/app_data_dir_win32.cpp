/*
 * Asks the Windows shell for the roaming AppData folder and joins the identifier to it, without
 * requiring that the folder exists.
 */
#include "fsutil/app_data_dir.h"

#include <windows.h>

#include <shlobj.h>

#include "fsutil/handles_win32.h"
#include "fsutil/paths.h"

namespace vellamir::fs {

AppDataFolder app_data_folder(std::string_view identifier) {
  wchar_t* folder = nullptr;
  HRESULT result = SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DONT_VERIFY, nullptr, &folder);
  if (FAILED(result) || folder == nullptr) {
    if (folder != nullptr) CoTaskMemFree(folder);
    // The HRESULT is printed as a signed number, so 0x80004005 reads -2147467259.
    return {"", "Couldn't find the application-data folder: Windows did not name the roaming AppData folder (error " +
                    std::to_string(static_cast<long>(result)) + ")."};
  }
  std::string base = win32::narrow(folder);
  // The shell allocated this string; `base` has its own text by now.
  CoTaskMemFree(folder);
  return {join(base, identifier), ""};
}

std::string config_home_variable() { return ""; }

}  // namespace vellamir::fs
