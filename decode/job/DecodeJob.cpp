#include "decode/job/DecodeJob.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "crypto/SuiteCipher.h"
#include "platform/ErrorCode.h"
#include "platform/KivError.h"

namespace kiv::decode {

namespace {

constexpr char kCrLf[] = "\r\n";
constexpr char kFolderReadFailed[] = "フォルダを読めません";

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

TDecodeJob::TDecodeJob(TDecodeSettings settings, TProgress* progress, TFileSystem& fileSystem)
    : FSettings(std::move(settings)), FProgress(progress), FFs(fileSystem) {}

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
  if (FProgress != nullptr) FProgress->SetCaption("復号中");
  RemoveAbandonedTemporaries(FSettings.DestFolder);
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
  const std::string source = WithoutTrailingSeparators(path);
  TFileStat stat;
  // The path the user named is followed when it is a link: that is what was dropped.
  if (const int code = FFs.StatTarget(source, stat); code != 0) {
    result.Failures.push_back(SystemFailure(kPathMissing, source, code));
    return;
  }
  std::vector<TPlannedFile> plan;
  if (stat.Type == TFileType::ftFile) {
    plan.push_back({source, Join(FSettings.DestFolder, BaseName(source)), stat.Size});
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
    const std::string target = Join(FSettings.DestFolder, name);
    if (const int code = FFs.CreateDir(target, FolderMode(stat)); code != 0) {
      result.Failures.push_back(FolderCreateFailure(target, code));
      return;
    }
    PlanFolder(source, target, plan, result);
  } else {
    result.Failures.push_back(Failure(source, kErrorAccessDenied, std::string(kNotAFile) + kCrLf + source));
    return;
  }
  DecodeFiles(plan, result);
}

void TDecodeJob::PlanFolder(const std::string& source, const std::string& target,
                            std::vector<TPlannedFile>& plan, TDecodeResult& result) {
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
      plan.push_back({from, to, stat.Size});
    } else if (stat.Type == TFileType::ftDirectory && entry.Type == TFileType::ftDirectory) {
      if (const int created = FFs.CreateDir(to, FolderMode(stat)); created != 0) {
        result.Failures.push_back(FolderCreateFailure(to, created));
      } else {
        PlanFolder(from, to, plan, result);
      }
    } else {
      result.Skipped.push_back(from);
    }
  }
}

void TDecodeJob::DecodeFiles(const std::vector<TPlannedFile>& plan, TDecodeResult& result) {
  if (plan.empty()) return;
  int64_t total = 0;
  for (const TPlannedFile& file : plan) total += file.Size;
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
  std::vector<std::optional<TDecodeFailure>> failures(plan.size());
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
      const TFileOutcome outcome = DecodeOneFile(*manager, file);
      if (outcome.IsStopped) {
        isStopped = true;
        return;
      }
      failures[index] = outcome.Failure;
      isDecoded[index] = !outcome.Failure;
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

  for (size_t i = 0; i < plan.size(); ++i) {
    if (failures[i]) result.Failures.push_back(std::move(*failures[i]));
    if (isDecoded[i]) {
      ++result.FileCount;
      result.ByteCount += plan[i].Size;
    }
  }
  if (isStopped) result.IsStopped = true;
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
  // Only a complete file replaces what the name held.
  if (const int code = FFs.Rename(temp, file.Target); code != 0) {
    FFs.DeleteFile(temp);
    return {SystemFailure(kDecodeFailed, file.Target, code), false};
  }
  return {};
}

void TDecodeJob::RemoveAbandonedTemporaries(const std::string& folder) {
  std::vector<TDirEntry> entries;
  if (FFs.ListDirectory(folder, entries) != 0) return;
  for (const TDirEntry& entry : entries) {
    if (entry.Type == TFileType::ftFile && IsAbandonedTemporary(entry.Name, kDecodeTempPrefix)) {
      FFs.DeleteFile(Join(folder, entry.Name));
    }
  }
}

}  // namespace kiv::decode
