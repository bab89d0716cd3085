#pragma once
// One file as the engine knows it: found by a scan, read back from the fast file-check
// database or a log, or listed from a zip archive. A run holds hundreds of thousands of
// these, so a record keeps its folder as a shared, interned TFolderPath instead of its
// own copy of the folder text: every file of one folder points at the same object.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/records/FileTime.h"

namespace kiv {

class TBackupInfo;

// Attribute bits of a record (the Windows numbering, kept in the suite's files).
enum : int32_t {
  faReadOnly = 0x1,
  faHidden = 0x2,
  faSysFile = 0x4,
  faDirectory = 0x10,
  faArchive = 0x20,
  faNormal = 0x80,
  faTemporary = 0x100,
  faSymLink = 0x400,  // reparse point
  faCompressed = 0x800,
  faEncrypted = 0x4000,
};

// The folder part of a record: the scanned root (with its trailing separator) and the
// folder below it (no leading or trailing separator; empty for the root itself).
struct TFolderPath {
  std::shared_ptr<const std::string> BasePath;
  std::string RelativePath;

  // BasePath + RelativePath: a root-level file's path ends in the separator, a deeper
  // file's does not (the fast file-check database relies on exactly this form).
  std::string Path() const;
};

using TFolderRef = std::shared_ptr<const TFolderPath>;

// Makes a folder object; records of one folder should share the one it returns.
TFolderRef MakeFolder(std::shared_ptr<const std::string> basePath, std::string relativePath);
TFolderRef MakeFolder(const std::string& basePath, const std::string& relativePath);

class TFileInfo {
 public:
  TFileInfo();

  // Last-write time as an instant (see FileTime.h); local date-times only where a file
  // format keeps them.
  TFileTime MTime = 0;
  int64_t Size = 0;
  // Attribute bits; in the error list of a run this field carries the error code instead.
  int32_t Attr = 0;
  // Set by the comparison on a record to copy when the source also holds a name that
  // differs from it in ASCII case alone (not a stored field; Assign leaves it).
  bool IsCaseTwin = false;

  const std::string& BasePath() const;
  const std::string& RelativePath() const;
  const std::string& Name() const { return FName; }
  const TFolderRef& Folder() const { return FFolder; }

  void SetBasePath(const std::string& basePath);  // keeps RelativePath
  void SetRelativePath(const std::string& relativePath);  // keeps BasePath
  void SetName(std::string name) { FName = std::move(name); }
  // Shares an existing folder object: the scanners' way, no text is copied.
  void SetFolder(TFolderRef folder) { FFolder = std::move(folder); }
  void SetFileName(const std::string& basePath, const std::string& relativePath, std::string name);

  // Spare text slot (the portable-device scan keeps the device's object id here).
  const std::string& SpareStr() const;
  void SetSpareStr(const std::string& text);

  // BasePath + RelativePath + "/" + Name (without the middle separator at the root).
  std::string FileName() const;
  // RelativePath + "/" + Name, or Name at the root.
  std::string RelativeName() const;
  // BasePath + RelativePath.
  std::string Path() const;

  // Copies the seven stored fields.
  void Assign(const TFileInfo& source);

 private:
  TFolderRef FFolder;
  std::string FName;
  std::unique_ptr<std::string> FSpareStr;  // rarely used: no cost when empty
};

// A record bound to the backup entry it belongs to. The lists hold these; a record made
// without an entry (copied plain records, archive and log listings) has BackupInfo null.
class TBackupFileInfo : public TFileInfo {
 public:
  const TBackupInfo* BackupInfo = nullptr;  // not owned

  // Where the file goes: the entry's DestFolder; for a zip entry the archive path
  // DestFolder + "/" + ArchiverFileName, a TAB and the entry's SourceFolder.
  std::string DestFolder() const;

  // Copies the stored fields and the entry.
  void Assign(const TBackupFileInfo& source);
  // Copies the stored fields; the entry becomes null (the source is a plain record).
  void Assign(const TFileInfo& source);
};

// The suite's name comparison: ASCII letters compare without case, every other byte
// exactly (full-width letters keep their case). Same names compare equal in UTF-8 and
// UTF-16, which keeps mirroring safe on FAT and NTFS destinations.
int CompareName(std::string_view a, std::string_view b);
bool SameName(std::string_view a, std::string_view b);

}  // namespace kiv
