#include "engine/scan/FileErrorCheckFolderInfo.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/records/FolderList.h"
#include "platform/ErrorCode.h"

namespace kiv {

namespace {

constexpr char kBrokenTimeText[] = "更新日時破損";

}  // namespace

TDateTime TFileErrorCheckFolderInfo::LowerTimeBound() { return EncodeDateTime(1980, 1, 1, 9); }

TDateTime TFileErrorCheckFolderInfo::UpperTimeBound(TDateTime current) {
  return std::floor(current) + 1.0;
}

std::string TFileErrorCheckFolderInfo::DamagedFolderText(int code) {
  switch (code) {
    case kErrorBadNetPath:
      // The mount behind the folder is gone or stale: say so rather than blaming the folder.
      return "ネットワーク パスが見つかりません";
    case 54:
      return "ネットワークがビジーです";
    case kErrorUnrecognizedVolume:
      return "このボリュームは認識可能なファイル システムではありません。必要なファイルシステム、"
             "ドライバがすべて読み込まれているか、ボリュームが壊れていないか確認してください";
    case kErrorFileCorrupt:
      return "ファイルまたはディレクトリが壊れているため、読み取ることができません";
    case 1393:
      return "\tディスク構造が壊れているため、読み取ることができません";
    default:
      return std::string();
  }
}

void TFileErrorCheckFolderInfo::GetInfo() {
  FErrorFileList.clear();
  FErrorDrive.clear();
  FRecords.clear();
  // The check fills no file list: it only reports.
  IsHighSpeedFileCheck = false;
  IsArchiver = false;
  TFolderInfo::GetInfo();
}

void TFileErrorCheckFolderInfo::FolderFailed(int code, const std::string& path) {
  if (!IsBrokenFolderCode(code)) return;  // missing or denied: not a sign of damage
  FErrorDrive = DamagedFolderText(code);   // the latest damaged folder is the one shown
  TIntegrityRecord record;
  record.Reason = TIntegrityReason::irDamagedFolder;
  record.Path = path;
  record.Message = FErrorDrive;
  record.Code = code;
  FRecords.push_back(std::move(record));
}

void TFileErrorCheckFolderInfo::ScanFolder(const std::string& path) {
  std::unique_ptr<TDirectoryHandle> folder;
  const int code = Walker->OpenFolder(path, folder);
  if (code != 0) {
    FolderFailed(code, path);
    return;
  }
  std::vector<TFolderId> ancestors{{folder->Device, folder->Inode}};
  CheckOpenFolder(*folder, path, ancestors);
}

void TFileErrorCheckFolderInfo::CheckOpenFolder(TDirectoryHandle& folder, const std::string& path,
                                                std::vector<TFolderId>& ancestors) {
  // The bounds are taken once per folder, so a check running past midnight moves with it.
  const TDateTime lower = LowerTimeBound();
  const TDateTime upper = UpperTimeBound(NowBy(FClock));

  TWalkEntry entry;
  for (;;) {
    if (CheckStop()) return;
    const int code = Walker->ReadEntry(folder, entry);
    if (code == kWalkNoMoreEntries) return;
    if (code != 0) {
      FolderFailed(code, path);
      return;  // a listing that failed cannot be read on
    }

    if (entry.Type == TFileType::ftDirectory) {
      if (!IsSubFolder) continue;
      const std::string childPath = JoinFolderLine(path, entry.Name);  // the entry is reused below
      std::unique_ptr<TDirectoryHandle> child;
      const int openCode = OpenSubFolderOnce(folder, entry.Name, ancestors, child);
      if (openCode != 0) {
        FolderFailed(openCode, childPath);
        continue;
      }
      if (!child) continue;  // a link back up the path: already checked through the ancestor
      ancestors.push_back({child->Device, child->Inode});
      CheckOpenFolder(*child, childPath, ancestors);
      ancestors.pop_back();
      if (Terminated()) return;
      continue;
    }
    // Only files with a readable time can be judged; dangling links, vanished files,
    // fifos and devices have none.
    if (entry.Type != TFileType::ftFile || entry.Error != 0) continue;

    const TDateTime time = FTimes.ToLocal(entry.MTimeSeconds, entry.MTimeNanoseconds);
    const bool isBroken = time < lower || time > upper;
    const bool isShown = Progress != nullptr &&
                         DisplayProgressBarFormCount == DisplayProgressBarFormFrequency;
    if (!isBroken && !isShown) {
      ++DisplayProgressBarFormCount;  // the common case builds no path
      continue;
    }
    std::string fullPath = JoinFolderLine(path, entry.Name);
    DisplayProgress(fullPath);
    if (isBroken) {
      FErrorFileList.push_back(fullPath);
      TIntegrityRecord record;
      record.Reason = TIntegrityReason::irBrokenTime;
      record.Path = std::move(fullPath);
      record.Message = kBrokenTimeText;
      record.Time = time;
      FRecords.push_back(std::move(record));
    }
  }
}

}  // namespace kiv
