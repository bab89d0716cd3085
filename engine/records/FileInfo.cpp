/*
 * Builds the path strings of file records from an immutable folder object: a base-path string that
 * folders can share, plus a relative path. Many records in one folder can then hold a single pair
 * of strings, and the setters replace the folder object rather than change it. Also gives a backup
 * record's destination folder and a case-folding name comparison that uses a table built at
 * compile time.
 */
#include "engine/records/FileInfo.h"

#include <array>

#include "platform/AsciiCase.h"
#include "settings/BackupInfo.h"

namespace kiv {

namespace {

// A function-local static lets accessors return a reference that outlives the call when a field is
// missing; a temporary would dangle.
const std::string& EmptyText() {
  static const std::string empty;
  return empty;
}

}  // namespace

std::string TFolderPath::Path() const {
  std::string path;
  const std::string& base = BasePath ? *BasePath : EmptyText();
  path.reserve(base.size() + RelativePath.size());
  path += base;
  path += RelativePath;
  return path;
}

TFolderRef MakeFolder(std::shared_ptr<const std::string> basePath, std::string relativePath) {
  auto folder = std::make_shared<TFolderPath>();
  folder->BasePath = std::move(basePath);
  folder->RelativePath = std::move(relativePath);
  return folder;
}

// Each call copies BasePath into a new string; the shared-pointer overload lets folders share one.
TFolderRef MakeFolder(const std::string& basePath, const std::string& relativePath) {
  return MakeFolder(std::make_shared<const std::string>(basePath), relativePath);
}

TFileInfo::TFileInfo() = default;

const std::string& TFileInfo::BasePath() const {
  return FFolder && FFolder->BasePath ? *FFolder->BasePath : EmptyText();
}

const std::string& TFileInfo::RelativePath() const {
  return FFolder ? FFolder->RelativePath : EmptyText();
}

// Folder objects are shared between many records, so a change makes a new one instead of
// writing through the shared pointer.
void TFileInfo::SetBasePath(const std::string& basePath) {
  // Keeps the current relative path; a record with no folder yet gets relative "".
  FFolder = MakeFolder(std::make_shared<const std::string>(basePath), RelativePath());
}

void TFileInfo::SetRelativePath(const std::string& relativePath) {
  // Reuses the base string pointer, so the new folder shares it. With no folder, the base is null,
  // and BasePath and Path read it as empty.
  std::shared_ptr<const std::string> base = FFolder ? FFolder->BasePath : nullptr;
  FFolder = MakeFolder(std::move(base), relativePath);
}

void TFileInfo::SetFileName(const std::string& basePath, const std::string& relativePath,
                            std::string name) {
  FFolder = MakeFolder(basePath, relativePath);
  FName = std::move(name);
}

// A null pointer stands for empty text, so records without spare text hold no allocation.
const std::string& TFileInfo::SpareStr() const {
  return FSpareStr ? *FSpareStr : EmptyText();
}

void TFileInfo::SetSpareStr(const std::string& text) {
  if (text.empty()) {
    FSpareStr.reset();
  } else {
    FSpareStr = std::make_unique<std::string>(text);
  }
}

std::string TFileInfo::FileName() const {
  const std::string& base = BasePath();
  const std::string& relative = RelativePath();
  std::string name;
  name.reserve(base.size() + relative.size() + 1 + FName.size());
  name += base;
  // Base and relative are joined with nothing between them. Base "/d/", relative "a/b" and name
  // "x" give "/d/a/b/x"; with relative empty they give "/d/x".
  if (!relative.empty()) {
    name += relative;
    name += '/';
  }
  name += FName;
  return name;
}

std::string TFileInfo::RelativeName() const {
  const std::string& relative = RelativePath();
  if (relative.empty()) {
    return FName;
  }
  std::string name;
  name.reserve(relative.size() + 1 + FName.size());
  name += relative;
  name += '/';
  name += FName;
  return name;
}

std::string TFileInfo::Path() const {
  return FFolder ? FFolder->Path() : std::string();
}

void TFileInfo::Assign(const TFileInfo& source) {
  if (&source == this) {
    return;
  }
  MTime = source.MTime;
  Size = source.Size;
  Attr = source.Attr;
  FFolder = source.FFolder;  // immutable, so sharing is a copy
  FName = source.FName;
  // Going through SetSpareStr gives this record its own copy of the text, or none when the source
  // has none.
  SetSpareStr(source.SpareStr());
}

std::string TBackupFileInfo::DestFolder() const {
  if (BackupInfo == nullptr) {
    return std::string();
  }
  if (!BackupInfo->IsArchiver) {
    return BackupInfo->DestFolder;
  }
  // A zip entry's files all go into one archive; the source folder after the TAB tells
  // two entries writing into the same archive apart.
  return BackupInfo->DestFolder + "/" + BackupInfo->ArchiverFileName + "\t" +
         BackupInfo->SourceFolder;
}

void TBackupFileInfo::Assign(const TBackupFileInfo& source) {
  TFileInfo::Assign(source);
  BackupInfo = source.BackupInfo;
}

void TBackupFileInfo::Assign(const TFileInfo& source) {
  TFileInfo::Assign(source);
  // A plain record has no entry, so the pointer is cleared instead of keeping an earlier one.
  BackupInfo = nullptr;
}

namespace {

// Maps each byte to its AsciiUpper form, so CompareName does one lookup per character.
constexpr std::array<unsigned char, 256> MakeFoldTable() {
  std::array<unsigned char, 256> table{};
  for (int c = 0; c < 256; ++c) {
    table[c] = static_cast<unsigned char>(AsciiUpper(static_cast<char>(c)));
  }
  return table;
}

constexpr std::array<unsigned char, 256> kNameFold = MakeFoldTable();

}  // namespace

// Compares folded bytes as unsigned up to the shorter length; when those match, the shorter name
// sorts first. "ab" vs "AC" gives -1 at the second byte, "ab" vs "AB" gives 0, and "ab" vs "ABC"
// gives -1.
int CompareName(std::string_view a, std::string_view b) {
  const size_t common = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < common; ++i) {
    const unsigned char ca = kNameFold[static_cast<unsigned char>(a[i])];
    const unsigned char cb = kNameFold[static_cast<unsigned char>(b[i])];
    if (ca != cb) {
      return ca < cb ? -1 : 1;
    }
  }
  if (a.size() == b.size()) {
    return 0;
  }
  return a.size() < b.size() ? -1 : 1;
}

bool SameName(std::string_view a, std::string_view b) {
  // Checking the size first skips the loop for names of different lengths.
  return a.size() == b.size() && CompareName(a, b) == 0;
}

}  // namespace kiv
