#include "decode/job/DecodeJob.h"

#include "decode/model/DecodeFormModel.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "DecodeTestSupport.h"
#include "FaultFileSystem.h"
#include "crypto/SuiteCipher.h"
#include "platform/ErrorCode.h"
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
using test::TTreeItem;
using test::WriteBytes;

TDecodeSettings Settings(const std::string& dest, int threads = 0, const std::string& key = kDecodeKey) {
  TDecodeSettings settings;
  settings.DestFolder = dest;
  settings.Key = key;
  settings.Threads = threads;
  return settings;
}

// A Trash in a folder of the test: trashed items keep their bytes under numbered names.
class TFolderTrash : public TTrash {
 public:
  explicit TFolderTrash(std::string folder) : FFolder(std::move(folder)) { fs::create_directories(FFolder); }
  bool MoveToTrash(const std::string& path) override {
    if (IsRefusing) return false;
    std::error_code error;
    fs::rename(path, FFolder + "/" + std::to_string(++FCount) + "-" + fs::path(path).filename().string(), error);
    return !error;
  }
  bool IsRefusing = false;

 private:
  std::string FFolder;
  int FCount = 0;
};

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
  // proof.txt's original proves the key, so the old report may be replaced, but only by
  // a complete file.
  MakeEncrypted("", {{"proof.txt", "the original of proof"}, {"report.txt", "the new report"}});
  WriteBytes(Dest() + "/proof.txt", "the original of proof");
  WriteBytes(Dest() + "/report.txt", "the old report, longer");
  for (const char* name : {"proof.txt", "report.txt"}) {
    ASSERT_TRUE(test::SetMTime(Source(name), 1700000000));
    ASSERT_TRUE(test::SetMTime(Dest() + "/" + name, 1700000001, 500000000));
  }
  const std::vector<std::string> paths = {Source("proof.txt"), Source("report.txt")};
  test::TFullFolderFileSystem full(Dest());
  const TDecodeResult failed = TDecodeJob(Settings(Dest()), nullptr, full).Run(paths);
  ASSERT_EQ(failed.Failures.size(), 2u);
  EXPECT_EQ(failed.Failures[1].Code, 112);
  EXPECT_EQ(ReadBytes(Dest() + "/report.txt"), "the old report, longer");

  full.IsFull = false;
  EXPECT_TRUE(TDecodeJob(Settings(Dest()), nullptr, full).Run(paths).IsSuccess());
  EXPECT_EQ(ReadTree(Dest()), (TTree{{"proof.txt", "the original of proof"}, {"report.txt", "the new report"}}));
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

// The format cannot tell a wrong key: an existing file is replaced only once some file of
// the decode turned into exactly its original at the destination.
TEST_F(DecodeTest, WrongKeyNeverReplacesAFileAndTheRightOneIsProvenFirst) {
  const TTree plain = {{"a.txt", "alpha, the first file"}, {"b.bin", RandomData(70000, 7)},
                       {"report.txt", "the new report"}};
  MakeEncrypted("", plain);
  const TTree originals = {{"a.txt", "alpha, the first file"}, {"b.bin", RandomData(70000, 7)},
                           {"report.txt", "the old report, longer"}};
  struct TCase {
    const char* Name;
    std::string Key;
    TTree Before;                   // the destination before the decode
    TTree After;                    // and after it (when nothing is kept)
    std::vector<std::string> Kept;  // names left alone for want of a proof
    bool IsKeyWrong = false;
  };
  const TCase cases[] = {
      {.Name = "wrong key over the originals", .Key = "違う鍵", .Before = originals, .After = originals,
       .Kept = {}, .IsKeyWrong = true},
      {.Name = "right key over the originals", .Key = kDecodeKey, .Before = originals, .After = plain, .Kept = {}},
      // report.txt differs in size from its encrypted file: it proves nothing either way.
      {.Name = "no original to prove the key",
       .Key = kDecodeKey,
       .Before = {{"report.txt", "the old report, longer"}},
       .After = {},
       .Kept = {"report.txt"}},
      {.Name = "empty destination", .Key = kDecodeKey, .Before = {}, .After = plain, .Kept = {}},
  };
  std::vector<std::string> paths;
  for (const TTreeItem& item : plain.Items()) paths.push_back(Source(item.Path));
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove_all(Dest());
    fs::create_directories(Dest());
    MakeTree(Dest(), c.Before);
    // Originals carry the time their encrypted copies were made with (packed to 2 seconds).
    for (const TTreeItem& item : plain.Items()) {
      ASSERT_TRUE(test::SetMTime(Source(item.Path), 1700000000));
      if (fs::exists(Dest() + "/" + item.Path)) test::SetMTime(Dest() + "/" + item.Path, 1700000001, 900000000);
    }
    const TReadOptions withTimes{.IsTimes = true};
    const TTree before = ReadTree(Dest(), withTimes);
    const TDecodeResult result = TDecodeJob(Settings(Dest(), 0, c.Key)).Run(paths);
    if (c.IsKeyWrong) {
      ASSERT_EQ(result.Failures.size(), 3u);  // every path refused, none decoded
      EXPECT_EQ(result.Failures[0].Code, 86);
      EXPECT_EQ(result.Failures[0].Message, std::string(kKeyWrong) + "\r\n" + Source("a.txt"));
      EXPECT_EQ(result.FileCount, 0);
      EXPECT_EQ(ReadTree(Dest(), withTimes), before);
      continue;
    }
    EXPECT_TRUE(result.Failures.empty()) << result.Failures[0].Message;
    std::vector<std::string> kept;
    for (const std::string& name : c.Kept) kept.push_back(Dest() + "/" + name);
    EXPECT_EQ(result.KeptFiles, kept);
    EXPECT_EQ(result.IsSuccess(), kept.empty());
    if (c.Kept.empty()) {
      EXPECT_EQ(ReadTree(Dest()), c.After);
    } else {
      // Written only where nothing was: the kept file is as it was, the others are new.
      EXPECT_EQ(ReadTree(Dest()), plain.With({{"report.txt", "the old report, longer"}}));
      EXPECT_NE(TDecodeFormModel::KeptText(result).find(kKeyUnproven), std::string::npos);
    }
  }
}

