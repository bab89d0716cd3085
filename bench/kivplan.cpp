// Times the planning of one entry held in memory: comparison of N source records with a
// destination listing, folder planning and mirroring with history protection. Planning
// must stay well below what scanning the same number of files costs, so the scan time of
// a real tree is printed beside it when one is given.
//
//   kivplan [COUNT] [TREE]
//
// COUNT source records (default 100000) in folders of 100 files; the destination holds
// 90% of them (a third of those older), 10% files the source lacks and a history folder
// with a marker in every 50th folder.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/history/OverrideHistory.h"
#include "engine/run/BackupPlan.h"
#include "engine/run/FolderCompare.h"
#include "engine/scan/FolderInfo.h"
#include "settings/BackupInfo.h"

namespace {

using TClock = std::chrono::steady_clock;

double MillisecondsSince(TClock::time_point start) {
  return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
}

void AddRecord(kiv::TFileInfoList& list, const kiv::TFolderRef& folder, std::string name,
               kiv::TDateTime time, int64_t size) {
  auto record = std::make_unique<kiv::TBackupFileInfo>();
  record->SetFolder(folder);
  record->SetName(std::move(name));
  record->MTime = kiv::FileTimeFromLocal(time);
  record->Size = size;
  list.Add(std::move(record));
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
  const char* tree = argc > 2 ? argv[2] : nullptr;
  constexpr int kFilesPerFolder = 100;
  const kiv::TDateTime baseTime = kiv::EncodeDateTime(2024, 5, 1, 12, 0, 0);

  kiv::TBackupInfo info;
  info.SourceFolder = "/src";
  info.DestFolder = "/dst";
  info.BackupCondition.IsMirroring = true;

  auto sourceBase = std::make_shared<const std::string>("/src/");
  auto destBase = std::make_shared<const std::string>("/dst/");
  kiv::TFileInfoList sourceFiles, destFiles;
  kiv::TFolderList sourceFolders, destFolders;
  sourceFolders.Add("", &info);
  destFolders.Add("", &info);
  const int folders = (count + kFilesPerFolder - 1) / kFilesPerFolder;
  int made = 0;
  for (int f = 0; f < folders; ++f) {
    const std::string relative = "dir" + std::to_string(f / 10) + "/sub" + std::to_string(f);
    auto sourceFolder = kiv::MakeFolder(sourceBase, relative);
    auto destFolder = kiv::MakeFolder(destBase, relative);
    sourceFolders.Add(relative, &info);
    destFolders.Add(relative, &info);
    for (int i = 0; i < kFilesPerFolder && made < count; ++i, ++made) {
      std::string name = "File" + std::to_string(i) + ".dat";
      AddRecord(sourceFiles, sourceFolder, name, baseTime, i);
      if (made % 10 != 0) {
        AddRecord(destFiles, destFolder, name, made % 3 == 0 ? baseTime - 1 : baseTime, i);
      } else {
        AddRecord(destFiles, destFolder, "gone" + std::to_string(i) + ".dat", baseTime, i);
      }
    }
    if (f % 50 == 0) {
      const std::string history = relative + "/世代 2024-01-01";
      auto historyFolder = kiv::MakeFolder(destBase, history);
      destFolders.Add(history, &info);
      AddRecord(destFiles, historyFolder, std::string(kiv::kHistoryMarkerName), baseTime, 10);
      for (int i = 0; i < 20; ++i) {
        AddRecord(destFiles, historyFolder, "old" + std::to_string(i), baseTime, i);
      }
    }
  }
  // Filters leave the source in pattern order, not sorted: shuffle to keep the sorts honest.
  {
    std::vector<std::unique_ptr<kiv::TBackupFileInfo>> records;
    for (auto& record : sourceFiles) {
      records.push_back(std::move(record));
    }
    std::shuffle(records.begin(), records.end(), std::mt19937(42));
    kiv::TFileInfoList shuffled;
    for (auto& record : records) {
      shuffled.Add(std::move(record));
    }
    sourceFiles = std::move(shuffled);
  }

  kiv::TBackupPlan plan;
  kiv::TBackupInfoAndFile& entry = plan.AddBackupInfo(info);
  const auto start = TClock::now();
  kiv::TFolderCompare compare;
  compare.SetSourceFileList(sourceFiles);
  compare.SetDestFileList(destFiles);
  compare.SetCopyFileList(entry.CopyFileList);
  compare.SetBackupInfo(info);
  compare.Compare();
  const double compareMs = MillisecondsSince(start);
  plan.PlanFolderCreation(entry, sourceFolders, destFolders);
  plan.PlanMirroring(entry, sourceFiles, destFiles, sourceFolders, destFolders);
  const double planMs = MillisecondsSince(start);

  std::printf("records: %d source, %d destination\n", sourceFiles.Count(), destFiles.Count());
  std::printf("plan: %d to copy, %d to delete, %d folders to delete\n", entry.CopyFileList.Count(),
              entry.DeleteFileList.Count(), plan.DeleteFolderList().Count());
  std::printf("compare: %.1f ms\n", compareMs);
  std::printf("compare + folders + mirroring: %.1f ms\n", planMs);

  if (tree != nullptr) {
    kiv::TFileInfoList scanned;
    kiv::TFolderList scannedFolders;
    kiv::TFolderInfo scanner;
    scanner.Name = tree;
    scanner.IsSilent = true;
    scanner.FileInfoList = &scanned;
    scanner.FolderList = &scannedFolders;
    scanner.BackupInfo = &info;
    const auto scanStart = TClock::now();
    scanner.GetInfo();
    const double scanMs = MillisecondsSince(scanStart);
    std::printf("scan of %s: %d files in %.1f ms (plan/scan per file: %.2f)\n", tree,
                scanned.Count(), scanMs,
                scanned.Count() > 0 && sourceFiles.Count() > 0
                    ? (planMs / sourceFiles.Count()) / (scanMs / scanned.Count())
                    : 0.0);
  }
  return 0;
}
