#include "decode/job/DecodeJob.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "crypto/SuiteCipher.h"
#include "platform/ErrorCode.h"
#include "platform/KivError.h"

namespace kiv::decode {

namespace {

constexpr char kCrLf[] = "\r\n";
constexpr char kFolderReadFailed[] = "フォルダを読めません";
// Windows' "the password is not correct": the code of a key the proof found wrong.
constexpr int kErrorInvalidPassword = 86;
// Files tried for the key proof before a mismatch counts: one whose original the user
// edited within the same two seconds does not make a right key wrong.
constexpr int kProofAttempts = 3;
constexpr int64_t kPackedTimeNanoseconds = 2'000'000'000;

// Markers this process made and whether a decode of it works below them now. The id in a
// marker's name tells only whether its process runs; a marker of this process that no
// decode holds any more (a stopped decode in the window) may be finished like a killed one.
class TMarkerRegistry {
 public:
  static TMarkerRegistry& Instance() {
    static TMarkerRegistry registry;
    return registry;
  }
  void Hold(const std::string& path) {
    const std::lock_guard lock(FMutex);
    FMade.insert(path);
    FHeld.insert(path);
  }
  void Release(const std::string& path) {
    const std::lock_guard lock(FMutex);
    FHeld.erase(path);
  }
  bool IsOursAndFree(const std::string& path) {
    const std::lock_guard lock(FMutex);
    return FMade.contains(path) && !FHeld.contains(path);
  }

 private:
  std::mutex FMutex;
  std::set<std::string> FMade;
  std::set<std::string> FHeld;
};

// Holds a folder's marker while its decode works; the marker is deleted only when the
// folder came out complete.
class TMarkerHold {
 public:
  TMarkerHold(TFileSystem& fs, std::string path) : FFs(fs), FPath(std::move(path)) {
    TMarkerRegistry::Instance().Hold(FPath);
  }
  ~TMarkerHold() { TMarkerRegistry::Instance().Release(FPath); }
  TMarkerHold(const TMarkerHold&) = delete;
  TMarkerHold& operator=(const TMarkerHold&) = delete;
  void Complete() { FFs.DeleteFile(FPath); }

