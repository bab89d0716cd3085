// A run killed at any moment must leave the destination usable: every file in it is a
// whole old or whole new version, no history copy and no old version disappears, an
// archive still opens with whole members, and the next run completes the backup.
//
// The real KivBackup runs with the fault library preloaded. An unharmed run counts its
// disk-changing calls first; then the same run, from the same prepared state, is killed
// right before calls spread evenly over that count (scan-time writes, copies, mirroring
// deletions, history moves, the archive finish and the log all get their turn).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>

#include "FaultRunSupport.h"
#include "engine/history/OverrideHistoryFolders.h"
#include "log/MemorySavingLog.h"
#include "platform/TextCodec.h"

namespace kiv {
namespace {

using namespace e2e;

constexpr const char* kHistoryMarker = "KivBackup世代管理フォルダ";
constexpr const char* kHistoryFormat = "'世代' yyyy-mm-dd hh-nn-ss";
constexpr const char* kArchiveName = "backup.zip";

// The source as the tests change it: every file has a version; its bytes and time follow
// from its path and version, so any version can be told apart from the others.
struct TSourceModel {
  std::map<std::string, int> Versions;
  int Added = 0;
};

std::string FileBytes(const std::string& path, int version) {
  std::seed_seq seed(path.begin(), path.end());
  std::mt19937 random(seed);
  random.discard(static_cast<unsigned long long>(version) * 7);
  const bool isBig = path.find("big") != std::string::npos;
  size_t size = isBig ? (2u << 20) + random() % (1u << 20) : random() % 6000;
  if (!isBig && random() % 10 == 0) size = 0;
  static const char* const kWords[] = {"backup ", "history ", "mirror ", "zip ", "世代 ",
                                       "folder ", "copy ", "\r\n"};
  std::string bytes = "v" + std::to_string(version) + " " + path + "\n";
  while (bytes.size() < size) {
    bytes += kWords[random() % 8];
    if (random() % 16 == 0) bytes += static_cast<char>(random());
  }
  bytes.resize(size);
  return bytes;
}

int64_t FileTime(int version) { return 1600000000 + int64_t{version} * 1000; }

TSourceModel FirstSource() {
  TSourceModel model;
  const char* const folders[] = {"",      "docs",         "docs/2023", "docs/2024 報告",
                                 "photos", "photos/raw",  "music",     "later",
                                 "code/src", "code/include"};
  for (const char* folder : folders) {
    for (int i = 0; i < 20; ++i) {
      std::string name = std::string(folder) + (*folder ? "/" : "") + "file" + std::to_string(i) +
                         (i % 3 == 0 ? ".txt" : ".dat");
      model.Versions[name] = 1;
    }
  }
  model.Versions["photos/raw/big1.bin"] = 1;
  model.Versions["music/big2.bin"] = 1;
  model.Versions["code/big3.bin"] = 1;
  return model;
}

// The next state of the source: about a fifth of the files changed, a tenth deleted,
// new files (some in a new folder), one big file always changed, one folder emptied.
TSourceModel Changed(const TSourceModel& model, int round) {
  TSourceModel next;
  next.Added = model.Added;
  std::mt19937 random(static_cast<unsigned>(round) * 7919u + 13u);
  for (const auto& [path, version] : model.Versions) {
    const unsigned roll = random() % 100;
    if (path.starts_with("later/") && round % 2 == 1) continue;
    if (path == "photos/raw/big1.bin" || roll < 20) {
      next.Versions[path] = version + 1;
    } else if (roll < 30 && path.find("big") == std::string::npos) {
      continue;
    } else {
      next.Versions[path] = version;
    }
  }
  for (int i = 0; i < 15; ++i) {
    const int number = next.Added++;
    const std::string folder = i < 5 ? "new" + std::to_string(round) + "/deeper/" : "docs/";
    next.Versions[folder + "added" + std::to_string(number) + ".txt"] = round + 1;
  }
  return next;
}

void WriteSource(const std::string& root, const TSourceModel& model) {
  std::error_code error;
  fs::remove_all(root, error);
  std::vector<TTreeItem> files;
  for (const auto& [path, version] : model.Versions) {
    files.emplace_back(path, FileBytes(path, version), test::At(FileTime(version)));
  }
  MakeTree(root, TTree(std::move(files)));
}

// "a/世代 2024-01-01 10-00-00/b.txt": the history copy of "a/b.txt".
bool IsHistoryPath(const std::string& path) {
  return path.starts_with("世代 ") || path.find("/世代 ") != std::string::npos;
}
std::string OriginalOf(const std::string& historyPath) {
  const size_t start = historyPath.starts_with("世代 ") ? 0 : historyPath.find("/世代 ") + 1;
  const size_t end = historyPath.find('/', start);
  return historyPath.substr(0, start) + historyPath.substr(end + 1);
}
std::string HistoryFolderOf(const std::string& historyPath) {
  const size_t start = historyPath.starts_with("世代 ") ? 0 : historyPath.find("/世代 ") + 1;
  return historyPath.substr(0, historyPath.find('/', start));
}

struct TScenario {
  const char* Name;
  bool IsMirroring;
  bool IsHistory;
  bool IsZip;
  int Generations;  // runs that make the destination's earlier state
  int KillPoints;
};

void PrintTo(const TScenario& scenario, std::ostream* out) { *out << scenario.Name; }

class CrashConsistencyTest : public ::testing::TestWithParam<TScenario> {
 protected:
  void SetUp() override {
    if (FaultShimPath().empty()) GTEST_SKIP() << "this build has no fault library";
    FSource = FDir / "src";
    FDest = FDir / "dst";
    FBefore = FDir / "before";
    WriteEnvFile(FDir / "run.env", FDir / "Log.txt", 3);
    const TScenario& scenario = GetParam();
    auto info = MakeEntry("crash", FSource, FDest);
    info->BackupCondition.IsMirroring = scenario.IsMirroring;
    info->IsOverrideHistory = scenario.IsHistory;
    info->OverrideHistoryFormat = kHistoryFormat;
    info->IsArchiver = scenario.IsZip;
    info->ArchiverMode = amIncrement;
    info->ArchiverFileName = kArchiveName;
    TBackupInfoList list;
    list.Add(std::move(info));
    WriteSettingsFile(FDir / "run.lbk", list);
  }