// Decoding a file where it lies keeps the encrypted original in the Trash, so a second
// decode of the now plain file (or a wrong saved key) destroys nothing.
TEST_F(DecodeTest, InPlaceDecodeKeepsTheOriginalInTheTrash) {
  const std::string plain = "decoded where it lies";
  MakeTree(Dest(), test::Encrypted({{"here.txt", plain}}, kDecodeKey));
  const std::string encrypted = ReadBytes(Dest() + "/here.txt");
  TFolderTrash trash(FTemp / "trash");
  const auto decodeHere = [&] {
    return TDecodeJob(Settings(Dest()), nullptr, TFileSystem::Default(), trash).Run({Dest() + "/here.txt"});
  };

  EXPECT_TRUE(decodeHere().IsSuccess());
  EXPECT_EQ(ReadTree(Dest()), (TTree{{"here.txt", plain}}));
  EXPECT_EQ(ReadTree(FTemp / "trash"), (TTree{{"1-here.txt", encrypted}}));

  EXPECT_TRUE(decodeHere().Failures.empty());
  EXPECT_EQ(ReadTree(FTemp / "trash"), (TTree{{"1-here.txt", encrypted}, {"2-here.txt", plain}}));
  EXPECT_TRUE(Temporaries(Dest()).empty());

  // No Trash, no decode in place: the file stays as it is.
  trash.IsRefusing = true;
  const std::string before = ReadBytes(Dest() + "/here.txt");
  const TDecodeResult refused = decodeHere();
  ASSERT_EQ(refused.Failures.size(), 1u);
  EXPECT_EQ(refused.Failures[0].Message, std::string(kTrashFailed) + "\r\n" + Dest() + "/here.txt");
  EXPECT_EQ(ReadBytes(Dest() + "/here.txt"), before);
  EXPECT_TRUE(Temporaries(Dest()).empty());
}

// An 8 MiB image holding 12 KiB of data takes about 12 KiB again once decoded.
TEST_F(DecodeTest, SparseFileKeepsItsHoles) {
  fs::create_directories(Source());
  const std::string image = Source("image.plain");
  {
    const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 8 << 20), 0);
    const std::string data = RandomData(12 << 10, 9);
    ASSERT_EQ(::pwrite(fd, data.data(), data.size(), 3 << 20), static_cast<ssize_t>(data.size()));
    ::close(fd);
  }
  CipherEncodeFile(image, Source("image.img"), kDecodeKey);
  EXPECT_TRUE(TDecodeJob(Settings(Dest())).Run({Source("image.img")}).IsSuccess());
  EXPECT_TRUE(ReadBytes(Dest() + "/image.img") == ReadBytes(image));
  struct stat st {};
  ASSERT_EQ(::stat((Dest() + "/image.img").c_str(), &st), 0);
  EXPECT_LE(st.st_blocks * 512, 64 << 10) << st.st_blocks;
}

// Kills the process in the middle of the second file of a one-thread decode: the first
// file is complete, the second a temporary, and the folder still carries its marker.
class TKillInSecondFile : public TProgress {
 public:
  explicit TKillInSecondFile(int64_t firstSize) : FFirstSize(firstSize) {}
  void SetFilePosition(int64_t files) override { FFiles = files; }
  void SetPosition(int64_t position) override {
    if (FFiles >= 1 && position > FFirstSize + 65536) ::raise(SIGKILL);
  }

 private:
  int64_t FFiles = 0;
  int64_t FFirstSize;
};

