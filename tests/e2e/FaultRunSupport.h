#pragma once
// What the crash, full-disk and concurrent-run tests share: starting the real KivBackup
// as a child process (optionally with the fault library preloaded), settings and
// environment files, archive members as trees, and the names a run writes under temporarily.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "archive/ZipArchive.h"
#include "crypto/SuiteCipher.h"
#include "log/MemorySavingLog.h"
#include "platform/TextCodec.h"
#include "settings/BackupInfoListFile.h"

namespace kiv::e2e {

namespace fs = std::filesystem;

// A temporary folder, removed at the end, on a memory file system when there is one: a
// run flushes its destination's file system at the end, which on a disk costs the many
// runs of these tests most of their time.
class TScratchDir {
 public:
  TScratchDir() {
    // A container's /dev/shm is often 64 MiB, too small for the runs of these tests.
    std::error_code error;
    const bool isRoomy = fs::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK) == 0 &&
                         fs::space("/dev/shm", error).available >= (512ull << 20) && !error;
    const fs::path base = isRoomy ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "kivtest-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    FPath = pattern;
  }
  ~TScratchDir() {
    std::error_code error;
    fs::remove_all(FPath, error);
  }
  TScratchDir(const TScratchDir&) = delete;
  TScratchDir& operator=(const TScratchDir&) = delete;

  const fs::path& Path() const { return FPath; }
  std::string operator/(const std::string& name) const { return (FPath / name).string(); }

 private:
  fs::path FPath;
};

// The fault library KivBackup is started with (see shim/FaultShim.cpp); empty when this
// build has none, and the tests that need it skip.
inline std::string FaultShimPath() {
#ifdef KIV_FAULT_SHIM
  return KIV_FAULT_SHIM;
#else
  return std::string();
#endif
}

using TEnvVars = std::vector<std::pair<std::string, std::string>>;

struct TRunResult {
  bool IsKilled = false;  // ended by SIGKILL (the fault library's kill)
  int ExitCode = -1;      // when it exited normally
  std::string Out;
  std::string Err;
};

