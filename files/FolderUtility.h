// Folder operations of the desktop authoring tool. The file manager and the folder picker are
// the desktop's own programs (xdg-open, zenity); without them nothing opens and nothing is chosen.
#pragma once

#include <string>

namespace skiff {

class FolderUtility {
 public:
  static void CheckAndCreateSpecificFolder(const std::string& folderpath);
  static void RecreateSpecificFolder(const std::string& folderpath);
  static void OpenFolder(const std::string& folderPath);
  static std::string OpenWinFile();
};

}  // namespace skiff
