/*
 * Tests TMinimumFolderInfo, which walks a folder when GetInfo is called and reports file counts,
 * sizes, path lengths and files with bad times. The fixture builds a tree in which each file tests
 * one subject or exclusion rule. Count either runs with no settings or attaches an entry whose
 * conditions leave three subject files. Wrapped directory walkers make opening docs fail, showing
 * how a damaged folder differs from a denied one.
 */
#include "engine/scan/MinimumFolderInfo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "platform/DirectoryWalker.h"
#include "platform/ErrorCode.h"
#include "platform/KivError.h"
#include "settings/BackupInfo.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;
using test::WriteBytes;

class MinimumFolderInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(Temp / "root/Cache/deep");
    fs::create_directories(Temp / "root/docs/old");
    fs::create_directories(Temp / "root/skip");
    WriteBytes(Temp / "root/a.txt", "12345");              // subject
    WriteBytes(Temp / "root/b.txt", "123");                // taken back by "b*"
    WriteBytes(Temp / "root/c.bin", "1");                  // not a subject pattern
    WriteBytes(Temp / "root/docs/d.txt", "1234567");       // subject
    WriteBytes(Temp / "root/docs/old/e.txt", "12");        // folder "old" excluded by name
    WriteBytes(Temp / "root/Cache/deep/f.txt", "1");       // below an excluded name
    WriteBytes(Temp / "root/skip/g.txt", "1");             // absolute exclusion, other case
    WriteBytes(Temp / "root/docs/日本語.txt", "12");        // subject, wide characters
  }

  // Conditions are set only when asked; otherwise BackupInfo stays unset and every file counts as
  // a subject.
  void Count(TMinimumFolderInfo& info, bool withConditions) {
    info.Name = Temp / "root";
    if (withConditions) {
      Entry.SubJectFileCondition.ConditionList = {"*.txt", "<SIZE O 1K>"};
      Entry.SubJectFileCondition.NoConditionList = {"b*"};
      // "cach?" is expected to exclude Cache, and the upper-case absolute path root/skip, so
      // folder matching here ignores case.
      Entry.SubJectFolderCondition.NoConditionList = {"old", "cach?", Temp / "ROOT/SKIP/"};
      info.BackupInfo = &Entry;
    }
    info.GetInfo();
  }

  test::TTempDir Temp;
  TBackupInfo Entry;
};

TEST_F(MinimumFolderInfoTest, CountsSubjectFilesUnderTheEntryConditions) {
  TMinimumFolderInfo all;
  Count(all, false);
  // All eight files from SetUp, each a subject when there are no conditions; the size adds their
  // byte lengths.
  EXPECT_EQ(all.TotalFileCount(), 8);
  EXPECT_EQ(all.SubJectFileCount(), 8);
  EXPECT_EQ(all.TotalFileSize(), 5 + 3 + 1 + 7 + 2 + 1 + 1 + 2);

  TMinimumFolderInfo some;
  Count(some, true);
  EXPECT_EQ(some.TotalFileCount(), 8);  // every file is seen, subject or not
  EXPECT_EQ(some.SubJectFileCount(), 3);
  // Only a.txt, d.txt and the wide-named file pass, with sizes 5, 7 and 2.
  EXPECT_EQ(some.TotalFileSize(), 5 + 7 + 2);
  const std::string root = Temp / "root";
  // "日本語" is three UTF-16 units.
  const int32_t expected = static_cast<int32_t>((root + "/a.txt").size() +
                                                (root + "/docs/d.txt").size() +
                                                (root + "/docs/").size() + 3 + 4);
  EXPECT_EQ(some.TotalPathLength(), expected);
  EXPECT_TRUE(some.ErrorFileList().empty());
}

TEST(MinimumFolderInfoTimeTest, FileWhoseTimeReadsAsZeroIsListedAndCounted) {
  // 1899-12-30 00:00 local time: the suite's date-time 0.
  std::tm when{};
  // tm_year counts from 1900 and tm_mon from 0; tm_isdst -1 lets mktime decide daylight saving.
  when.tm_year = -1;
  when.tm_mon = 11;
  when.tm_mday = 30;
  when.tm_isdst = -1;
  const time_t seconds = std::mktime(&when);
  // tmpfs holds times before 1901, which ext4 cannot.
  test::TTempDir temp(fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path());
  const std::string zero = temp / "zero.txt";
  WriteBytes(zero, "z");
  WriteBytes(temp / "fine.txt", "f");
  ASSERT_TRUE(test::SetMTime(zero, seconds));
  struct stat st {};
  ASSERT_EQ(::stat(zero.c_str(), &st), 0);
  // The check means nothing unless the file system keeps that time exactly, so otherwise the test
  // is skipped.
  if (st.st_mtim.tv_sec != seconds) GTEST_SKIP() << "the file system cannot hold 1899";

  TMinimumFolderInfo info;
  info.Name = temp.Path();
  info.GetInfo();
  // The file with that time is listed as an error while both files stay subjects.
  EXPECT_EQ(info.ErrorFileList(), std::vector<std::string>{zero});
  EXPECT_EQ(info.SubJectFileCount(), 2);  // still counted
}

// A walker whose listing of the sub-folder "docs" fails with Code.
class TFailingWalker : public TDirectoryWalkerWrapper {
 public:
  explicit TFailingWalker(int code)
      : TDirectoryWalkerWrapper(TDirectoryWalker::Default()), FCode(code) {}
  int OpenSubFolder(TDirectoryHandle& parent, std::string_view name,
                    std::unique_ptr<TDirectoryHandle>& folder) override {
    // Only the name is checked, so docs fails to open and nothing below it is walked.
    if (name == "docs") return FCode;
    return Target().OpenSubFolder(parent, name, folder);
  }

 private:
  int FCode;
};

TEST_F(MinimumFolderInfoTest, DamagedFolderEndsTheCountButDeniedOnesAreSkipped) {
  TFailingWalker damaged(kErrorFileCorrupt);
  TMinimumFolderInfo info;
  info.Name = Temp / "root";
  info.Walker = &damaged;
  try {
    // A damaged folder stops GetInfo with a TKivError whose message carries the code.
    info.GetInfo();
    FAIL() << "no error";
  } catch (const TKivError& error) {
    EXPECT_EQ(std::string(error.what()),
              "フォルダのチェックに失敗しました[1392]\r\nフォルダが壊れている可能性があります");
  }

  TFailingWalker denied(kErrorAccessDenied);
  info.Walker = &denied;
  info.GetInfo();
  // The same info object is reused after the failure; 5 is the eight files less d.txt, e.txt and
  // the wide-named file, so a denied folder is skipped rather than ending the count.
  EXPECT_EQ(info.TotalFileCount(), 5);  // docs and below were not readable
}

}  // namespace
}  // namespace kiv
