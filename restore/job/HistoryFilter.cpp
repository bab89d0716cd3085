#include "restore/job/HistoryFilter.h"

#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/history/OverrideHistory.h"
#include "engine/run/Backup.h"
#include "settings/BackupInfo.h"

namespace kiv {

namespace {

// Whether a folder below one source folder is, or lies in, a history folder. Each folder
// is asked of the file system once.
class THistoryFolders {
 public:
  THistoryFolders(TFileSystem& fs, std::string sourceFolder)
      : FFs(fs), FSource(std::move(sourceFolder)) {}

  // Relative: the folder below the source ("" for the source itself), "/" between parts.
  bool IsHistory(const std::string& relative) {
    if (relative.empty()) return false;
    const auto known = FKnown.find(relative);
    if (known != FKnown.end()) return known->second;
    const size_t slash = relative.rfind('/');
    bool history = slash != std::string::npos && IsHistory(relative.substr(0, slash));
    if (!history) {
      history = FFs.Exists(FSource + "/" + relative + "/" + std::string(kHistoryMarkerName));
    }
    FKnown.emplace(relative, history);
    return history;
  }

 private:
  TFileSystem& FFs;
  std::string FSource;
  std::unordered_map<std::string, bool> FKnown;
};

}  // namespace

int LeaveOutHistoryFolders(TBackup& backup, TFileSystem& fs) {
  std::unordered_map<const TBackupInfo*, std::unique_ptr<THistoryFolders>> folders;
  const auto historyOf = [&](const TBackupInfo* info) -> THistoryFolders& {
    auto& item = folders[info];
    if (!item) item = std::make_unique<THistoryFolders>(fs, info->SourceFolder);
    return *item;
  };

  std::vector<const TFileInfo*> leftOut;
  for (const TBackupFileInfo* record : backup.CopyFileList()) {
    if (record->Name() == kHistoryMarkerName ||
        historyOf(record->BackupInfo).IsHistory(record->RelativePath())) {
      leftOut.push_back(record);
    }
  }
  if (!leftOut.empty()) {
    backup.Plan().RemoveFromViews(std::span<const TFileInfo* const>(leftOut));
  }

  // Folder lines are destination paths: the part below the destination names the folder
  // below the source.
  backup.CopyFolderList().RemoveIf([&](const TFolderLine& line) {
    const std::string prefix = JoinFolderLine(line.BackupInfo->DestFolder, "");
    if (line.Line.size() <= prefix.size() || line.Line.compare(0, prefix.size(), prefix) != 0) {
      return false;
    }
    return historyOf(line.BackupInfo).IsHistory(line.Line.substr(prefix.size()));
  });
  return static_cast<int>(leftOut.size());
}

}  // namespace kiv
