#include "engine/run/PrepareEntry.h"

#include <algorithm>
#include <memory>
#include <string>

#include "engine/filter/FolderFilter.h"
#include "engine/filter/StringFolderFilter.h"
#include "engine/history/OverrideHistoryFolders.h"
#include "engine/run/CopyFiles.h"
#include "engine/run/FolderCompare.h"
#include "engine/run/RestoreLinks.h"
#include "engine/scan/ThreadFolderInfo.h"
#include "platform/AsciiCase.h"
#include "platform/KivError.h"
#include "settings/BackupInfo.h"
#include "settings/Func.h"

namespace kiv {

namespace {

bool EndsWithArchiveExtension(const std::string& name) {
  return AsciiEndsWithText(name, ".zip") || AsciiEndsWithText(name, ".lzh");
}

void ShowText(TProgress* progress, const TPrepareEntryOptions& options, const std::string& text) {
  if (progress != nullptr && !options.IsSilent) {
    progress->SetText(text);
  }
}

// Configures the destination scan; false when the entry's destination is not scanned at
// all (a zip entry whose archive name is no archive).
bool SetUpDestScan(TFolderInfo& scanner, const TBackupInfoAndFile& entry,
                   const TPrepareEntryOptions& options, TProgress* progress) {
  const TBackupInfo& info = *entry.BackupInfo;
  scanner.Name = info.DestFolder;
  if (info.IsArchiver) {
    const std::string archiveName = GetInDirectFolder(info.ArchiverFileName);
    if (!EndsWithArchiveExtension(archiveName)) {
      return false;
    }
    scanner.Name = JoinFolderLine(info.DestFolder, archiveName);
    scanner.IsArchiver = true;
    if (info.IsCipher) {
      scanner.IsCipher = true;
      scanner.CipherAlgorism = info.CipherAlgorism;
      scanner.CipherKey = info.CipherKey.empty() ? entry.TempCipherKey() : info.CipherKey;
      scanner.CipherArchiveTempFileName = entry.CipherArchiveTempFileName;
    }
  }
  scanner.BackupInfo = &info;
  scanner.IsSilent = options.IsSilent;
  scanner.Progress = progress;
  scanner.IsSubFolder = info.IsSubFolder;
  scanner.IsSubFolderList = options.IsFolderLineList;
  scanner.IsHighSpeedFileCheck = info.IsHighSpeedFileCheck;
  scanner.IsFollowLinks = false;
  scanner.BackupHistoryDB = options.BackupHistoryDB;
  if (options.DestWalker != nullptr) {
    scanner.Walker = options.DestWalker;
  }
  if (options.FileSystem != nullptr) {
    scanner.FileSystem = options.FileSystem;
  }
  return true;
}

// Takes out of a destination listing the temporaries of the suite's writes: they are no
// version of any file. Those a kill or crash left behind are deleted (nobody will finish
// them); those of a run still going are only left alone, so that neither a copy nor a
// mirroring deletion of this run touches another run's file in the middle of its write.
void DropTemporaries(TFileInfoList& destFiles, TFileSystem& fs) {
  static const std::string kMarkerPrefix = "." + std::string(kHistoryMarkerName) + ".";
  const std::string_view prefixes[] = {kCopyTempPrefix, kHistoryTempPrefix, kMarkerPrefix};
  destFiles.RemoveIf([&](const TBackupFileInfo& record) {
    const std::string_view name = record.Name();
    for (const std::string_view prefix : prefixes) {
      if (!IsTemporaryName(name, prefix)) continue;
      if (IsAbandonedTemporary(name, prefix)) fs.DeleteFile(record.FileName());
      return true;
    }
    return false;
  });
}

}  // namespace

void PrepareEntry(TBackupInfoAndFile& entry, TBackupPlan& plan,
                  const TPrepareEntryOptions& options) {
  if (plan.IsStop()) {
    return;
  }
  const TBackupInfo& info = *entry.BackupInfo;
  TProgress* progress = plan.Progress();

  // The scratch lists outlive the source thread (declared first, destroyed last), so an
  // error on this thread unwinds through the thread's destructor, which stops and joins
  // it, before the lists it writes go away.
  TFileInfoList sourceFiles, destFiles, sourceErrors, destErrors;
  TFolderList sourceFolders, destFolders, skippedFolders;

  TThreadFolderInfo::TExtras extras;
  extras.ErrorList = &sourceErrors;
  extras.SkippedFolders = &skippedFolders;
  extras.Walker = options.SourceWalker;
  extras.FileSystem = options.FileSystem;
  extras.Worker = options.Worker;
  extras.IsFollowLinks = !options.IsRestore;
  // Resolved as far as it exists: a link to a folder above a destination the run has yet
  // to create still leads into it once it is made.
  TFileSystem& fs = options.FileSystem != nullptr ? *options.FileSystem : TFileSystem::Default();
  if (!options.AvoidedFolder.empty()) {
    extras.AvoidedFolder = options.AvoidedFolder;
  } else if (fs.ResolvePath(info.DestFolder, extras.AvoidedFolder) != 0) {
    extras.AvoidedFolder.clear();
  }
  auto sourceScan = std::make_unique<TThreadFolderInfo>(
      info.SourceFolder, &sourceFiles, info.IsSubFolder, false, nullptr, &info, &sourceFolders,
      options.IsFolderLineList, extras);

  // Copying everything without mirroring needs nothing from the destination.
  const TBackupCondition& condition = info.BackupCondition;
  // A restore always looks at the user's folder: a link there must be seen before
  // anything is written below it.
  if (condition.BackupType == btCondition || condition.IsMirroring || options.IsRestore) {
    TFolderInfo destScan;
    if (SetUpDestScan(destScan, entry, options, progress)) {
      destScan.FileInfoList = &destFiles;
      destScan.FolderList = &destFolders;
      destScan.ErrorList = &destErrors;
      destScan.GetInfo();
      if (destScan.Terminated()) {
        plan.SetIsStop(true);
      }
      if (!destScan.IsArchiver && !destScan.IsHighSpeedFileCheck) {
        DropTemporaries(destFiles, fs);
      }
    }
  }

  if (plan.IsStop()) {
    sourceScan->Terminate();
    sourceScan.reset();
    return;
  }
  const int exitValue = sourceScan->WaitFor();
  if (exitValue == TThreadFolderInfo::kNoFolderName) {
    throw TKivError("バックアップ元のフォルダ名が設定されていません");
  }
  if (exitValue == TThreadFolderInfo::kScanFailed) {
    throw TKivError(sourceScan->ErrorText());
  }
  sourceScan.reset();
  if (!options.WalkedFolders.empty()) {
    sourceFolders.RemoveIf([&](const TFolderLine& line) {
      return std::find(options.WalkedFolders.begin(), options.WalkedFolders.end(), line.Line) !=
             options.WalkedFolders.end();
    });
  }
  plan.ErrorFileList().Append(sourceErrors);
  plan.ErrorFileList().Append(destErrors);
  if (options.IsRestore) {
    LeaveOutBackupLinks(sourceFiles, plan.ErrorFileList());
  }

  if (progress != nullptr && !options.IsSilent) {
    progress->SetCaption("チェック中...");
  }
  ShowText(progress, options, "対象ファイルを抽出しています");
  {
    TFileInfoList filtered;
    TFolderFilter filter;
    filter.SetFileList(sourceFiles);
    filter.SetFilterFileList(filtered);
    filter.SetSubJectFileCondition(&info.SubJectFileCondition);
    filter.SetSubJectFolderCondition(&info.SubJectFolderCondition);
    filter.SetProgress(progress);
    filter.SetSourceFolder(options.ExclusionSourceFolder.empty() ? info.SourceFolder
                                                                 : options.ExclusionSourceFolder);
    if (options.FileSystem != nullptr) {
      filter.SetFileSystem(*options.FileSystem);
    }
    filter.Filter();
    // The records no pattern took are freed here.
    sourceFiles.ListMove(filtered);
    if (filter.Terminated()) {
      plan.SetIsStop(true);
      return;
    }
  }
  {
    TStringFolderFilter folderFilter;
    folderFilter.SetFileList(sourceFolders);
    folderFilter.SetSourceFolder(info.SourceFolder);
    folderFilter.SetIsFolderLevel(options.IsFolderLineList);
    folderFilter.SetSubJectFolderCondition(&info.SubJectFolderCondition);
    folderFilter.SetProgress(progress);
    folderFilter.Filter();
    if (folderFilter.Terminated()) {
      plan.SetIsStop(true);
      return;
    }
  }

  if (info.IsArchiver) {
    entry.ArchiveFolders.clear();
    for (const TFolderLine& line : sourceFolders.Lines()) {
      if (line.BackupInfo != nullptr && !line.Line.empty()) entry.ArchiveFolders.push_back(line.Line);
    }
  }

  ShowText(progress, options, "バックアップ元・先のファイルを比較しています");
  TFolderCompare compare;
  compare.SetSourceFileList(sourceFiles);
  compare.SetDestFileList(destFiles);
  compare.SetCopyFileList(entry.CopyFileList);
  compare.SetBackupInfo(info);
  compare.SetProgress(progress);
  compare.Compare();
  if (compare.Terminated()) {
    plan.SetIsStop(true);
    return;
  }
  plan.PlanFolderCreation(entry, sourceFolders, destFolders);
  if (options.IsRestore) {
    KeepDestinationLinks(entry, plan, destFiles, fs);
  }
  if (plan.IsStop()) {
    return;
  }

  if (condition.IsMirroring) {
    ShowText(progress, options, "ミラーリングで削除するファイルを抽出しています");
    plan.PlanMirroring(entry, sourceFiles, destFiles, sourceFolders, destFolders,
                       &skippedFolders);
  }
}

}  // namespace kiv
