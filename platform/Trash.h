#pragma once
// The recycle bin is the freedesktop.org trash: the home trash ($XDG_DATA_HOME/Trash) for
// files on the home file system, $topdir/.Trash/$uid or $topdir/.Trash-$uid on other
// volumes. A trashed item sits in files/ beside an info/NAME.trashinfo that records where
// it came from and when, so that the desktop's trash can restore it.

#include <string>

namespace kiv {

class TTrash {
 public:
  virtual ~TTrash() = default;

  // The process-wide Linux implementation (home and data folder from the environment).
  static TTrash& Default();

  // Moves the file, folder or link Path into the trash of its volume under a name not yet
  // used there, and records it. False when Path does not exist or no trash can take it;
  // Path is then left where it was. Not safe against another thread trashing the same name.
  virtual bool MoveToTrash(const std::string& path) = 0;
};

class TLinuxTrash : public TTrash {
 public:
  // HomeFolder is $HOME; DataHome is $XDG_DATA_HOME (HomeFolder + "/.local/share" when
  // unset), which holds the home trash.
  TLinuxTrash(std::string homeFolder, std::string dataHome);
  TLinuxTrash(const TLinuxTrash&) = delete;
  TLinuxTrash& operator=(const TLinuxTrash&) = delete;

  bool MoveToTrash(const std::string& path) override;

  // The home trash folder (DataHome + "/Trash").
  std::string HomeTrashFolder() const;

 protected:
  // True when the absolute path Path lies on the file system that holds the home trash.
  virtual bool IsOnHomeVolume(const std::string& path);
  // The top folder of the mount that holds the absolute path Path.
  virtual std::string TopDirOf(const std::string& path);

 private:
  // The trash folder for Path (created when needed); empty when none can be used.
  std::string TrashFolderFor(const std::string& path);

  std::string FHomeFolder;
  std::string FDataHome;
};

// "Path=" value of a .trashinfo file: bytes outside A-Z a-z 0-9 - _ . ~ / as %XX.
std::string TrashPercentEncode(const std::string& path);

}  // namespace kiv
