#pragma once
// The folder scanner of a backup run: lists every file under one folder as records
// (sharing one folder object per directory) and the folder lines the plan needs, on the
// calling thread, with progress and stop. A destination that uses the fast file check is
// listed from the database instead, and a zip destination from its archive.
//
// What the walk does where Linux differs from the file systems the suite was made for:
// - A destination is walked without following links (IsFollowLinks false): a link there is
//   listed as a record of its own with the reparse-point attribute, size 0 and never
//   entered, so that mirroring removes the link itself and a copy replaces it; nothing
//   outside the destination is ever listed for deletion.
// - In a source, symbolic links to folders are followed, like any folder, except a link
//   that leads to the entry's destination, into it or to a folder holding it
//   (AvoidedFolder): following it would back the backup up into itself, one level deeper
//   on every run. Such a link is reported once as an error record (code 1921) and skipped. A link that leads back to a
//   folder on the current path (an ancestor, or the folder itself) is not entered again
//   and leaves no trace: everything below it is already listed once through the ancestor,
//   and a link loop must neither hang the scan nor fill the error list on every run.
// - A symbolic link to a file is listed as a file with its target's size and time and the
//   reparse-point attribute (faSymLink), so comparisons see the data that gets copied.
//   A dangling link becomes an error record (code 2): its data cannot be backed up.
// - Attributes: read-only = the owner has no write bit; hidden = the name begins with ".".
// - Fifos, sockets and devices are not files to back up and are left out silently; so is a
//   file that vanished between listing and examining it (it no longer exists).
// - A name holding TAB, CR or LF would break the suite's tab-separated files: it becomes
//   an error record with code 123 (the characters written as [09], [0D], [0A]) and is
//   neither listed nor entered.
// - A folder that cannot be listed (access denied, vanished, too many open files) becomes
//   an error record (folder = its parent, name = its name) and a line of SkippedFolders,
//   so that mirroring leaves that subtree of the destination alone; the scan goes on.
//   A root that does not exist is simply empty: a destination before its first run.
// - Signs of a broken medium (codes 53, 54, 1005, 1392, 1393: I/O errors, stale or lost
//   mounts, missing media) end the scan with an error; the records so far stay.

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/records/FileTime.h"
#include "engine/scan/BasisFolderInfo.h"
#include "engine/scan/FolderWalk.h"
#include "platform/DirectoryWalker.h"
#include "platform/FileSystem.h"

namespace kiv {

// What a scanner needs of the fast file-check database: the files it has recorded below
// a folder. The database implements it; the scanners only borrow it.
class TBackupHistoryListing {
 public:
  virtual ~TBackupHistoryListing() = default;
  // Appends to List one record, bound to BackupInfo, for every file the database holds
  // in Folder (and in the folders below it when IsSubFolder). Throws TKivError when the
  // database cannot give a listing.
  virtual void ListFolder(const std::string& folder, TFileInfoList& list, bool isSubFolder,
                          const TBackupInfo* backupInfo) = 0;
};

class TFolderInfo : public TBasisFolderInfo {
 public:
  // Frequency 30; fast check and archive off.
  TFolderInfo();

  // Zip destination: Name is the archive. An encrypted archive is decrypted with
  // CipherKey into CipherArchiveTempFileName and read from there. CipherAlgorism is the
  // entry's algorithm, carried for the archive reader.
  bool IsArchiver = false;
  bool IsCipher = false;
  std::string CipherKey;
  std::string CipherAlgorism;
  std::string CipherArchiveTempFileName;

  // Fast file check: the listing comes from the database (borrowed) instead of the disk.
  bool IsHighSpeedFileCheck = false;
  TBackupHistoryListing* BackupHistoryDB = nullptr;

  // How folders are read; a test substitutes a wrapper that fails one call.
  TDirectoryWalker* Walker = &TDirectoryWalker::Default();
  // Everything else the scan asks of the disk: the archive and its decrypted copy, where
  // a followed link leads. The run sets the one it uses.
  TFileSystem* FileSystem = &TFileSystem::Default();

  // False for a destination: links are listed as links and never entered.
  bool IsFollowLinks = true;
  // The entry's destination with its links resolved; a followed link that leads there,
  // below it or to a folder holding it is skipped. Empty: no such test.
  std::string AvoidedFolder;

  // Result of the last directory call of the walk: 0 (a folder opened or an entry read),
  // kWalkNoMoreEntries when the last folder was read to its end, or the error code.
  int LastCode() const { return FLastCode; }

 protected:
  void CollectFiles() override;

  // Scans the folder Name with everything below it when IsSubFolder. Specialised
  // scanners override it to count instead of listing.
  virtual void ScanFolder();

  // Lists the members of the zip archive Name (which exists) into FileInfoList: empty
  // BasePath, RelativePath and Name from the stored member name, the stored time, the
  // uncompressed size, Attr 0, BackupInfo. An encrypted archive (IsCipher) is first
  // decrypted into CipherArchiveTempFileName. Errors propagate.
  virtual void ListArchive();

  // Adds the record of one file found by the walk and counts it for the progress text.
  // Folder is the shared folder object of the directory that holds it.
  virtual void FoundFile(const TFolderRef& folder, const TWalkEntry& entry);

  // The text of the error that ends a scan on a broken medium; Path names the place.
  virtual std::string BrokenFolderMessage(int code, const std::string& path) const;

  // The guarded walk over Name with this scanner's walker and depth; links followed.
  TFolderWalk MakeWalk() const;

 private:
  class TScanVisitor;  // what the scan does with the walk's entries

  // Handles the folder Relative that could not be opened or read: a broken medium throws
  // (MessagePath names the place), any other failure is recorded and the folder skipped.
  void FolderFailed(int code, const std::string& relative, const std::string& messagePath);
  std::string FullPath(const std::string& relative) const;
  // A record of Entry in Folder with its name, time and entry; size and attributes unset.
  std::unique_ptr<TBackupFileInfo> NewRecord(const TFolderRef& folder,
                                             const TWalkEntry& entry) const;
  // Adds the record of a link met in a walk that does not follow links.
  void FoundLink(const TFolderRef& folder, const TWalkEntry& entry);
  // True when the folder link at Relative leads to, into or above AvoidedFolder.
  bool LeadsToAvoidedFolder(const std::string& relative) const;

  std::shared_ptr<const std::string> FBasePath;
  TFileTimeConverter FTimes;
  int FLastCode = 0;
};

// True when the folder link Path leads to, into or above Folder (a path with its links
// resolved): following it would back a destination up into itself. A link that cannot be
// resolved leads nowhere here; the walk reports it when it tries to enter it.
bool LinkLeadsToFolder(TFileSystem& fs, const std::string& path, const std::string& folder);

}  // namespace kiv