std::vector<std::string> Markers(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (IsTemporaryName(name, kIncompleteMarkerPrefix)) names.push_back(name);
  }
  return names;
}

TEST_F(DecodeTest, FolderOfAKilledDecodeIsFinishedByTheNextAndNeverByAWrongKey) {
  const TTree plain = {{"a.txt", "plain text of a"}, {"sub/b.bin", RandomData(200000, 2)},
                       {"sub/deeper/c.bin", RandomData(9, 3)}, {"z/"}};
  MakeEncrypted("enc", plain);
  const pid_t child = ::fork();
  if (child == 0) {
    TKillInSecondFile progress(15);
    TDecodeJob(Settings(Dest(), 1), &progress).Run({Source("enc")});
    ::_exit(0);  // not reached: killed in the second file
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_EQ(ReadBytes(Dest() + "/enc/a.txt"), "plain text of a");
  EXPECT_EQ(Markers(Dest() + "/enc").size(), 1u);
  EXPECT_EQ(Temporaries(Dest() + "/enc/sub").size(), 1u);

  // A wrong key: the killed decode's a.txt disproves it, and nothing changes.
  const TReadOptions everything{.IsTimes = true, .IsAllFolders = true};
  const TTree killed = ReadTree(Dest(), everything);
  const TDecodeResult wrong = TDecodeJob(Settings(Dest(), 0, "違う鍵")).Run({Source("enc")});
  ASSERT_EQ(wrong.Failures.size(), 1u);
  EXPECT_EQ(wrong.Failures[0].Code, 86);
  EXPECT_EQ(ReadTree(Dest(), everything), killed);

  const TDecodeResult finished = TDecodeJob(Settings(Dest(), 2)).Run({Source("enc")});
  EXPECT_TRUE(finished.IsSuccess()) << (finished.Failures.empty() ? "" : finished.Failures[0].Message);
  EXPECT_EQ(ReadTree(Dest() + "/enc"), plain);  // no marker, no temporary
  // Complete now: decoded again it is refused at once, as any existing folder.
  const TTree complete = ReadTree(Dest(), everything);
  const TDecodeResult again = TDecodeJob(Settings(Dest())).Run({Source("enc")});
  ASSERT_EQ(again.Failures.size(), 1u);
  EXPECT_EQ(again.Failures[0].Code, 80);
  EXPECT_EQ(ReadTree(Dest(), everything), complete);
}

// The window stops a decode and the user drops the folder again: the same process
// finishes what it left. A folder whose decode still runs elsewhere is left alone.
TEST_F(DecodeTest, StoppedFolderIsFinishedAndAFolderInWorkIsNot) {
  const TTree plain = {{"big1.bin", RandomData(300000, 1)}, {"big2.bin", RandomData(300000, 2)}};
  MakeEncrypted("enc", plain);
  TStopAfterFirstChunk progress;
  EXPECT_TRUE(TDecodeJob(Settings(Dest(), 1), &progress).Run({Source("enc")}).IsStopped);
  EXPECT_EQ(Markers(Dest() + "/enc").size(), 1u);
  EXPECT_TRUE(TDecodeJob(Settings(Dest())).Run({Source("enc")}).IsSuccess());
  EXPECT_EQ(ReadTree(Dest() + "/enc"), plain);

  // Process 1 always runs: its marker says a decode works on the folder.
  fs::remove_all(Dest() + "/enc");
  MakeTree(Dest(), {{std::string("enc/") + kIncompleteMarkerPrefix + "7.1.tmp", ""}});
  const TDecodeResult busy = TDecodeJob(Settings(Dest())).Run({Source("enc")});
  ASSERT_EQ(busy.Failures.size(), 1u);
  EXPECT_EQ(busy.Failures[0].Code, 80);
  EXPECT_EQ(ReadTree(Dest() + "/enc").Items().size(), 1u);

  // An empty folder of that name (a decode killed before it marked its folder) is used.
  fs::remove(Dest() + "/enc/" + kIncompleteMarkerPrefix + "7.1.tmp");
  EXPECT_TRUE(TDecodeJob(Settings(Dest())).Run({Source("enc")}).IsSuccess());
  EXPECT_EQ(ReadTree(Dest() + "/enc"), plain);
}

TEST_F(DecodeTest, KeyThatCp932CannotHoldDecodesNothing) {
  MakeEncrypted("", {{"x.txt", "x"}});
  try {
    TDecodeJob(Settings(Dest(), 0, "Łódź鍵🔑")).Run({Source("x.txt")});
    ADD_FAILURE() << "no exception";
  } catch (const TKivError& error) {
    EXPECT_STREQ(error.what(), kKeyNotCp932Message);
  }
  EXPECT_EQ(ReadTree(Dest()), TTree());
}


}  // namespace
}  // namespace kiv::decode
