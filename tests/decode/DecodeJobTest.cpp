#include "decode/job/DecodeJob.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "DecodeTestSupport.h"
#include "FaultFileSystem.h"
#include "crypto/SuiteCipher.h"
#include "platform/KivError.h"
#include "platform/TextCodec.h"

namespace kiv::decode {
namespace {

namespace fs = std::filesystem;
using test::DecodeTest;
using test::kDecodeKey;
using test::Link;
using test::MakeTree;
using test::RandomData;
using test::ReadBytes;
using test::ReadTree;
using test::TReadOptions;
using test::TTree;
using test::WriteBytes;

TDecodeSettings Settings(const std::string& dest, int threads = 0) {
  TDecodeSettings settings;
  settings.DestFolder = dest;
  settings.Key = kDecodeKey;
  settings.Threads = threads;
  return settings;
}

// Names of the files the decode left behind in Folder that are temporaries.
std::vector<std::string> Temporaries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (IsTemporaryName(name, kDecodeTempPrefix)) names.push_back(name);
  }
  return names;
}

const TTree kPlainTree = {
    {"a.txt", "plain text of a"},
    {"sub/b.bin", RandomData(65549, 2)},
    {"sub/deeper/c.bin", RandomData(9, 3)},
    {"empty/"},
};

TEST_F(DecodeTest, FilesOfEveryLengthEncryptedByTheSuiteDecodeToTheirPlainBytes) {
  const test::TReference reference(Utf8ToCp932(kDecodeKey));
  std::vector<std::string> paths;
  TTree expected;
  for (const size_t length : {0, 1, 7, 8, 9, 65549}) {
    SCOPED_TRACE(length);
    const std::string name = "f" + std::to_string(length) + ".bin";
    const std::string plain = RandomData(length, static_cast<unsigned>(length));
    fs::create_directories(Source());
    WriteBytes(Source(name + ".plain"), plain);
    CipherEncodeFile(Source(name + ".plain"), Source(name), kDecodeKey);
    ASSERT_TRUE(ReadBytes(Source(name)) == reference.CbcEncrypt(plain));
    paths.push_back(Source(name));
    expected = expected.With({{name, plain}});
  }
  const TDecodeResult result = TDecodeJob(Settings(Dest())).Run(paths);
  EXPECT_TRUE(result.IsSuccess());
  EXPECT_EQ(result.FileCount, 6);
  EXPECT_EQ(ReadTree(Dest()), expected);
}

TEST_F(DecodeTest, FolderIsDecodedIntoANewFolderOfItsNameWithEmptyFolders) {
  MakeEncrypted("enc", kPlainTree);
  // Several threads and one give the same tree; a trailing "/" names the same folder.
  for (const int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    fs::remove_all(Dest() + "/enc");
    const TDecodeResult result = TDecodeJob(Settings(Dest(), threads)).Run({Source("enc/")});
    EXPECT_TRUE(result.IsSuccess()) << (result.Failures.empty() ? "" : result.Failures[0].Message);
    EXPECT_EQ(result.FileCount, 3);
    EXPECT_EQ(ReadTree(Dest() + "/enc"), kPlainTree);
  }
  EXPECT_EQ(ReadTree(Source("enc")), test::Encrypted(kPlainTree, kDecodeKey));
}

TEST_F(DecodeTest, SecondDecodeOfAFolderFailsAndChangesNothing) {
  MakeEncrypted("enc", kPlainTree);
  ASSERT_TRUE(TDecodeJob(Settings(Dest())).Run({Source("enc")}).IsSuccess());
  const TReadOptions everything{.IsTimes = true, .IsModes = true, .IsAllFolders = true};
  const TTree before = ReadTree(Dest(), everything);
  const TDecodeResult again = TDecodeJob(Settings(Dest())).Run({Source("enc")});
  ASSERT_EQ(again.Failures.size(), 1u);
  EXPECT_EQ(again.Failures[0].Message, std::string(kFolderCreateFailed) + "\r\n" + Dest() + "/enc");
  EXPECT_EQ(again.Failures[0].Code, 80);
  EXPECT_EQ(ReadTree(Dest(), everything), before);
}

TEST_F(DecodeTest, FailedDecodeKeepsTheOldFileOfThatName) {
  MakeEncrypted("", {{"report.txt", "the new report"}});
  WriteBytes(Dest() + "/report.txt", "the old report");
  test::TFullFolderFileSystem full(Dest());
  const TDecodeResult failed = TDecodeJob(Settings(Dest()), nullptr, full).Run({Source("report.txt")});
  ASSERT_EQ(failed.Failures.size(), 1u);
  EXPECT_EQ(failed.Failures[0].Code, 112);
  EXPECT_EQ(ReadTree(Dest()), (TTree{{"report.txt", "the old report"}}));

  full.IsFull = false;
  EXPECT_TRUE(TDecodeJob(Settings(Dest()), nullptr, full).Run({Source("report.txt")}).IsSuccess());
  EXPECT_EQ(ReadTree(Dest()), (TTree{{"report.txt", "the new report"}}));
}

TEST_F(DecodeTest, FileInTheDestinationFolderIsDecodedInPlace) {
  MakeTree(Dest(), test::Encrypted({{"here.txt", "decoded where it lies"}}, kDecodeKey));
  const TDecodeResult result = TDecodeJob(Settings(Dest())).Run({Dest() + "/here.txt"});
  EXPECT_TRUE(result.IsSuccess());
  EXPECT_EQ(ReadTree(Dest()), (TTree{{"here.txt", "decoded where it lies"}}));
}

