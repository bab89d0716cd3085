#include "ui/model/BackupSetModel.h"

#include <cstdio>

#include "automation/ExecuteBackup.h"
#include "engine/records/FileInfo.h"
#include "platform/KivError.h"
#include "settings/BackupInfoListFile.h"

namespace kiv {
namespace {

// "1234567.25" -> "1,234,567.25".
std::string WithThousands(const std::string& number) {
  const size_t point = number.find('.');
  const size_t integerEnd = point == std::string::npos ? number.size() : point;
  std::string result;
  for (size_t k = 0; k < integerEnd; ++k) {
    if (k > 0 && (integerEnd - k) % 3 == 0) result += ',';
    result += number[k];
  }
  return result + number.substr(integerEnd);
}

}  // namespace

std::string ExpandedFolderText(const std::string& text, const TInDirectContext& context) {
  if (!IsInDirectFolder(text)) return text;
  std::string device, devicePath;
  if (GetWpdInDirectFolder(text, device, devicePath)) return {};
  return GetInDirectFolder(text, context);
}

std::string RemoveTrailingSeparator(const std::string& path) {
  if (path.size() > 1 && path.back() == '/') return path.substr(0, path.size() - 1);
  return path;
}

std::string FreeSpaceText(int64_t bytes) {
  if (bytes < 0) return "0B";
  if (bytes <= 1024) return WithThousands(std::to_string(bytes)) + "B";
  struct TUnit {
    int64_t Size;
    const char* Name;
  };
  static constexpr TUnit kUnits[] = {{int64_t{1} << 10, " KB "},
                                     {int64_t{1} << 20, " MB "},
                                     {int64_t{1} << 30, " GB "}};
  const TUnit* unit = &kUnits[2];
  if (bytes <= kUnits[1].Size) {
    unit = &kUnits[0];
  } else if (bytes <= kUnits[2].Size) {
    unit = &kUnits[1];
  }
  const int decimals = bytes <= 10 * unit->Size ? 2 : bytes <= 100 * unit->Size ? 1 : 0;
  char number[64];
  std::snprintf(number, sizeof number, "%.*f", decimals,
                static_cast<double>(bytes) / static_cast<double>(unit->Size));
  return WithThousands(number) + unit->Name;
}

TRememberedFolders& TRememberedFolders::Default() {
  static TRememberedFolders folders;
  return folders;
}

TBackupSetModel::TBackupSetModel(const TInDirectContext& context, TRememberedFolders& remembered)
    : FContext(context), FRemembered(remembered) {}

void TBackupSetModel::Load(const TBackupInfo& entry) {
  FEntry.Assign(entry);
  Title = entry.Title;
  SourceText = entry.InputSourceFolder;
  DestText = entry.InputDestFolder;
}

void TBackupSetModel::Swap() { std::swap(SourceText, DestText); }

std::string TBackupSetModel::BrowseStart(TFolderSide side) const {
  const std::string& text = side == TFolderSide::fsSource ? SourceText : DestText;
  if (!text.empty()) return text;
  return side == TFolderSide::fsSource ? FRemembered.Source : FRemembered.Dest;
}

void TBackupSetModel::BrowseChosen(TFolderSide side, const std::string& folder) {
  if (folder.empty()) return;
  const std::string chosen = RemoveTrailingSeparator(folder);
  Text(side) = chosen;
  (side == TFolderSide::fsSource ? FRemembered.Source : FRemembered.Dest) = chosen;
}

bool TBackupSetModel::Drop(TFolderSide side, const std::vector<std::string>& paths) {
  if (paths.empty() || paths.front().empty()) return false;
  Text(side) = paths.front();
  return true;
}

std::string TBackupSetModel::ExpandedFolder(TFolderSide side) const {
  const std::string& text = side == TFolderSide::fsSource ? SourceText : DestText;
  return ExpandedFolderText(RemoveTrailingSeparator(text), FContext);
}

bool TBackupSetModel::FreeSpaceMessage(std::string& message) const {
  const std::string dest = ExpandedFolder(TFolderSide::fsDest);
  if (dest.empty()) return false;
  TVolumes& volumes = *FContext.Volumes;
  // An empty mount folder of an absent drive would show the system disk's space.
  if (!volumes.IsOnMountedVolume(dest)) return false;
  const std::string drive = volumes.MountPointOf(dest);
  int64_t total = 0;
  int64_t free = 0;
  if (!volumes.DiskFreeSize(drive, total, free)) return false;
  message = std::string(kFreeSpaceCaption) + "\r\n" + drive + "\r\n" + FreeSpaceText(free);
  return true;
}

TFieldMessages TBackupSetModel::Accept() {
  FEntry.Title = Title;
  FEntry.InputSourceFolder = RemoveTrailingSeparator(SourceText);
  FEntry.InputDestFolder = RemoveTrailingSeparator(DestText);

  if (Title.empty()) return {{"TitleEdit", kMsgTitleEmpty}};
  if (SourceText.empty()) return {{"SourceEdit", kMsgSourceEmpty}};
  if (DestText.empty()) return {{"DestEdit", kMsgDestEmpty}};
  if (SourceText == DestText) return {{"DestEdit", kMsgSameFolder}};

  // The run refuses folders that are one another or nest after its tokens are expanded
  // and links resolved (mirroring would delete the user's own files); refusing them here
  // saves the user a run that can only fail. A folder not expandable now is left to it.
  const std::string source = ExpandedFolderText(FEntry.InputSourceFolder, FContext);
  const std::string dest = ExpandedFolderText(FEntry.InputDestFolder, FContext);
  if (!source.empty() && !dest.empty()) {
    TFileSystem& fs = *FContext.FileSystem;
    std::string resolvedSource, resolvedDest;
    fs.ResolvePath(source, resolvedSource);  // on failure the path as written
    fs.ResolvePath(dest, resolvedDest);
    if (SameName(NormalPath(resolvedSource), NormalPath(resolvedDest))) {
      return {{"DestEdit", kMsgSameFolder}};
    }
    if (FoldersOverlap(source, dest, fs)) return {{"DestEdit", kMsgFoldersOverlap}};
  }

  if (IsInDirectFolder(DestText) && FEntry.IsHighSpeedFileCheck) {
    return {{"DestEdit", kMsgIndirectAndFastCheck}};
  }
  try {
    CheckStorableEntry(FEntry);
  } catch (const TKivError& error) {
    return {{"TitleEdit", error.what()}};
  }
  return {};
}

}  // namespace kiv