// One running KivBackup -AUTO:Settings -ENV:Env, then the Extra options; its output goes to
// OutputBase + ".out" and ".err". Vars are added to the environment; when Preload, the
// fault library is loaded.
class TKivProcess {
 public:
  TKivProcess(const std::string& settings, const std::string& env, std::string outputBase,
              const TEnvVars& vars, bool preload, const std::vector<std::string>& extra = {})
      : FOutputBase(std::move(outputBase)) {
    std::vector<std::string> args = {KIVBACKUP_EXE, "-AUTO:" + settings, "-ENV:" + env};
    args.insert(args.end(), extra.begin(), extra.end());
    TEnvVars all = vars;
    if (preload) {
      all.emplace_back("LD_PRELOAD", FaultShimPath());
      // A sanitizer build wants its runtime first; the fault library only passes calls on.
      const char* inherited = std::getenv("ASAN_OPTIONS");
      all.emplace_back("ASAN_OPTIONS", std::string(inherited != nullptr ? inherited : "") +
                                           ":verify_asan_link_order=0");
    }
    FPid = ::fork();
    if (FPid == 0) {
      const int out = ::open((FOutputBase + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = ::open((FOutputBase + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int in = ::open("/dev/null", O_RDONLY);
      ::dup2(in, 0);
      ::dup2(out, 1);
      ::dup2(err, 2);
      for (const auto& [name, value] : all) ::setenv(name.c_str(), value.c_str(), 1);
      std::vector<char*> argv;
      for (std::string& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }
  ~TKivProcess() {
    if (FPid > 0) {
      ::kill(FPid, SIGKILL);
      ::waitpid(FPid, nullptr, 0);
    }
  }
  TKivProcess(const TKivProcess&) = delete;
  TKivProcess& operator=(const TKivProcess&) = delete;

  TRunResult Wait() {
    TRunResult result;
    int status = 0;
    if (FPid > 0 && ::waitpid(FPid, &status, 0) == FPid) {
      result.IsKilled = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
      result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    FPid = -1;
    result.Out = test::ReadBytes(FOutputBase + ".out");
    result.Err = test::ReadBytes(FOutputBase + ".err");
    return result;
  }

 private:
  std::string FOutputBase;
  pid_t FPid = -1;
};

inline TRunResult RunKivBackup(const std::string& settings, const std::string& env,
                               const std::string& outputBase, const TEnvVars& vars = {},
                               bool preload = false, const std::vector<std::string>& extra = {}) {
  return TKivProcess(settings, env, outputBase, vars, preload, extra).Wait();
}

// Program-wide settings: the log at LogPath, keeping HistoryTimes records.
inline void WriteEnvFile(const std::string& path, const std::string& logPath, int historyTimes) {
  test::WriteBytes(path, "[Log]\nIsLogWrite=1\nFileName=" + logPath +
                             "\nHistoryTimes=" + std::to_string(historyTimes) + "\n");
}

inline std::unique_ptr<TBackupInfo> MakeEntry(const std::string& title, const std::string& source,
                                              const std::string& dest) {
  auto info = std::make_unique<TBackupInfo>();
  info->Title = title;
  info->InputSourceFolder = source;
  info->InputDestFolder = dest;
  return info;
}

inline void WriteSettingsFile(const std::string& path, TBackupInfoList& list) {
  TBackupInfoListFile file;
  file.FileName = path;
  file.BackupInfoList = &list;
  file.Write();
}

// Trees as the runs' results are compared: file by file, folders left out.
using test::MakeTree;
using test::ReadTree;
using test::TTree;
using test::TTreeItem;
inline constexpr test::TReadOptions kFilesOnly{.IsFilesOnly = true};

// True when Tree holds a file (or member) of exactly Bytes at Path.
inline bool Holds(const TTree& tree, const std::string& path, const std::string& bytes) {
  const TTreeItem* item = tree.Find(path);
  return item != nullptr && item->Content.Bytes == bytes;
}

// The members of the zip archive Path, by name, with their bytes.
inline TTree ArchiveMembers(const std::string& path) {
  std::vector<TTreeItem> members;
  TZipArchive zip;
  zip.OpenRead(path);
  for (int index = 0; index < static_cast<int>(zip.Members().size()); ++index) {
    const std::string& name = zip.Members()[static_cast<size_t>(index)].Name;
    if (name.ends_with('/')) continue;  // a folder member holds no file
    members.emplace_back(name, zip.ReadMember(index));
  }
  zip.Close();
  return TTree(std::move(members));
}

// Replaces To by a copy of From with times and modes kept (a prepared state reused).
inline void CopyTreeExactly(const std::string& from, const std::string& to) {
  std::error_code error;
  fs::remove_all(to, error);
  const std::string command = "cp -a '" + from + "' '" + to + "'";
  if (std::system(command.c_str()) != 0) std::abort();
}

// True when Name is one a run writes under before renaming it into place: copies and
// history transforms ("KivBackup…"), whole-file replacements ("." + name + "." + …),
// archives rebuilt beside themselves (name + "." + number + "." + process id + ".tmp", or
// "….KivBackup.tmp" in earlier versions).
inline bool IsTemporaryName(const std::string& name) {
  if (!name.ends_with(".tmp")) return false;
  if (name.starts_with("KivBackup") || name.starts_with(".") || name.ends_with(".KivBackup.tmp")) {
    return true;
  }
  static const std::regex unique(R"(.+\.\d+\.\d+\.tmp)");
  return std::regex_match(name, unique);
}

// The run log at Path with every list of a record attached: Read(n) fills them.
struct TLogReader {
  explicit TLogReader(const std::string& path) {
    Log.SetLogFileName(path);
    Log.SetCopyFileList(&Copied);
    Log.SetErrorFileList(&Failed);
    Log.SetMirroringFileList(&Deleted);
  }
  // Reads the newest record.
  void ReadLast() { Log.Read(Log.GetLogDataCount() - 1, ""); }

  TFileInfoList Copied, Failed, Deleted;
  TMemorySavingLog Log;  // last: detached before the lists go
};

// The temporary files anywhere below Root, relative to it.
inline std::vector<std::string> TemporaryFiles(const std::string& root) {
  std::vector<std::string> found;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (IsTemporaryName(it->path().filename().string())) {
      found.push_back(fs::relative(it->path(), root).string());
    }
  }
  return found;
}

// The members of the encrypted archive Path under Key, by name; Scratch is a file the
// plain copy goes through. Throws when the archive does not decrypt to a readable one.
inline TTree DecryptedMembers(const std::string& path, const std::string& key,
                              const std::string& scratch) {
  CipherDecodeFile(path, scratch, key);
  TTree members = ArchiveMembers(scratch);
  fs::remove(scratch);
  return members;
}

// The plain zip archives anywhere below Root except below the folders Except (relative to
// Root): files that begin with a zip member's signature.
inline std::vector<std::string> PlainArchives(const std::string& root,
                                              const std::vector<std::string>& except) {
  std::vector<std::string> found;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    const std::string relative = fs::relative(it->path(), root).string();
    if (std::find(except.begin(), except.end(), relative) != except.end()) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file(error) && test::ReadBytes(it->path().string()).starts_with("PK\x03\x04")) {
      found.push_back(relative);
    }
  }
  return found;
}

inline std::string Join(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += item + "\n";
  return text;
}

}  // namespace kiv::e2e
