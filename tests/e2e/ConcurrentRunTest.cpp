// Two KivBackup processes started on the same settings file at the same moment (a timer
// and a user, two cron lines): same destination, same archive, same log. Whatever order
// their steps take, every destination file and archive member is a whole copy of the
// source, no temporary file stays behind, and the log reads back with both records.

#include <gtest/gtest.h>

#include "FaultRunSupport.h"
#include "log/MemorySavingLog.h"

namespace kiv {
namespace {

using namespace e2e;

class ConcurrentRunTest : public ::testing::Test {
 protected:
  TScratchDir FDir;
};

TEST_F(ConcurrentRunTest, TwoRunsOfOneSettingsFileLeaveWholeCopiesAndBothLogRecords) {
  constexpr int kRounds = 5;
  const std::string source = FDir / "src";
  const std::string dest = FDir / "dst";
  const std::string zipDest = FDir / "zip";
  const std::string logPath = FDir / "Log.txt";
  WriteEnvFile(FDir / "run.env", logPath, 0);
  TBackupInfoList list;
  auto plain = MakeEntry("files", source, dest);
  plain->BackupCondition.IsMirroring = true;
  list.Add(std::move(plain));
  auto zip = MakeEntry("archive", source, zipDest);
  zip->BackupCondition.IsMirroring = true;
  zip->IsArchiver = true;
  zip->ArchiverMode = amIncrement;
  list.Add(std::move(zip));
  WriteSettingsFile(FDir / "run.lbk", list);

  int records = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Each round changes part of the source, so both runs have files to copy, replace,
    // add to the archive and mirror away.
    std::vector<TTreeItem> files;
    for (int i = 0; i < 120; ++i) {
      const int version = i % 4 <= round % 4 ? round : 0;
      files.emplace_back("d" + std::to_string(i % 6) + "/f" + std::to_string(i) + ".txt",
                         std::string(200 + (i * 37 + round * 101) % 5000, static_cast<char>('a' + version)),
                         test::At(1600000000 + version * 100));
    }
    files.emplace_back("big.bin", std::string((3 << 20) + round, static_cast<char>('0' + round)),
                       test::At(1600000000 + round * 100));
    std::error_code error;
    fs::remove_all(source, error);
    MakeTree(source, TTree(std::move(files)));
    const TTree tree = ReadTree(source, kFilesOnly);

    TKivProcess first(FDir / "run.lbk", FDir / "run.env", FDir / "first", {}, false);
    TKivProcess second(FDir / "run.lbk", FDir / "run.env", FDir / "second", {}, false);
    const TRunResult a = first.Wait();
    const TRunResult b = second.Wait();
    records += 2;
    // Neither run may fail because of the other: each one's temporaries are its own.
    EXPECT_EQ(a.ExitCode, 0) << a.Out << a.Err;
    EXPECT_EQ(b.ExitCode, 0) << b.Out << b.Err;

    EXPECT_EQ(Join(TemporaryFiles(FDir.Path().string())), "") << "temporary files left behind";
    const TTree copies = ReadTree(dest, kFilesOnly);
    EXPECT_TRUE(copies == tree) << "destination differs from the source";
    TTree members;
    ASSERT_NO_THROW(members = ArchiveMembers(zipDest + "/Backup.zip"));
    EXPECT_TRUE(members == tree) << "archive differs from the source";

    // Both runs' records are in the log, and the last one reads.
    TLogReader log(logPath);
    ASSERT_NO_THROW({
      EXPECT_EQ(log.Log.GetLogDataCount(), records);
      log.ReadLast();
    });
    if (HasFailure()) break;
  }
}

// Two settings files with an encrypted zip entry each, run at the same moment: each run
// works on a plain copy of its own in the user's work folder, so each archive decrypts
// with its own key to exactly its own files, and no plain copy is left anywhere.
TEST_F(ConcurrentRunTest, EncryptedArchivesOfTwoSettingsFilesStayApart) {
  constexpr int kRounds = 3;
  const std::string cache = FDir / "cache";
  const TEnvVars vars = {{"XDG_CACHE_HOME", cache}};
  struct TSide {
    std::string Name, Key;
    TTree Tree;
  };
  TSide sides[] = {{"a", "鍵 A", {}}, {"b", "key B", {}}};
  for (TSide& side : sides) {
    WriteEnvFile(FDir / (side.Name + ".env"), FDir / (side.Name + ".log"), 0);
    TBackupInfoList list;
    auto zip = MakeEntry("archive " + side.Name, FDir / ("src-" + side.Name), FDir / ("zip-" + side.Name));
    zip->BackupCondition.IsMirroring = true;
    zip->IsArchiver = true;
    zip->ArchiverMode = amIncrement;
    zip->IsCipher = true;
    zip->CipherKey = side.Key;
    list.Add(std::move(zip));
    WriteSettingsFile(FDir / (side.Name + ".lbk"), list);
  }
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    for (TSide& side : sides) {
      std::vector<TTreeItem> files;
      for (int i = 0; i < 40; ++i) {
        if ((i + round) % 7 == 0) continue;  // some files go, others come back
        files.emplace_back(side.Name + std::to_string(i % 4) + "/f" + std::to_string(i) + ".txt",
                           side.Name + std::string(100 + (i * 53 + round * 31) % 3000,
                                                   static_cast<char>('a' + round)));
      }
      files.emplace_back("big-" + side.Name + ".bin", std::string((2 << 20) + round, side.Name[0]));
      side.Tree = TTree(std::move(files));
      std::error_code error;
      fs::remove_all(FDir / ("src-" + side.Name), error);
      MakeTree(FDir / ("src-" + side.Name), side.Tree);
    }
    TKivProcess first(FDir / "a.lbk", FDir / "a.env", FDir / "first", vars, false);
    TKivProcess second(FDir / "b.lbk", FDir / "b.env", FDir / "second", vars, false);
    const TRunResult a = first.Wait();
    const TRunResult b = second.Wait();
    EXPECT_EQ(a.ExitCode, 0) << a.Out << a.Err;
    EXPECT_EQ(b.ExitCode, 0) << b.Out << b.Err;

    for (const TSide& side : sides) {
      SCOPED_TRACE("settings " + side.Name);
      TTree members;
      ASSERT_NO_THROW(members = DecryptedMembers(FDir / ("zip-" + side.Name + "/Backup.zip"), side.Key,
                                                 FDir / "check.zip"));
      EXPECT_TRUE(members == side.Tree) << "archive differs from its own source";
    }
    EXPECT_TRUE(ReadTree(cache, kFilesOnly).Items().empty()) << "plain working copies left behind";
    EXPECT_EQ(Join(PlainArchives(FDir.Path().string(), {"src-a", "src-b"})), "");
    EXPECT_EQ(Join(TemporaryFiles(FDir.Path().string())), "") << "temporary files left behind";
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace kiv
