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

// The Linux implementation. Default() searches the user's application folder
// ($XDG_DATA_HOME/applications), /usr/share/applications, /usr/local/share/applications
// and then the user's desktop folder; tests give folders of their own.
class TLinuxDesktopEntries : public TDesktopEntries {
 public:
  explicit TLinuxDesktopEntries(std::vector<std::string> searchRoots);
  TLinuxDesktopEntries(const TLinuxDesktopEntries&) = delete;
  TLinuxDesktopEntries& operator=(const TLinuxDesktopEntries&) = delete;

  bool CreateShortcut(const std::string& folder, const std::string& name,
                      const std::string& target, const std::string& arguments) override;
  std::string GetShortcutTarget(const std::string& desktopFile) override;
  std::string FindApplicationFolder(const std::string& name) override;

 private:
  std::vector<std::string> FSearchRoots;
};

// Exec= value for a program and its arguments: each word quoted where the Desktop Entry
// rules require it (blanks, quotes, shell characters), "%" doubled, and the whole value
// escaped as a desktop-file string ("\\" for a backslash).
std::string DesktopExecValue(const std::vector<std::string>& words);

// The words of an Exec= value as written in the file: string escapes undone, quoting
// removed, "%%" made "%" and field codes (%f, %U, ...) dropped.
std::vector<std::string> DesktopExecWords(const std::string& value);

// Arguments given as one command-line text: split at blanks outside double quotes; the
// quotes themselves are removed and \" stands for a literal quote.
std::vector<std::string> SplitCommandLine(const std::string& text);

}  // namespace kiv