TEST_F(DecodeTest, DestinationThatIsOrLiesInsideTheFolderIsRefused) {
  MakeEncrypted("enc", kPlainTree);
  MakeTree(FTemp.Path(), {{"into-enc", Link(Source("enc/sub"))}});
  const TTree encrypted = ReadTree(Source());
  struct TCase {
    const char* Name;
    std::string Dest;
    std::string Path;
  };
  const TCase cases[] = {
      {.Name = "the folder itself", .Dest = Source("enc"), .Path = Source("enc")},
      {.Name = "below it", .Dest = Source("enc/sub"), .Path = Source("enc")},
      {.Name = "below it, through a parent", .Dest = Source("enc/sub/deeper"), .Path = Source()},
      {.Name = "named with \"..\"", .Dest = Source("enc/sub"), .Path = Source("enc/sub/..")},
      {.Name = "reached through a link", .Dest = FTemp / "into-enc", .Path = Source("enc")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TDecodeResult result = TDecodeJob(Settings(c.Dest)).Run({c.Path});
    ASSERT_EQ(result.Failures.size(), 1u);
    EXPECT_EQ(result.Failures[0].Message.substr(0, std::string(kDestInsideSource).size()), kDestInsideSource);
    EXPECT_EQ(ReadTree(Source()), encrypted);
  }
}

TEST_F(DecodeTest, LinksInsideAFolderAreNeverFollowedIntoFolders) {
  MakeTree(FTemp / "outside", test::Encrypted({{"secret.txt", "outside the tree"}}, kDecodeKey));
  MakeEncrypted("enc", {{"real.txt", "real"}});
  MakeTree(Source("enc"), {{"to-folder", Link(FTemp / "outside")},
                           {"to-file", Link(FTemp / "outside/secret.txt")}});
  const TDecodeResult result = TDecodeJob(Settings(Dest())).Run({Source("enc")});
  EXPECT_TRUE(result.Failures.empty());
  EXPECT_EQ(result.Skipped, std::vector<std::string>{Source("enc/to-folder")});
  EXPECT_EQ(ReadTree(Dest()), (TTree{{"enc/real.txt", "real"}, {"enc/to-file", "outside the tree"}}));
}

TEST_F(DecodeTest, UnknownCipherNameMeansBlowfish) {
  MakeEncrypted("", {{"x.txt", "blowfish after all"}});
  TDecodeSettings settings = Settings(Dest());
  settings.Algorism = "Rijndael";
  EXPECT_TRUE(TDecodeJob(settings).Run({Source("x.txt")}).IsSuccess());
  EXPECT_EQ(ReadBytes(Dest() + "/x.txt"), "blowfish after all");
}

TEST_F(DecodeTest, MissingPathFailsAndTheOthersAreStillDecoded) {
  MakeEncrypted("", {{"x.txt", "still decoded"}});
  const TDecodeResult result = TDecodeJob(Settings(Dest())).Run({Source("gone.txt"), Source("x.txt")});
  ASSERT_EQ(result.Failures.size(), 1u);
  EXPECT_EQ(result.Failures[0].Path, Source("gone.txt"));
  EXPECT_EQ(result.Failures[0].Code, 2);
  EXPECT_EQ(ReadTree(Dest()), (TTree{{"x.txt", "still decoded"}}));
}

TEST_F(DecodeTest, MissingDestinationStopsBeforeAnythingIsDecoded) {
  MakeEncrypted("", {{"x.txt", "x"}});
  EXPECT_THROW(TDecodeJob(Settings(FTemp / "nowhere")).Run({Source("x.txt")}), TKivError);
  EXPECT_FALSE(fs::exists(FTemp / "nowhere"));
}

// Stops the decode once the first chunk of the first file is done.
class TStopAfterFirstChunk : public TProgress {
 public:
  void SetPosition(int64_t position) override {
    if (position > 0) RequestStop();
  }
};

TEST_F(DecodeTest, StopLeavesNoTemporaryAndNoHalfFile) {
  MakeEncrypted("enc", {{"big1.bin", RandomData(300000, 1)}, {"big2.bin", RandomData(300000, 2)}});
  WriteBytes(Dest() + "/big1.bin", "old");
  TStopAfterFirstChunk progress;
  TDecodeSettings settings = Settings(Dest(), 1);
  const TDecodeResult stopped = TDecodeJob(settings, &progress).Run({Source("enc/big1.bin"), Source("enc/big2.bin")});
  EXPECT_TRUE(stopped.IsStopped);
  EXPECT_TRUE(stopped.Failures.empty());
  EXPECT_EQ(ReadTree(Dest()), (TTree{{"big1.bin", "old"}}));
  EXPECT_TRUE(Temporaries(Dest()).empty());
}

TEST_F(DecodeTest, TemporaryOfAKilledDecodeIsRemovedByTheNext) {
  // Process 999999999 exceeds any pid the kernel hands out: its temporary is abandoned.
  const std::string abandoned = std::string(kDecodeTempPrefix) + "123.999999999.tmp";
  WriteBytes(Dest() + "/" + abandoned, "half");
  MakeEncrypted("", {{"x.txt", "x"}});
  EXPECT_TRUE(TDecodeJob(Settings(Dest())).Run({Source("x.txt")}).IsSuccess());
  EXPECT_EQ(ReadTree(Dest()), (TTree{{"x.txt", "x"}}));
}

}  // namespace
}  // namespace kiv::decode
