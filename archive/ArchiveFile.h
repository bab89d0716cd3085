#pragma once
// Reading ZIP and LZH archives: list their members and unpack them into a folder. The
// format is told by the file's first bytes, never by its name, so a zip archive that a
// user named ".lzh" still unpacks.
//
// Unpacking writes nothing outside the destination folder, whatever the archive holds:
// - names that are absolute, hold a ".." part, or (in an archive whose names separate
//   folders with "\") a drive letter are refused;
// - symbolic links, hard links, devices, pipes and sockets are refused;
// - a folder on the way to a member that is a symbolic link (or no folder at all) is
//   never entered: the member is refused;
// - each file is written to a unique temporary in its folder (its name carries the process
//   id) and renamed over its name when complete, so a failure leaves the old file; the
//   temporaries a killed unpack left are removed when the next one writes into the folder;
// - a symbolic link standing at a member's place is never written through: the rename
//   replaces the link itself, and only when the options let members replace what is there.
// Refused and failed members become error records; the other members still unpack.
//
// What comes back is what was packed: a zip member made by Unix gives its permission bits
// back (a private file stays private whatever the umask) and its name as stored ("\" is a
// name character there, never a separator); folder members come back as folders with
// their modes and times, empty ones too; runs of zero blocks become holes again, so a
// sparse file takes no more room than before.
//
// Every file operation goes through TFileSystem; the archive is read through a
// TRandomAccessFile.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace kiv {

enum class TArchiveFormat { afUnknown, afZip, afLzh };

// The format of the archive Path by its first bytes (ZIP local header or end record, LZH
// method mark at offset 2). afUnknown when it is neither or cannot be read.
TArchiveFormat ArchiveFormatOf(const std::string& path, TFileSystem& fs = TFileSystem::Default());

// Why an archive cannot be unpacked at all.
inline constexpr const char* kUnknownArchiveMessage = "書庫の形式を判別できません。";
inline constexpr const char* kArchiveReadMessage = "書庫を読み取れません";

enum class TMemberKind { mkFile, mkFolder, mkLink, mkOther };

struct TArchiveMember {
  std::string Name;  // as stored, "/" between folders (a "\" archive's names converted)
  TMemberKind Kind = TMemberKind::mkFile;
  int64_t Size = 0;
  int64_t MTimeSeconds = 0;  // last-write time, seconds since 1970-01-01 UTC
  uint32_t Mode = 0;         // permission bits as stored (0 when the archive keeps none)
  // The archive keeps this member's mode (a zip member made by Unix, an LZH member with
  // one); a zip member made by MS-DOS has only a read-only bit, which Mode then shows.
  bool IsModeKept = false;
};

// A member that did not unpack: its name and the Windows-numbered code (123 unsafe name,
// 50 link or device, 267 a folder on its way is no real folder, else the file system's).
struct TUnpackError {
  std::string Name;
  int Code = 0;
};

struct TArchiveOptions {
  // 1 or more: members whose name begins with "." (hidden files) unpack too; below 1
  // (the default -1) they are left out.
  int a = -1;
  // True: a member is not unpacked over a file newer than it, nor over a symbolic link.
  // False: members replace the files and links at their places.
  bool IsNewOnly = false;
  // The limit of the group and other bits of Dest and of folders the archive keeps no
  // mode for (the folder the archive lies in, say): they are made no more open than
  // this, and the umask applies. Folders of members with a kept mode get that mode.
  uint32_t FolderModeLimit = 0777;
};

class TArchiveFile {
 public:
  explicit TArchiveFile(TFileSystem& fs = TFileSystem::Default()) : FFs(fs) {}
  TArchiveFile(const TArchiveFile&) = delete;
  TArchiveFile& operator=(const TArchiveFile&) = delete;

  void SetFileName(std::string path) { FFileName = std::move(path); }
  const std::string& FileName() const { return FFileName; }
  TArchiveOptions& Options() { return FOptions; }

  // Called with the member being unpacked (and 0), then with each block's bytes; false
  // stops the unpacking with 1235. May be empty.
  using TUnpackProgress = std::function<bool(const std::string& member, int64_t bytes)>;
  void SetProgress(TUnpackProgress progress) { FProgress = std::move(progress); }

  // The members in archive order. Throws TKivError (kUnknownArchiveMessage, or
  // kArchiveReadMessage with the library's reason) when the archive cannot be read.
  std::vector<TArchiveMember> List();

  // Unpacks the members named in Files (all when empty) into Dest, creating Dest when it
  // is missing. Returns 0 when every member unpacked, else the code of the first failure;
  // each failed or refused member is in Errors. Throws as List when the archive cannot be
  // opened at all.
  int UnpackFiles(const std::string& dest, const std::vector<std::string>& files,
                  std::vector<TUnpackError>& errors);

 private:
  class TReader;
  // Makes sure the folder Dest/Relative exists as a real folder below Dest (never through
  // a link); 0 or the code.
  int EnsureFolder(const std::string& dest, const std::string& relative);
  int WriteMember(TReader& reader, const TArchiveMember& member, const std::string& path);
  // The members of the archive and the kept modes of its folders.
  std::vector<TArchiveMember> ListMembers();

  TFileSystem& FFs;
  std::string FFileName;
  TArchiveOptions FOptions;
  TUnpackProgress FProgress;
  std::set<std::string> FCheckedFolders;  // relative folders known to be real ones
  // Relative folder -> its member (mode and time), for the folders the archive lists.
  std::map<std::string, TArchiveMember> FFolderMembers;
  // Folders this unpack created for a folder member: their times are set at the end,
  // after the files inside them were written.
  std::vector<std::pair<std::string, int64_t>> FFolderTimes;
};

}  // namespace kiv