 private:
  TFileSystem& FFs;
  std::string FPath;
};

bool IsNotFound(int code) { return code == kErrorFileNotFound || code == kErrorPathNotFound; }

// The time of a decoded file is the encrypted file's (a packed time, cut to 2 seconds);
// its original's lies within those 2 seconds.
bool IsWithinPackedTime(const TFileStat& a, const TFileStat& b) {
  const int64_t difference = (a.MTimeSeconds - b.MTimeSeconds) * 1'000'000'000 +
                             (a.MTimeNanoseconds - b.MTimeNanoseconds);
  return difference > -kPackedTimeNanoseconds && difference < kPackedTimeNanoseconds;
}

bool IsSameObject(const TFileStat& a, const TFileStat& b) {
  return a.Device == b.Device && a.Inode == b.Inode;
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// True when Inner is Outer or lies below it (both resolved).
bool IsSameOrInside(const std::string& inner, const std::string& outer) {
  if (outer == "/") return true;
  return inner == outer || (inner.size() > outer.size() && inner.starts_with(outer) &&
                            inner[outer.size()] == '/');
}

TDecodeFailure Failure(const std::string& path, int code, const std::string& message) {
  return TDecodeFailure{path, code, message};
}

TDecodeFailure SystemFailure(const std::string& what, const std::string& path, int code) {
  return Failure(path, code, MakeSystemError(what, path, code).what());
}

TDecodeFailure FolderCreateFailure(const std::string& folder, int code) {
  return Failure(folder, code, std::string(kFolderCreateFailed) + kCrLf + folder);
}

// A decoded folder is never more open than the folder it comes from, and its owner can
// write the decoded files into it.
uint32_t FolderMode(const TFileStat& source) { return (source.Mode & 0777) | 0700; }

}  // namespace

std::string WithoutTrailingSeparators(const std::string& path) {
  std::string result = path;
  while (result.size() > 1 && result.back() == '/') result.pop_back();
  return result;
}

TDecodeJob::TDecodeJob(TDecodeSettings settings, TProgress* progress, TFileSystem& fileSystem,
                       TTrash& trash)
    : FSettings(std::move(settings)), FProgress(progress), FFs(fileSystem), FTrash(trash) {}

int TDecodeJob::ThreadCount(int wanted) {
  if (wanted > 0) return wanted;
  return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
}

TDecodeResult TDecodeJob::Run(const std::vector<std::string>& paths) {
  TFileStat stat;
  if (FSettings.DestFolder.empty() || FFs.StatTarget(FSettings.DestFolder, stat) != 0 ||
      !stat.IsDirectory) {
    throw TKivError(std::string(kDestFolderMissing) + kCrLf + FSettings.DestFolder);
  }
  // Before any thread keys a cipher with it: "?" in place of what CP932 lacks is another key.
  if (std::string refusal = TypedKeyRefusal(FSettings.Key); !refusal.empty()) {
    throw TKivError(refusal);
  }
  if (FProgress != nullptr) FProgress->SetCaption("復号中");
  RemoveAbandonedTemporaries(FSettings.DestFolder, false);
  TDecodeResult result;
  for (const std::string& path : paths) {
    if (CheckStop(FProgress)) {
      result.IsStopped = true;
      break;
    }
    DecodeItem(path, result);
  }
  FFs.SyncFileSystem(FSettings.DestFolder);
  return result;
}

void TDecodeJob::DecodeItem(const std::string& path, TDecodeResult& result) {
  // A folder is complete, and loses its marker, only when nothing of it failed or was kept.
  const size_t failuresBefore = result.Failures.size();
  const size_t keptBefore = result.KeptFiles.size();
  const std::string source = WithoutTrailingSeparators(path);
  TFileStat stat;
  // The path the user named is followed when it is a link: that is what was dropped.
  if (const int code = FFs.StatTarget(source, stat); code != 0) {
    result.Failures.push_back(SystemFailure(kPathMissing, source, code));
    return;
  }
  TItemPlan plan;
  std::string folder;  // the new folder of a folder item
  if (stat.Type == TFileType::ftFile) {
    plan.Files.push_back({source, Join(FSettings.DestFolder, BaseName(source)), stat});
  } else if (stat.IsDirectory) {
    // Links resolved, so that a destination reached through a link is still seen inside.
    std::string resolvedSource, resolvedDest;
    FFs.ResolvePath(source, resolvedSource);
    FFs.ResolvePath(FSettings.DestFolder, resolvedDest);
    std::string name = BaseName(source);
    if (name == "." || name == "..") name = BaseName(resolvedSource);
    if (IsSameOrInside(resolvedDest, resolvedSource)) {
      result.Failures.push_back(
          Failure(source, kErrorInvalidParameter, std::string(kDestInsideSource) + kCrLf + source));
      return;
    }
    if (name.empty()) {  // "/" has no name to give the new folder
      result.Failures.push_back(FolderCreateFailure(Join(FSettings.DestFolder, ""), kErrorInvalidName));
      return;
    }
    folder = Join(FSettings.DestFolder, name);
    if (!ClaimFolder(resolvedSource, folder, stat, plan, result)) return;
    PlanFolder(source, folder, plan, result);
  } else {
    result.Failures.push_back(Failure(source, kErrorAccessDenied, std::string(kNotAFile) + kCrLf + source));
    return;
  }

  // A new folder holds nothing to replace; a single file or a folder being finished may.
  if (folder.empty() || plan.IsFinishing) ExamineTargets(plan);
  const bool replaces = std::any_of(plan.Files.begin(), plan.Files.end(), [](const TPlannedFile& f) {
    return f.IsTargetExisting && !f.IsInPlace;
  });
  if (replaces && FKeyState == TKeyState::ksUnknown) ProveKey(plan.Files);
  if (FKeyState == TKeyState::ksWrong) {
    // Whatever it writes would be garbage: nothing of this path is decoded.
    result.Failures.push_back(Failure(source, kErrorInvalidPassword, std::string(kKeyWrong) + kCrLf + source));
    return;
  }
  if (FKeyState != TKeyState::ksProven) {
    std::erase_if(plan.Files, [&](const TPlannedFile& file) {
      if (!file.IsTargetExisting || file.IsInPlace) return false;
      result.KeptFiles.push_back(file.Target);
      return true;
    });
  }
  if (!MakeFolders(plan, result)) return;

  std::optional<TMarkerHold> marker;
  if (!folder.empty()) {
    std::string markerPath;
    if (const int code = FFs.CreateUniqueFile(folder, kIncompleteMarkerPrefix, markerPath); code != 0) {
      result.Failures.push_back(SystemFailure(kDecodeFailed, folder, code));
      return;
    }
    marker.emplace(FFs, markerPath);
    // What a decode that ended unfinished left: its temporaries and its marker.
    if (plan.IsFinishing) RemoveAbandonedTemporaries(folder, true);
  }
  const bool isComplete = DecodeFiles(plan.Files, result);
  if (marker && isComplete && !result.IsStopped && result.Failures.size() == failuresBefore &&
      result.KeptFiles.size() == keptBefore) {
    marker->Complete();
  }
}

bool TDecodeJob::ClaimFolder(const std::string& resolvedSource, const std::string& target,
                             const TFileStat& stat, TItemPlan& plan, TDecodeResult& result) {
  TFileStat existing;
  const int code = FFs.Stat(target, existing);
  if (IsNotFound(code)) {
    plan.Folders.push_back({target, FolderMode(stat)});
    return true;
  }
  if (code != 0) {
    result.Failures.push_back(FolderCreateFailure(target, code));
    return false;
  }
  // Only a real folder (never a link) that an unfinished decode left, and never the
  // folder being decoded itself (a half-decoded folder decoded into its own parent). An
  // empty folder has nothing to lose: a decode killed before its marker leaves one.
  std::string resolvedTarget;
  FFs.ResolvePath(target, resolvedTarget);
  std::vector<TDirEntry> entries;
  bool isUnfinished = false;
  if (existing.Type == TFileType::ftDirectory && resolvedTarget != resolvedSource &&
      FFs.ListDirectory(target, entries) == 0) {
    isUnfinished = entries.empty();
    for (const TDirEntry& entry : entries) {
      if (entry.Type != TFileType::ftFile || !IsTemporaryName(entry.Name, kIncompleteMarkerPrefix)) continue;
      if (!IsAbandonedTemporary(entry.Name, kIncompleteMarkerPrefix) &&
          !TMarkerRegistry::Instance().IsOursAndFree(Join(target, entry.Name))) {
        isUnfinished = false;  // a decode works on it right now
        break;
      }
      isUnfinished = true;
    }
  }
  if (!isUnfinished) {
    result.Failures.push_back(FolderCreateFailure(target, kErrorFileExists));
    return false;
  }
  plan.IsFinishing = true;
  return true;
}

void TDecodeJob::PlanFolder(const std::string& source, const std::string& target, TItemPlan& plan,
                            TDecodeResult& result) {
  std::vector<TDirEntry> entries;
  if (const int code = FFs.ListDirectory(source, entries); code != 0) {
    result.Failures.push_back(SystemFailure(kFolderReadFailed, source, code));
    return;
  }
  std::sort(entries.begin(), entries.end(),
            [](const TDirEntry& a, const TDirEntry& b) { return a.Name < b.Name; });
  for (const TDirEntry& entry : entries) {
    if (CheckStop(FProgress)) {
      result.IsStopped = true;
      return;
    }
    const std::string from = Join(source, entry.Name);
    const std::string to = Join(target, entry.Name);
    TFileStat stat;
    // Links: never into a folder; a link to a file gives that file's contents.
    const int code = entry.Type == TFileType::ftSymlink ? FFs.StatTarget(from, stat) : FFs.Stat(from, stat);
    if (code != 0) {
      result.Failures.push_back(SystemFailure(kPathMissing, from, code));
    } else if (stat.Type == TFileType::ftFile) {
      plan.Files.push_back({from, to, stat});
    } else if (stat.Type == TFileType::ftDirectory && entry.Type == TFileType::ftDirectory) {
      plan.Folders.push_back({to, FolderMode(stat)});
      PlanFolder(from, to, plan, result);
    } else {
      result.Skipped.push_back(from);
    }
  }
}

void TDecodeJob::ExamineTargets(TItemPlan& plan) {
  for (TPlannedFile& file : plan.Files) {
    TFileStat target;
    if (FFs.Stat(file.Target, target) != 0) continue;
    file.IsTargetExisting = true;
    // Only the encrypted data itself counts: a link at the target is replaced as a link.
    file.IsInPlace = target.Type == TFileType::ftFile && IsSameObject(target, file.SourceStat);
  }
}

void TDecodeJob::ProveKey(const std::vector<TPlannedFile>& files) {
  // Originals: same size (the format keeps it) and time. The smallest first: the proof
  // decrypts them whole.
  std::vector<const TPlannedFile*> candidates;
  for (const TPlannedFile& file : files) {
    TFileStat target;
    if (!file.IsTargetExisting || file.IsInPlace || FFs.Stat(file.Target, target) != 0) continue;
    if (target.Type == TFileType::ftFile && target.Size == file.SourceStat.Size &&
        target.Size >= kKeyProofMinimumSize && IsWithinPackedTime(target, file.SourceStat)) {
      candidates.push_back(&file);
    }
  }
  std::stable_sort(candidates.begin(), candidates.end(), [](const TPlannedFile* a, const TPlannedFile* b) {
    return a->SourceStat.Size < b->SourceStat.Size;
  });
  int attempts = 0;
  for (const TPlannedFile* file : candidates) {
    try {
      if (IsKeyProvenBy(file->Source, file->Target, FSettings.Key, FFs)) {
        FKeyState = TKeyState::ksProven;
        return;
      }
    } catch (const std::exception&) {
      continue;  // unreadable: it tells nothing either way
    }
    if (++attempts == kProofAttempts) break;
  }
  if (attempts > 0) FKeyState = TKeyState::ksWrong;
}

bool TDecodeJob::MakeFolders(TItemPlan& plan, TDecodeResult& result) {
  std::vector<std::string> failed;
  for (size_t i = 0; i < plan.Folders.size(); ++i) {
    const TFolderToMake& folder = plan.Folders[i];
    const bool isBelowFailed = std::any_of(failed.begin(), failed.end(), [&](const std::string& f) {
      return IsSameOrInside(folder.Path, f);
    });
    if (isBelowFailed) continue;
    int code = FFs.CreateDir(folder.Path, folder.Mode);
    if (code == kErrorFileExists && plan.IsFinishing) {
      // Made by the decode being finished; a link or a file in its place is no folder.
      TFileStat existing;
      code = FFs.Stat(folder.Path, existing) == 0 && existing.Type == TFileType::ftDirectory
                 ? 0 : kErrorFileExists;
    }
    if (code == 0) continue;
    result.Failures.push_back(FolderCreateFailure(folder.Path, code));
    if (i == 0 && !plan.IsFinishing) return false;  // the item's own new folder
    failed.push_back(folder.Path);
  }
  if (!failed.empty()) {
    std::erase_if(plan.Files, [&](const TPlannedFile& file) {
      return std::any_of(failed.begin(), failed.end(),
                         [&](const std::string& f) { return IsSameOrInside(file.Target, f); });
    });
  }
  return true;
}

bool TDecodeJob::DecodeFiles(const std::vector<TPlannedFile>& plan, TDecodeResult& result) {
  if (plan.empty()) return true;
  int64_t total = 0;
  for (const TPlannedFile& file : plan) total += file.SourceStat.Size;
  std::mutex mutex;  // the progress hooks, from several threads
  if (FProgress != nullptr) {
    FProgress->SetFileMax(static_cast<int64_t>(plan.size()));
    FProgress->SetFilePosition(0);
    FProgress->SetMax(total);
    FProgress->SetPosition(0);
  }
  std::atomic<size_t> next{0};
  std::atomic<int64_t> done{0};
  std::atomic<int64_t> filesDone{0};
  std::vector<TFileOutcome> outcomes(plan.size());
  std::vector<char> isDecoded(plan.size(), 0);
  std::atomic<bool> isStopped{false};

  const auto work = [&] {
    const auto manager = CreateCipherManager(FSettings.Key, FFs);
    int64_t reported = 0;  // bytes of the current file already counted
    manager->SetOnProgress([&](int64_t current, int64_t maximal) {
      if (current > reported) {
        const int64_t position = done += current - reported;
        reported = current;
        if (FProgress != nullptr) {
          const std::lock_guard lock(mutex);
          FProgress->SetPosition(position);
        }
      }
      // Not at the final (0, 0): a file that is complete is kept.
      if (maximal != 0 && CheckStop(FProgress)) throw TSystemError("Stop", kErrorCancelled);
    });
    for (;;) {
      if (CheckStop(FProgress)) {
        isStopped = true;
        return;
      }
      const size_t index = next++;
      if (index >= plan.size()) return;
      const TPlannedFile& file = plan[index];
      if (FProgress != nullptr) {
        const std::lock_guard lock(mutex);
        FProgress->SetText(file.Source);
      }
      reported = 0;
      TFileOutcome outcome = DecodeOneFile(*manager, file);
      if (outcome.IsStopped) {
        isStopped = true;
        return;
      }
      isDecoded[index] = !outcome.Failure && !outcome.IsKept;
      outcomes[index] = std::move(outcome);
      const int64_t files = ++filesDone;  // decoded or failed, the file is done
      if (FProgress != nullptr) {
        const std::lock_guard lock(mutex);
        FProgress->SetFilePosition(files);
      }
    }
  };

  const int threads = std::min<int>(ThreadCount(FSettings.Threads), static_cast<int>(plan.size()));
  std::vector<std::thread> workers;
  for (int k = 1; k < threads; ++k) workers.emplace_back(work);
  work();
  for (std::thread& worker : workers) worker.join();

  bool isComplete = !isStopped;
  for (size_t i = 0; i < plan.size(); ++i) {
    if (outcomes[i].Failure) result.Failures.push_back(std::move(*outcomes[i].Failure));
    if (outcomes[i].IsKept) result.KeptFiles.push_back(plan[i].Target);
    if (isDecoded[i]) {
      ++result.FileCount;
      result.ByteCount += plan[i].SourceStat.Size;
    } else {
      isComplete = false;
    }
  }
  if (isStopped) result.IsStopped = true;
  return isComplete;
}

TDecodeJob::TFileOutcome TDecodeJob::DecodeOneFile(TCipherManager& manager, const TPlannedFile& file) {
  std::string temp;
  if (const int code = FFs.CreateUniqueFile(FolderOf(file.Target), kDecodeTempPrefix, temp); code != 0) {
    return {SystemFailure(kDecodeFailed, file.Target, code), false};
  }
  try {
    manager.DecodeFile(file.Source, temp);
  } catch (const std::exception& error) {
    FFs.DeleteFile(temp);  // when the source could not even be opened
    const auto* system = dynamic_cast<const TSystemError*>(&error);
    const int code = system != nullptr ? system->Code() : 0;
    if (code == kErrorCancelled && CheckStop(FProgress)) return {std::nullopt, true};
    return {Failure(file.Source, code, error.what()), false};
  }
  if (file.IsInPlace) return ReplaceInPlace(file, temp);
  // Without a proven key only an empty place is written: a file that appeared there since
  // the plan was made is left alone.
  TFileStat appeared;
  if (!file.IsTargetExisting && FKeyState != TKeyState::ksProven && FFs.Stat(file.Target, appeared) == 0) {
    FFs.DeleteFile(temp);
    return {std::nullopt, false, true};
  }
  // Only a complete file replaces what the name held.
  if (const int code = FFs.Rename(temp, file.Target); code != 0) {
    FFs.DeleteFile(temp);
    return {SystemFailure(kDecodeFailed, file.Target, code), false};
  }
  return {};
}

TDecodeJob::TFileOutcome TDecodeJob::ReplaceInPlace(const TPlannedFile& file, const std::string& temp) {
  // The Trash is not safe against two threads trashing one name at once.
  static std::mutex trashMutex;
  {
    const std::lock_guard lock(trashMutex);
    if (!FTrash.MoveToTrash(file.Target)) {
      FFs.DeleteFile(temp);
      return {Failure(file.Target, kErrorAccessDenied, std::string(kTrashFailed) + kCrLf + file.Target), false};
    }
  }
  if (const int code = FFs.Rename(temp, file.Target); code != 0) {
    FFs.DeleteFile(temp);
    return {Failure(file.Target, code,
                    MakeSystemError(kDecodeFailed, file.Target, code).what() + std::string(kCrLf) + kOriginalInTrash),
            false};
  }
  return {};
}

void TDecodeJob::RemoveAbandonedTemporaries(const std::string& folder, bool isWholeTree) {
  std::vector<TDirEntry> entries;
  if (FFs.ListDirectory(folder, entries) != 0) return;
  for (const TDirEntry& entry : entries) {
    const std::string path = Join(folder, entry.Name);
    if (entry.Type == TFileType::ftFile) {
      if (IsAbandonedTemporary(entry.Name, kDecodeTempPrefix) ||
          (isWholeTree && (IsAbandonedTemporary(entry.Name, kIncompleteMarkerPrefix) ||
                           TMarkerRegistry::Instance().IsOursAndFree(path)))) {
        FFs.DeleteFile(path);
      }
    } else if (isWholeTree && entry.Type == TFileType::ftDirectory) {
      RemoveAbandonedTemporaries(path, true);  // never through a link
    }
  }
}

}  // namespace kiv::decode
