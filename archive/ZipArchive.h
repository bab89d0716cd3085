#pragma once
// The zip archive of zip-compressed backup entries: one local header and the deflated data
// per member, in the order added, then the central directory and the end record. Members
// are written with method 8 (raw deflate, level 6), "/" between folders, flag bit 11 on
// names that are UTF-8, version 20 made by Unix (host 3): the file's permission bits and
// type in the upper half of the external attributes, the MS-DOS attributes in the lower,
// and the last-write time to the second as an extended-timestamp field ("UT") beside the
// 2-second MS-DOS one. Made by Unix, a "\" in a name is a name character to every Unix
// reader (Info-ZIP, Python, libarchive) instead of a folder separator. Folders are members
// of their own ("name/", stored), so empty ones and their modes survive. A member or
// archive past 4 GiB gets the standard Zip64 records instead. Reading accepts any archive
// of stored or deflated members.
//
// One object serves one step (write a run's copies, remove members, list, extract): open,
// use, Close. Member removal is done in a single compaction pass over the member data,
// however many members go, so an incremental run costs one move of the archive at most.

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/DateTime.h"

namespace kiv {

struct TZipMember {
  std::string Name;          // the stored bytes (see MemberNameKey for separators)
  uint32_t DosDateTime = 0;  // last-write time, local, 2-second MS-DOS form
  uint32_t Crc = 0;
  uint64_t CompressedSize = 0;
  uint64_t Size = 0;         // uncompressed
  uint64_t LocalOffset = 0;  // of the local header
  uint16_t Method = 0;
  uint16_t Flags = 0;
  uint32_t ExternalAttr = 0;
  uint16_t MadeBy = 0;       // "version made by": host in the upper byte (0 MS-DOS, 3 Unix)
  int64_t UnixTime = kNoUnixTime;  // last-write time from the "UT" field, seconds since 1970

  static constexpr int64_t kNoUnixTime = INT64_MIN;
};

// True when Member was written by a Unix program: its external attributes carry a mode.
inline bool IsUnixMember(const TZipMember& member) { return (member.MadeBy >> 8) == 3; }
// The permission bits a Unix member carries (0777 at most), 0 for any other.
inline uint32_t UnixModeOf(const TZipMember& member) {
  return IsUnixMember(member) ? (member.ExternalAttr >> 16) & 0777 : 0;
}

// Member names. This suite writes "/" between folders, and "\" and ":" are ordinary
// characters of a Linux file name; archives made elsewhere on Windows separate folders
// with "\". So "\" separates folders only in an archive that no Unix program wrote to
// (no member made by Unix: the suite's archives since members carry modes), where no name
// holds a "/" and some name holds a "\" (IsBackslashSeparated); ":" never does. Names compare by
// ASCII letters without case, everything else exact, with "\" taken as "/" where it
// separates folders.

// The form in which names of an archive of that convention compare equal.
std::string MemberNameKey(std::string_view name, bool isBackslashSeparated);

// The folder part of Name before its last separator, with "/" between folders ("" for a
// member at the top), and the file name after it.
void SplitMemberName(std::string_view name, bool isBackslashSeparated, std::string& folder,
                     std::string& fileName);

// True when Name may be extracted below a folder: not empty, not absolute, no empty,
// "." or ".." part, not ending in a separator; in a "\" archive also no drive letter.
bool IsSafeMemberName(std::string_view name, bool isBackslashSeparated);

// The packed MS-DOS date-time of a member for a file last written at the local date-time
// Local. The format holds 1980-01-01 00:00:00 to 2107-12-31 23:59:58: earlier times are
// stored as the first of these, later ones as the last.
uint32_t MemberDosDateTime(TDateTime local);

class TZipArchive {
 public:
  // Every file of the archive's steps (the archive, added sources, extracted members)
  // goes through FileSystem.
  explicit TZipArchive(TFileSystem& fileSystem = TFileSystem::Default());
  // Closes the file without writing a directory: an archive left unclosed after an error
  // is not to be trusted (callers write to a temporary name for that reason).
  ~TZipArchive();
  TZipArchive(const TZipArchive&) = delete;
  TZipArchive& operator=(const TZipArchive&) = delete;

  // Opens an existing archive for listing and extraction. Throws TSystemError when the file
  // cannot be opened, TKivError when it is no readable zip archive.
  void OpenRead(const std::string& path);
  // Opens an existing archive for reading and writing: new members go after the last
  // member's data. Throws as OpenRead.
  void OpenUpdate(const std::string& path);
  // Creates (or empties) Path as a new archive for writing. Throws TSystemError.
  void Create(const std::string& path);

