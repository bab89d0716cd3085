#pragma once
// The one guarded walk of a folder tree that every scanner and the memory-saving run use.
// It opens each folder relative to its parent's open descriptor (platform/DirectoryWalker)
// and owns every rule about which folders are entered:
// - links to folders are entered only when IsFollowLinks; a followed link the visitor
//   calls avoided (one into the run's own destination) is reported, neither announced as
//   a sub-folder nor entered;
// - a folder already on the current path (a link or bind mount leading back up) is not
//   entered again and leaves no trace; with IsEachFolderOnce no folder is entered twice
//   anywhere in the walk;
// - folders whose whole tree is excluded (Exclusion) are not entered;
// - with IsInvalidNameSkipped, names holding TAB, CR or LF are reported and never entered;
// - sub-folders only with IsSubFolder;
// - a stop asked for by the visitor (once per entry) ends the walk at once.
// What happens with an entry, and with a folder that cannot be opened or read, is the
// visitor's business: the walk hands it over and goes on with the next entry.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/DirectoryWalker.h"

namespace kiv {

class TFolderExclusion;

// A folder the walk could not open (IsListing false) or whose listing failed part-way.
struct TFolderFailure {
  int Code = 0;
  const std::string& Relative;  // the folder below the root, "" for the root
  bool IsListing = false;
  // For a failed listing: the last entry read before it, empty when none was.
  std::string_view LastName;
};

// What a walk does with what it meets. Relative paths are below the root ("" for the
// root itself) and joined with "/".
class TFolderVisitor {
 public:
  virtual ~TFolderVisitor() = default;

  // Asked once per entry read and before each sub-folder; true ends the walk.
  virtual bool IsStopRequested() { return false; }
  // A folder was opened, before any of its entries.
  virtual void FolderOpened(const std::string& relative) {}
  // An entry of the folder Relative that the walk does not enter: files, links that are
  // not followed, dangling links, fifos, sockets and devices.
  virtual void EntryFound(const std::string& relative, const TWalkEntry& entry) {}
  // An entry whose name holds TAB, CR or LF (with IsInvalidNameSkipped).
  virtual void InvalidNameFound(const std::string& relative, const TWalkEntry& entry) {}
  // A sub-folder (Relative is its own place) met in the listing, before the walk decides
  // whether to enter it; also when sub-folders are not walked. An avoided link is none.
  virtual void SubFolderFound(const std::string& relative) {}
  // True when the followed folder link at Relative leads where the walk must not go.
  virtual bool IsAvoidedLink(const std::string& relative) { return false; }
  // A followed link at Relative that IsAvoidedLink refused; Parent holds it.
  virtual void AvoidedLinkFound(const std::string& parent, std::string_view name) {}
  // A sub-folder at Relative that the walk does not enter because it was walked already: a
  // link or bind mount back up the path (or, with IsEachFolderOnce, one met before).
  virtual void WalkedFolderFound(const std::string& relative) {}
  // A folder that could not be opened or whose listing failed; the walk goes on.
  virtual void FolderFailed(const TFolderFailure& failure) {}
  // A folder the walk opened is done: its entries and its sub-folders were walked. Code
  // is 0, or the failure of its listing (FolderFailed has seen it).
  virtual void FolderDone(const std::string& relative, int code) {}
};

// The order of a walk.
enum class TWalkOrder {
  // Entries in directory order; a sub-folder is walked where it is met.
  woInPlace,
  // A folder's listing is read whole, then its sub-folders are walked, then FolderDone:
  // sub-folders before their parent. A listing that fails walks none of its sub-folders.
  woSubFoldersFirst,
};

class TFolderWalk {
 public:
  TDirectoryWalker* Walker = &TDirectoryWalker::Default();
  bool IsSubFolder = true;
  bool IsFollowLinks = true;
  bool IsInvalidNameSkipped = false;
  bool IsEachFolderOnce = false;
  TFolderExclusion* Exclusion = nullptr;  // borrowed; its root must be the walk's root
  TWalkOrder Order = TWalkOrder::woInPlace;

  // Walks Root (links followed for the root itself). Exceptions of the visitor pass
  // through; the walk can be run again afterwards.
  void Walk(const std::string& root, TFolderVisitor& visitor);

  // Result of the last directory call: 0 (a folder opened or an entry read),
  // kWalkNoMoreEntries when the last folder was read to its end, or the error code.
  int LastCode() const { return FLastCode; }
  // The walk ended because the visitor asked to stop.
  bool IsStopped() const { return FIsStopped; }

  // Relative joined under Root: Root itself for "".
  static std::string FullPath(const std::string& root, const std::string& relative);
  // Parent's relative path with Name below it.
  static std::string JoinRelative(const std::string& parent, std::string_view name);

 private:
  using TFolderId = std::pair<uint64_t, uint64_t>;  // device, inode

  void WalkOpenFolder(TDirectoryHandle& folder, const std::string& relative);
  // Enters the sub-folder Name (Relative its place) of the open Parent when every guard
  // lets it. Returns false when the walk is to end.
  bool EnterSubFolder(TDirectoryHandle& parent, std::string_view name,
                      const std::string& relative);
  // Takes the folder's identity; false when it was walked already (on the path or, with
  // IsEachFolderOnce, anywhere).
  bool MarkEntered(const TDirectoryHandle& folder);
  void MarkLeft();
  bool CheckStop();

  TFolderVisitor* FVisitor = nullptr;
  std::vector<TFolderId> FAncestors;
  std::set<TFolderId> FVisited;
  int FLastCode = 0;
  bool FIsStopped = false;
};

// True for the codes that show a broken or lost medium rather than one unreadable folder.
bool IsBrokenFolderCode(int code);
// The text of the error that ends a walk on a broken medium: Kind (such as
// "バックアップ元の") + "フォルダのチェックに失敗しました[code]", a line saying the folder may be
// damaged, and the place when Path is given.
std::string BrokenFolderText(int code, std::string_view path = {}, std::string_view kind = {});

// A file name as it is written into records and logs when it cannot be a file name on
// every system: TAB, CR and LF become "[09]", "[0D]" and "[0A]".
bool HasInvalidNameCharacter(std::string_view name);
std::string EscapeInvalidName(std::string_view name);

}  // namespace kiv