  TRunResult Run(const TEnvVars& vars) {
    TEnvVars all = vars;
    all.emplace_back("KIV_FAULT_CLOCK_OFFSET", std::to_string(FClockOffset));
    return RunKivBackup(FDir / "run.lbk", FDir / "run.env", FDir / "run", all, true);
  }
  // Seconds the runs' clocks are ahead of the wall clock; a run that must date its history
  // folder in a second of its own is started two seconds further on.
  long FClockOffset = 0;

  // Runs the earlier generations into the destination, keeps that state in FBefore and
  // leaves the source at its next state.
  void PrepareStates() {
    const TScenario& scenario = GetParam();
    TSourceModel model = FirstSource();
    for (int generation = 0; generation < scenario.Generations; ++generation) {
      if (generation > 0) {
        model = Changed(model, generation);
        // Each run's history goes into a folder of its own second.
        if (scenario.IsHistory) FClockOffset += 2;
      }
      WriteSource(FSource, model);
      const TRunResult run = Run({});
      ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    }
    CopyTreeExactly(FDest, FBefore);
    FOld = ReadTree(FBefore, kFilesOnly);
    if (scenario.IsZip) FOldMembers = ArchiveMembers(FBefore + "/" + kArchiveName);
    WriteSource(FSource, Changed(model, scenario.Generations));
    FNew = ReadTree(FSource, kFilesOnly);
    if (scenario.IsHistory) {
      // The run under test must not share a history folder with the prepared ones.
      FClockOffset += 2;
    }
  }

  void Restore() { CopyTreeExactly(FBefore, FDest); }