  const std::vector<TZipMember>& Members() const { return FMembers; }
  // The archive's convention at this moment (see MemberNameKey): no member made by Unix,
  // no name holds a "/" and some name holds a "\".
  bool IsBackslashSeparated() const {
    return FUnixMembers == 0 && FSlashNames == 0 && FBackslashNames > 0;
  }
  // MemberNameKey of Name under the archive's convention.
  std::string KeyOf(std::string_view name) const {
    return MemberNameKey(name, IsBackslashSeparated());
  }
  // Position of the first member stored exactly as Name, else of the first whose name
  // compares equal to it, or -1.
  int IndexOf(std::string_view name) const;

  // Removes the first member named FileName; nothing when there is none.
  void DeleteHeader(const std::string& fileName);
  // Removes one member for every name in Names (found as IndexOf finds it; the same name
  // twice counts once) in one pass over the data. Throws TSystemError / TKivError on failure (the archive is then
  // damaged until rewritten).
  void DeleteHeaders(const std::vector<std::string>& names);

  // Adds the file Source under Name (deflated), with its last-write time (see
  // MemberDosDateTime, and to the second in the "UT" field), its permission bits and the
  // MS-DOS attribute bits Attr. The UTF-8 flag is set only on a name that is valid UTF-8;
  // any other name is stored as its bytes, so that readers that trust the flag still open
  // the archive. In an archive of the "\\" convention (IsBackslashSeparated: made on
  // Windows) the member keeps that convention: "/" in Name becomes "\\" and the member is
  // made by MS-DOS, without a mode. Returns 0, or the Windows code of the failure; a
  // failed add leaves no trace in the archive.
  int AddFile(const std::string& source, const std::string& name, uint32_t attr = 0);
  // Adds the folder member Name + "/" (stored, empty) with the permission bits Mode and the
  // last-write time MTimeSeconds (seconds since 1970); nothing in an archive of the "\\"
  // convention. Returns 0 or the Windows code.
  int AddFolder(const std::string& name, uint32_t mode, int64_t mTimeSeconds);

  // The uncompressed bytes of member Index, checked against its CRC. Throws on failure.
  std::string ReadMember(int index);
  // Writes member Index to the file Dest (replacing it) and sets its time. A member may be
  // anyone's private file, and an archive made on Windows keeps no modes: Dest is its
  // owner's alone (0600). Throws.
  void ExtractToFile(int index, const std::string& dest);
  // Extracts the member named Name below Folder, creating its sub-folders (0700), and
  // returns the path written. Refuses (TKivError) names that would land outside Folder.
  std::string ExtractToFolder(std::string_view name, const std::string& folder);

  // Writes the central directory and the end record (when open for writing), flushes the
  // file to the disk and closes it. Throws TSystemError on failure.
  void Close();

 private:
  void OpenExisting(const std::string& path, bool isWrite);
  void ReadDirectory();
  // Offset of member Index's data, after checking its local header.
  uint64_t DataOffset(const TZipMember& member);
  void ReadAt(uint64_t offset, void* buffer, size_t size);
  void WriteAt(uint64_t offset, const void* buffer, size_t size);
  // After members came or went: counts the names with each separator again and forgets
  // the lookup tables.
  void MembersChanged();
  // After the newest member was added: counts its separators and keeps the tables.
  void MemberAdded(const TZipMember& member);
  [[noreturn]] void FailRead() const;
  // Code: the Windows code of the failure.
  [[noreturn]] void FailSystem(const std::string& what, int code) const;

  TFileSystem& FFs;
  std::unique_ptr<TRandomAccessFile> FFile;
  bool FIsWrite = false;
  std::string FPath;
  std::vector<TZipMember> FMembers;
  uint64_t FDataEnd = 0;  // end of the member data: where the next member and the directory go
  size_t FSlashNames = 0;      // members whose name holds a "/"
  size_t FBackslashNames = 0;  // members whose name holds a "\"
  size_t FUnixMembers = 0;     // members made by Unix
  bool FIsDosConvention = false;  // the archive had the "\\" convention when opened
  // Lookup tables of IndexOf, built on its first call (a history-keeping run looks up
  // every member it replaces): stored name, and key, to the first member of each.
  mutable std::unordered_map<std::string, size_t> FExactIndex;
  mutable std::unordered_map<std::string, size_t> FKeyIndex;
  mutable bool FIsIndexed = false;
  void* FStream = nullptr;  // the deflate state, kept between members
};

}  // namespace kiv
