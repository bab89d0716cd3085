#include "ui/model/BackupSetModel.h"

#include <cstdio>

#include "automation/ExecuteBackup.h"
#include "engine/records/FileInfo.h"
#include "platform/KivError.h"
#include "settings/BackupInfoListFile.h"
#include "ui/model/FileSizeText.h"

namespace kiv {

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
  return SizeText(bytes, "B");
}

namespace {

// A folder text that is relative once its tokens are expanded. A token that cannot be
// expanded now, and a portable device's path form, are left to the run.
bool IsRelativeFolderText(const std::string& text, const TInDirectContext& context) {
  const std::string expanded = ExpandedFolderText(text, context);
  return !expanded.empty() && !IsAbsoluteFolder(expanded);
}

}  // namespace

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
  // A relative folder would count from wherever the program happens to be started.
  if (IsRelativeFolderText(FEntry.InputSourceFolder, FContext)) {
    return {{"SourceEdit", kMsgSourceNotAbsolute}};
  }
  if (IsRelativeFolderText(FEntry.InputDestFolder, FContext)) {
    return {{"DestEdit", kMsgDestNotAbsolute}};
  }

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