  // Whatever moment the run died at, each file is a whole version and nothing old is lost.
  void CheckAfterKill() {
    const TScenario& scenario = GetParam();
    const TTree now = ReadTree(FDest, kFilesOnly);
    for (const TTreeItem& item : now.Items()) {
      const std::string& path = item.Path;
      const std::string& bytes = item.Content.Bytes;
      const std::string name = fs::path(path).filename().string();
      if (IsTemporaryName(name)) continue;  // the next run deals with them
      if (scenario.IsZip && path == kArchiveName) continue;  // checked member by member
      if (Holds(FOld, path, bytes)) continue;
      if (IsHistoryPath(path)) {
        ASSERT_TRUE(scenario.IsHistory) << path;
        if (name == kHistoryMarker) {
          CheckMarker(path, bytes);
        } else {
          EXPECT_TRUE(Holds(FOld, OriginalOf(path), bytes)) << "history copy is no old version: " << path;
        }
        continue;
      }
      EXPECT_TRUE(Holds(FNew, path, bytes)) << "torn or unknown destination file: " << path;
    }
    CheckNothingLost(now);
    if (scenario.IsZip) {
      TTree members;
      ASSERT_NO_THROW(members = ArchiveMembers(FDest + "/" + kArchiveName));
      for (const TTreeItem& member : members.Items()) {
        EXPECT_TRUE(Holds(FOldMembers, member.Path, member.Content.Bytes) ||
                    Holds(FNew, member.Path, member.Content.Bytes))
            << "archive member is no whole version: " << member.Path;
      }
    }
  }

  void CheckMarker(const std::string& path, const std::string& bytes) {
    const std::vector<std::string> lines = SplitLines(DecodeText(bytes).Text);
    ASSERT_EQ(lines.size(), 2u) << "torn marker " << path;
    EXPECT_EQ(lines[1], FDest + "/" + fs::path(path).parent_path().string()) << path;
  }

  // Prepared history copies stay as they were; with history, every old version of a
  // destination file is still in its place or in this run's history; without it, every
  // file that is still in the source is still in the destination.
  void CheckNothingLost(const TTree& now) {
    const TScenario& scenario = GetParam();
    for (const TTreeItem& item : FOld.Items()) {
      const std::string& path = item.Path;
      const std::string& bytes = item.Content.Bytes;
      if (IsHistoryPath(path)) {
        EXPECT_TRUE(Holds(now, path, bytes)) << "history copy lost: " << path;
        continue;
      }
      if (scenario.IsHistory) {
        bool isKept = Holds(now, path, bytes);
        for (const TTreeItem& other : now.Items()) {
          if (isKept) break;
          isKept = IsHistoryPath(other.Path) && FOld.Find(other.Path) == nullptr &&
                   OriginalOf(other.Path) == path && other.Content.Bytes == bytes;
        }
        EXPECT_TRUE(isKept) << "old version lost: " << path;
      } else if (FNew.Find(path) != nullptr) {
        EXPECT_NE(now.Find(path), nullptr) << "file lost: " << path;
      }
    }
  }

  // After one more run without faults the destination is the source again.
  void CheckCompleted() {
    const TScenario& scenario = GetParam();
    EXPECT_EQ(Join(TemporaryFiles(FDest)), "") << "temporary files left behind";
    const TTree now = ReadTree(FDest, kFilesOnly);
    if (scenario.IsZip) {
      EXPECT_EQ(now.Items().size(), 1u) << "only the archive";
      TTree members;
      ASSERT_NO_THROW(members = ArchiveMembers(FDest + "/" + kArchiveName));
      EXPECT_TRUE(members == FNew) << "archive members differ from the source";
      return;
    }
    for (const TTreeItem& item : FNew.Items()) {
      EXPECT_TRUE(Holds(now, item.Path, item.Content.Bytes)) << "not backed up: " << item.Path;
    }
    std::set<std::string> markedFolders;
    for (const TTreeItem& item : now.Items()) {
      const std::string& path = item.Path;
      if (FNew.Find(path) != nullptr) continue;
      if (IsHistoryPath(path)) {
        if (fs::path(path).filename() == kHistoryMarker) markedFolders.insert(HistoryFolderOf(path));
        continue;
      }
      EXPECT_FALSE(scenario.IsMirroring) << "mirroring left " << path;
      EXPECT_TRUE(Holds(FOld, path, item.Content.Bytes)) << "stray file " << path;
    }
    if (scenario.IsHistory) {
      CheckNothingLost(now);
      for (const TTreeItem& item : now.Items()) {
        if (IsHistoryPath(item.Path)) {
          EXPECT_TRUE(markedFolders.contains(HistoryFolderOf(item.Path)))
              << "history folder without its marker: " << HistoryFolderOf(item.Path);
        }
      }
    }
    // The log still reads, also after a run that died while writing it.
    TLogReader log(FDir / "Log.txt");
    ASSERT_NO_THROW({
      ASSERT_GE(log.Log.GetLogDataCount(), 1);
      log.ReadLast();
    });
    EXPECT_EQ(log.Failed.Count(), 0);
  }

