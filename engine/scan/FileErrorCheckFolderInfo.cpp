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

// Judges the walk's files by their times and its failed folders by their codes.
class TFileErrorCheckFolderInfo::TCheckVisitor : public TFolderVisitor {
 public:
  explicit TCheckVisitor(TFileErrorCheckFolderInfo& check) : FCheck(check) {}

  bool IsStopRequested() override { return FCheck.CheckStop(); }

  void FolderOpened(const std::string& relative) override {
    // The bounds are taken once per folder, so a check running past midnight moves with it.
    FFolders.push_back({TFolderWalk::FullPath(FCheck.Name, relative),
                        LowerTimeBound(), UpperTimeBound(NowBy(FCheck.FClock))});
  }

  void FolderDone(const std::string&, int) override { FFolders.pop_back(); }

  void FolderFailed(const TFolderFailure& failure) override {
    FCheck.FolderFailed(failure.Code, TFolderWalk::FullPath(FCheck.Name, failure.Relative));
  }

  void EntryFound(const std::string&, const TWalkEntry& entry) override {
    // Only files with a readable time can be judged; dangling links, vanished files,
    // fifos and devices have none.
    if (entry.Type != TFileType::ftFile || entry.Error != 0) return;
    const TFolder& folder = FFolders.back();
    const TDateTime time = FCheck.FTimes.ToLocal(entry.MTimeSeconds, entry.MTimeNanoseconds);
    const bool isBroken = time < folder.Lower || time > folder.Upper;
    const bool isShown = FCheck.Progress != nullptr &&
                         FCheck.ProgressTextCount == FCheck.ProgressTextFrequency;
    if (!isBroken && !isShown) {
      ++FCheck.ProgressTextCount;  // the common case builds no path
      return;
    }
    std::string fullPath = JoinFolderLine(folder.Path, entry.Name);
    FCheck.DisplayProgress(fullPath);
    if (isBroken) {
      FCheck.FErrorFileList.push_back(fullPath);
      TIntegrityRecord record;
      record.Reason = TIntegrityReason::irBrokenTime;
      record.Path = std::move(fullPath);
      record.Message = kBrokenTimeText;
      record.Time = time;
      FCheck.FRecords.push_back(std::move(record));
    }
  }

 private:
  struct TFolder {
    std::string Path;
    TDateTime Lower = 0;
    TDateTime Upper = 0;
  };
  TFileErrorCheckFolderInfo& FCheck;
  std::vector<TFolder> FFolders;  // the open folders, root first
};

void TFileErrorCheckFolderInfo::ScanFolder() {
  TFolderWalk walk = MakeWalk();
  TCheckVisitor visitor(*this);
  walk.Walk(Name, visitor);
}

}  // namespace kiv
