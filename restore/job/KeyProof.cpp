/*
 * Walks a backup folder and its original side by side to pick a sample file for proving a cipher
 * key. Only names present on both sides with the same type are looked at. Files of a level are
 * weighed by Consider before its folders are entered. The search keeps the smallest candidate
 * found and stops early once it holds one of at most kCheapKeyProofSize.
 */
#include "restore/job/KeyProof.h"

#include <unordered_map>
#include <vector>

#include "crypto/SuiteCipher.h"
#include "engine/history/OverrideHistory.h"
#include "engine/records/FileTime.h"
#include "engine/records/FolderList.h"

namespace kiv {

namespace {

class TKeyProofSearch {
 public:
  explicit TKeyProofSearch(TFileSystem& fs) : FFs(fs) {}

  // True when the search may stop: a cheap candidate was found.
  bool Search(const std::string& backup, const std::string& original) {
    std::vector<TDirEntry> originals;
    // An empty or unreadable original folder ends this branch before the backup side is even
    // listed, so a restore after a total loss costs one look.
    if (FFs.ListDirectory(original, originals) != 0 || originals.empty()) return false;
    std::unordered_map<std::string, TFileType> present;
    for (TDirEntry& entry : originals) present.emplace(std::move(entry.Name), entry.Type);
    std::vector<TDirEntry> entries;
    if (FFs.ListDirectory(backup, entries) != 0) return false;
    std::vector<std::string> folders;
    for (const TDirEntry& entry : entries) {
      const auto found = present.find(entry.Name);
      if (found == present.end() || found->second != entry.Type) continue;
      if (entry.Type == TFileType::ftDirectory) {
        folders.push_back(entry.Name);
      } else if (entry.Type == TFileType::ftFile && entry.Name != kHistoryMarkerName &&
                 Consider(JoinFolderLine(backup, entry.Name),
                          JoinFolderLine(original, entry.Name))) {
        return true;
      }
    }
    for (const std::string& name : folders) {
      if (Search(JoinFolderLine(backup, name), JoinFolderLine(original, name))) return true;
    }
    return false;
  }

  std::string BackupFile;
  std::string OriginalFile;

 private:
  bool Consider(const std::string& backup, const std::string& original) {
    TFileStat backupStat, originalStat;
    if (FFs.Stat(backup, backupStat) != 0 || FFs.Stat(original, originalStat) != 0) return false;
    if (backupStat.Type != TFileType::ftFile || originalStat.Type != TFileType::ftFile ||
        backupStat.Size != originalStat.Size || backupStat.Size < kKeyProofMinimumSize) {
      return false;
    }
    // An encrypted backup keeps its original's time cut to two seconds.
    if (IsFileTimeDiffer(FileTimeFromUnix(backupStat.MTimeSeconds, backupStat.MTimeNanoseconds),
                         FileTimeFromUnix(originalStat.MTimeSeconds,
                                          originalStat.MTimeNanoseconds))) {
      return false;
    }
    // Keeps the smallest candidate so far. For example, 200 KB and then 80 KB replaces the first,
    // but neither stops the search; a later 40 KB file is kept and returns true.
    if (BackupFile.empty() || backupStat.Size < FSize) {
      BackupFile = backup;
      OriginalFile = original;
      FSize = backupStat.Size;
    }
    return FSize <= kCheapKeyProofSize;
  }

  TFileSystem& FFs;
  int64_t FSize = 0;
};

}  // namespace

bool FindKeyProof(TFileSystem& fs, const std::string& backup, const std::string& original,
                  std::string& backupFile, std::string& originalFile) {
  TKeyProofSearch search(fs);
  // The return value only says whether the search stopped early; a larger candidate left in
  // BackupFile still counts as found.
  search.Search(backup, original);
  if (search.BackupFile.empty()) return false;
  backupFile = search.BackupFile;
  originalFile = search.OriginalFile;
  return true;
}

}  // namespace kiv