  TScratchDir FDir;
  std::string FSource, FDest, FBefore;
  TTree FOld, FOldMembers, FNew;
};

TEST_P(CrashConsistencyTest, KilledRunLeavesWholeVersionsAndTheNextRunCompletes) {
  const TScenario& scenario = GetParam();
  PrepareStates();
  if (HasFatalFailure()) return;

  // The count of an unharmed run; its result is the reference for every later one.
  Restore();
  const TRunResult counted = Run({{"KIV_FAULT_COUNT_FILE", FDir / "count"}});
  ASSERT_EQ(counted.ExitCode, 0) << counted.Out << counted.Err;
  CheckCompleted();
  const long calls = std::atol(test::ReadBytes(FDir / "count").c_str());
  ASSERT_GT(calls, scenario.KillPoints);

  // A sanitizer build runs every run several times slower: its pass may take every
  // n-th kill point (KIV_KILL_POINT_STRIDE); the normal pass takes them all.
  const char* strideText = std::getenv("KIV_KILL_POINT_STRIDE");
  const int stride = std::max(1, strideText != nullptr ? std::atoi(strideText) : 1);
  int killed = 0;
  int tried = 0;
  for (int point = 0; point < scenario.KillPoints; point += stride) {
    ++tried;
    const long killAt = 1 + point * (calls - 1) / (scenario.KillPoints - 1);
    SCOPED_TRACE("killed before disk call " + std::to_string(killAt) + " of " +
                 std::to_string(calls));
    Restore();
    const TRunResult dying = Run({{"KIV_FAULT_KILL_AT", std::to_string(killAt)}});
    // Threads may order their calls differently; a run that ends first is checked alike.
    if (dying.IsKilled) ++killed;
    CheckAfterKill();
    const TRunResult next = Run({});
    EXPECT_EQ(next.ExitCode, 0) << next.Out << next.Err;
    CheckCompleted();
    if (HasFailure()) break;  // one kill point's report is enough to read
  }
  if (!HasFailure()) {
    EXPECT_GE(killed, tried - 2);
  }
}

// An encrypted zip entry works on a plain copy of its archive. Killed at any moment, the
// run leaves that copy only in the user's work folder, readable by its owner alone, and
// the next run removes it: afterwards no plain archive lies anywhere, the archive
// decrypts to the source, and the history holds only encrypted copies.
TEST(KilledEncryptedZipRunTest, LeavesNoPlainCopyAfterTheNextRun) {
  if (FaultShimPath().empty()) GTEST_SKIP() << "this build has no fault library";
  constexpr int kKillPoints = 6;
  constexpr const char* kKey = "鍵 zip";
  TScratchDir dir;
  const std::string source = dir / "src";
  const std::string dest = dir / "dst";
  const std::string history = dir / "history";
  const std::string cache = dir / "cache";
  const std::string saved = dir / "saved";
  const TEnvVars vars = {{"XDG_CACHE_HOME", cache}};
  WriteEnvFile(dir / "run.env", dir / "Log.txt", 3);
  {
    auto info = MakeEntry("encrypted zip", source, dest);
    info->BackupCondition.IsMirroring = true;
    info->IsArchiver = true;
    info->ArchiverMode = amIncrement;
    info->IsCipher = true;
    info->CipherKey = kKey;
    info->IsOverrideHistory = true;
    info->IsOverrideHistoryFolder = true;
    info->InputOverrideHistoryFolder = history;
    info->OverrideHistoryFormat = kHistoryFormat;
    TBackupInfoList list;
    list.Add(std::move(info));
    WriteSettingsFile(dir / "run.lbk", list);
  }
  long clockOffset = 0;  // as FClockOffset above
  const auto run = [&](const TEnvVars& extra) {
    TEnvVars all = vars;
    all.insert(all.end(), extra.begin(), extra.end());
    all.emplace_back("KIV_FAULT_CLOCK_OFFSET", std::to_string(clockOffset));
    return RunKivBackup(dir / "run.lbk", dir / "run.env", dir / "run", all, true);
  };
  TSourceModel model = FirstSource();
  WriteSource(source, model);
  const TTree old = ReadTree(source, kFilesOnly);
  ASSERT_EQ(run({}).ExitCode, 0);
  WriteSource(source, Changed(model, 1));
  const TTree fresh = ReadTree(source, kFilesOnly);
  CopyTreeExactly(dest, saved);
  // The run under test must not share a history folder with the prepared one.
  clockOffset += 2;

  const auto restore = [&] {
    CopyTreeExactly(saved, dest);
    std::error_code error;
    fs::remove_all(history, error);
    fs::create_directories(history);
  };
  // No plain archive outside the sources and the work folder, and no history copy that is
  // a plain old version.
  const auto checkNothingPlainOutside = [&] {
    EXPECT_EQ(Join(PlainArchives(dir.Path().string(), {"src", "saved", "cache"})), "");
    for (const TTreeItem& item : ReadTree(history, kFilesOnly).Items()) {
      if (fs::path(item.Path).filename() == kHistoryMarker) continue;
      const TTreeItem* original = old.Find(OriginalOf(item.Path));
      EXPECT_TRUE(original == nullptr || original->Content.Bytes.empty() ||
                  item.Content.Bytes != original->Content.Bytes)
          << "plain history copy " << item.Path;
    }
  };

  restore();
  const TRunResult counted = run({{"KIV_FAULT_COUNT_FILE", dir / "count"}});
  ASSERT_EQ(counted.ExitCode, 0) << counted.Out << counted.Err;
  const long calls = std::atol(test::ReadBytes(dir / "count").c_str());
  ASSERT_GT(calls, kKillPoints);
  int leftPlainCopies = 0;
  for (int point = 0; point < kKillPoints; ++point) {
    const long killAt = 1 + point * (calls - 1) / (kKillPoints - 1);
    SCOPED_TRACE("killed before disk call " + std::to_string(killAt) + " of " +
                 std::to_string(calls));
    restore();
    run({{"KIV_FAULT_KILL_AT", std::to_string(killAt)}});
    checkNothingPlainOutside();
    // What the kill left in the work folder is its owner's alone.
    for (const TTreeItem& item : ReadTree(cache, kFilesOnly).Items()) {
      ++leftPlainCopies;
      EXPECT_EQ(test::ModeOf(cache + "/" + item.Path) & 077, 0u) << item.Path;
    }
    const TRunResult next = run({});
    EXPECT_EQ(next.ExitCode, 0) << next.Out << next.Err;
    EXPECT_TRUE(ReadTree(cache, kFilesOnly).Items().empty()) << "plain working copies left behind";
    checkNothingPlainOutside();
    TTree members;
    ASSERT_NO_THROW(members = DecryptedMembers(dest + "/Backup.zip", kKey, dir / "check.zip"));
    EXPECT_TRUE(members == fresh) << "archive members differ from the source";
    if (HasFailure()) break;
  }
  EXPECT_GT(leftPlainCopies, 0) << "no kill hit a run while it had its plain copy";
}

const TScenario kScenarios[] = {
    {"PlainCopy", false, false, false, 2, 12},
    {"Mirroring", true, false, false, 2, 14},
    {"HistoryWithMirroring", true, true, false, 3, 14},
    {"ZipIncrementalWithMirroring", true, false, true, 2, 12},
};

INSTANTIATE_TEST_SUITE_P(Scenarios, CrashConsistencyTest, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace kiv
