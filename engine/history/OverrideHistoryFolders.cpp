#include "engine/history/OverrideHistoryFolders.h"

#include <algorithm>

#include "crypto/SuiteCipher.h"
#include "engine/history/OverrideHistory.h"
#include "engine/records/DestFolder.h"
#include "engine/records/TemporaryNames.h"
#include "platform/ErrorCode.h"
#include "platform/KivError.h"
#include "platform/TextCodec.h"
#include "settings/SystemHelpers.h"

namespace kiv {
namespace {

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Folder part of Path without the final "/" ("/" for a file in the root), and its name.
void SplitPath(const std::string& path, std::string& folder, std::string& name) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    folder.clear();
    name = path;
    return;
  }
  folder = slash == 0 ? "/" : path.substr(0, slash);
  name = path.substr(slash + 1);
}

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (name.empty()) return folder;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

std::string HistoryFolderName(const std::string& format, TDateTime historyTime) {
  std::string name = FormatDateTime(format, historyTime);
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

std::string HistoryMarkerBytes(TDateTime historyTime, const std::string& folder) {
  return EncodeUtf16LELines(
      {FormatDateTime(kHistoryDateTimeFormat, historyTime), WithoutTrailingSlash(folder)});
}

std::string TOverrideHistoryFolders::HistoryCopyPath(const TBackupInfo& entry,
                                                     const std::string& destPath) const {
  std::string folder;
  std::string name;
  SplitPath(destPath, folder, name);
  const std::string dated = HistoryFolderName(entry.OverrideHistoryFormat, FHistoryTime);
  if (entry.IsOverrideHistoryFolder) {
    // The destination's tree below its drive (the mount point that holds it), inside the
    // dated folder. Files of the destination take the entry's drive, looked up once.
    const std::string root = WithoutTrailingSlash(entry.DestFolder);
    std::string rest;
    bool isBelowRoot = !root.empty() && folder == root;
    if (!isBelowRoot && !root.empty()) {
      const std::string prefix = root == "/" ? root : root + "/";
      isBelowRoot = folder.compare(0, prefix.size(), prefix) == 0;
      if (isBelowRoot) rest = folder.substr(prefix.size());
    }
    std::string below;
    if (isBelowRoot) {
      const std::lock_guard<std::mutex> lock(FDriveMutex);
      if (FDriveFolder != root) {
        FDriveBelow = FVolumes.PathBelowMountPoint(root);
        FDriveFolder = root;
      }
      below = Join(FDriveBelow, rest);
    } else {
      below = FVolumes.PathBelowMountPoint(folder);
    }
    return Join(Join(Join(entry.OverrideHistoryFolder, dated), below), name);
  }
  return Join(Join(folder, dated), name);
}

void TOverrideHistoryFolders::WriteHistoryMarker(const std::string& folder) {
  try {
    FFs.WriteWholeFile(Join(folder, std::string(kHistoryMarkerName)),
                       HistoryMarkerBytes(FHistoryTime, folder));
  } catch (const TKivError&) {
    // A folder without a marker is just not recognised as history.
  }
}

void TOverrideHistoryFolders::CreateMarkedFolder(const std::string& folder, uint32_t mode) {
  if (FFs.IsDirectory(folder)) {
    // A run killed between making the folder and writing its marker left it unmarked:
    // without the marker, mirroring would treat the history put into it as stray files
    // and the expiry would never remove it.
    if (!FFs.Exists(Join(folder, std::string(kHistoryMarkerName)))) WriteHistoryMarker(folder);
    return;
  }
  if (FFs.CreateDirs(folder, mode) == 0) {
    WriteHistoryMarker(folder);
  }
}

int TOverrideHistoryFolders::MoveFile(const std::string& from, const std::string& to) {
  const int code = FFs.Rename(from, to);
  if (code != kErrorNotSameDevice) return code;
  // Another file system: the history copy must be complete on its medium before the old
  // version leaves the destination, and an older copy stays until the new one replaces it.
  std::string folder;
  std::string name;
  SplitPath(to, folder, name);
  std::string temp;
  int result = FFs.CopyFileToNew(from, folder, kHistoryTempPrefix, temp, {}, nullptr);
  if (result != 0) return result;
  result = FFs.SyncFileSystem(temp);
  if (result == 0) result = FFs.Rename(temp, to);
  if (result != 0) {
    FFs.DeleteFile(temp);
    return result;
  }
  if (FFs.DeleteFile(from) != 0 && !ForceDeleteFile(from, FFs)) {
    // The old version is still in place: it stays the one and only copy of it.
    FFs.DeleteFile(to);
    return kErrorAccessDenied;
  }
  return 0;
}

int TOverrideHistoryFolders::MoveToHistory(const TBackupFileInfo& record,
                                           const std::string& destPath) {
  TFileStat stat;
  if (record.BackupInfo == nullptr || FFs.Stat(destPath, stat) != 0) return 0;
  std::string destFolder;
  std::string destName;
  SplitPath(destPath, destFolder, destName);
  if (IsAbandonedTemporary(destName, kCopyTempPrefix) ||
      IsAbandonedTemporary(destName, kHistoryTempPrefix) ||
      IsAbandonedTemporary(destName, "." + std::string(kHistoryMarkerName) + ".")) {
    // Half a copy of a killed run is no version of any file: it is removed, never kept.
    return FFs.DeleteFile(destPath);
  }
  const TBackupInfo& entry = *record.BackupInfo;
  const std::string copyPath = HistoryCopyPath(entry, destPath);
  std::string folder;
  std::string name;
  SplitPath(copyPath, folder, name);
  // The history of a private folder's file must not be more open than the folder it left.
  TFileStat destFolderStat;
  const uint32_t mode =
      DestFolderMode(FFs.StatTarget(destFolder, destFolderStat) == 0 ? destFolderStat.Mode : 0700);
  if (entry.IsOverrideHistoryFolder) {
    CreateMarkedFolder(
        Join(entry.OverrideHistoryFolder,
             HistoryFolderName(entry.OverrideHistoryFormat, FHistoryTime)),
        mode);
  }
  CreateMarkedFolder(folder, mode);
  return MoveFile(destPath, copyPath);
}

void TOverrideHistoryFolders::RestoreFromHistory(const TBackupFileInfo& record,
                                                 const std::string& destPath) {
  if (record.BackupInfo == nullptr) return;
  const std::string copyPath = HistoryCopyPath(*record.BackupInfo, destPath);
  TFileStat stat;
  if (FFs.Stat(copyPath, stat) != 0) return;
  if (MoveFile(copyPath, destPath) != 0) {
    ForceDeleteFile(destPath, FFs);
    MoveFile(copyPath, destPath);
  }
}

int TOverrideHistoryFolders::TransformHistoryFile(const TBackupInfo& entry, const std::string& key,
                                                  const std::string& path) {
  std::string folder;
  std::string name;
  SplitPath(path, folder, name);
  std::string temp;
  if (const int code = FFs.CreateUniqueFile(folder.empty() ? "." : folder, kHistoryTempPrefix, temp);
      code != 0) {
    return code;
  }
  int code = 0;
  try {
    if (entry.CipherKind == ctCipherDecode) {
      CipherDecodeFile(path, temp, key, FFs);
    } else {
      CipherEncodeFile(path, temp, key, FFs);
    }
    code = FFs.Rename(temp, path);
  } catch (const TSystemError& error) {
    code = error.Code();
  } catch (const TKivError&) {
    code = kErrorNotSupported;
  }
  if (code != 0) {
    FFs.DeleteFile(temp);
  }
  return code;
}

}  // namespace kiv
