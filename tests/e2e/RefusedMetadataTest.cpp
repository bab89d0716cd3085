// A destination that refuses permission bits (a FAT or exFAT stick) still receives every
// file, plain or encrypted: the run succeeds, the copies keep their times, and the
// unattended program says once on standard error how many files went without their mode,
// naming the first. The fault library makes chmod below the destination fail with EPERM,
// as those file systems do (the tests run as root, whom no permission check stops).

#include <gtest/gtest.h>

#include <algorithm>

#include "FaultRunSupport.h"
#include "crypto/SuiteCipher.h"

namespace kiv {
namespace {

using namespace e2e;

constexpr char kNotice[] = "コピー先がアクセス権・日時・拡張属性の設定を受け付けませんでした";

class RefusedMetadataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (FaultShimPath().empty()) GTEST_SKIP() << "the fault library is not built";
    FStick = FDir / "stick";
    MakeTree(FDir / "src", {{"run.sh", "#!/bin/sh\n", test::At(1600000000).WithMode(0755)},
                            {"secret.txt", "s", test::At(1600000002).WithMode(0600)},
                            {"sub/c.txt", "c", test::At(1600000004)}});
    MakeTree(FDir / "docs", {{"d1.txt", "first document", test::At(1600000000)},
                             {"d2.txt", "second", test::At(1600000000)}});

    TBackupInfoList list;
    list.Add(MakeEntry("plain", FDir / "src", FStick + "/plain"));
    auto encrypted = MakeEntry("encrypted", FDir / "docs", FStick + "/enc");
    encrypted->IsCipher = true;
    encrypted->CipherKey = "key";
    list.Add(std::move(encrypted));
    WriteSettingsFile(FDir / "run.lbk", list);
    WriteEnvFile(FDir / "run.env", FDir / "Log.txt", 5);
  }

  TRunResult Run(const std::vector<std::string>& extra) {
    return RunKivBackup(FDir / "run.lbk", FDir / "run.env", FDir / "run",
                        {{"KIV_FAULT_EPERM_CHMOD_UNDER", FStick}}, true, extra);
  }

  static int Notices(const std::string& err) {
    int count = 0;
    for (size_t at = err.find(kNotice); at != std::string::npos; at = err.find(kNotice, at + 1)) {
      ++count;
    }
    return count;
  }

  TScratchDir FDir;
  std::string FStick;
};

TEST_F(RefusedMetadataTest, FilesArriveWithoutModesAndTheRunSaysSoOnce) {
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{}, std::vector<std::string>{"-SILENTMEMSAVE"}}) {
    SCOPED_TRACE(extra.empty() ? "normal run" : "memory-saving run");
    fs::remove_all(FStick);
    fs::create_directories(FStick);

    const TRunResult first = Run(extra);
    EXPECT_EQ(first.ExitCode, 0) << first.Err;
    EXPECT_EQ(Notices(first.Err), 1) << first.Err;
    EXPECT_NE(first.Err.find("5 件 [5]"), std::string::npos) << first.Err;
    EXPECT_EQ(first.Err.find("ERR\t"), std::string::npos) << first.Err;
    EXPECT_EQ(ReadTree(FStick + "/plain", kFilesOnly), ReadTree(FDir / "src", kFilesOnly));
    // The refusal was real: the copy kept the mode of its temporary file.
    EXPECT_EQ(test::ModeOf(FStick + "/plain/run.sh"), 0600u);
    const std::string decrypted = FDir / "check.txt";
    CipherDecodeFile(FStick + "/enc/d1.txt", decrypted, "key");
    EXPECT_EQ(test::ReadBytes(decrypted), "first document");
    EXPECT_TRUE(TemporaryFiles(FStick).empty()) << Join(TemporaryFiles(FStick));

    // The times were set, so the next run finds nothing to copy and nothing to report.
    const TRunResult second = Run(extra);
    EXPECT_EQ(second.ExitCode, 0) << second.Err;
    EXPECT_EQ(Notices(second.Err), 0) << second.Err;
    EXPECT_NE(second.Out.find("コピーファイル数： 0 "), std::string::npos) << second.Out;
  }
}

}  // namespace
}  // namespace kiv
