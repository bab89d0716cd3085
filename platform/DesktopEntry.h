#pragma once
// Shortcuts are freedesktop .desktop entries: NAME.desktop with Exec= (target and
// arguments) and Path= (working folder).

#include <string>
#include <vector>

namespace kiv {

class TDesktopEntries {
 public:
  virtual ~TDesktopEntries() = default;
  static TDesktopEntries& Default();

  // Writes Folder/Name.desktop starting Target with Arguments, working folder the folder
  // of Target. False when the file cannot be written.
  virtual bool CreateShortcut(const std::string& folder, const std::string& name,
                              const std::string& target, const std::string& arguments) = 0;

  // Target program of a .desktop file (the first word of Exec=, unquoted); empty on failure.
  virtual std::string GetShortcutTarget(const std::string& desktopFile) = 0;

  // Folder of the program that the entry "Name.desktop" starts, searched depth-first in the
  // user's and the system's application folders, then on the desktop. Name may hold a
  // sub path ("sub/name"): then the entry's full path must contain it (ASCII case ignored).
  // Empty when no entry is found.
  virtual std::string FindApplicationFolder(const std::string& name) = 0;
};

}  // namespace kiv
