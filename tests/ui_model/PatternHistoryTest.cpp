#include "ui/model/PatternHistory.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "TestSystemInfo.h"
#include "platform/TextCodec.h"

namespace kiv {
namespace {

using test::ReadBytes;
using test::TTempDir;
using test::TTestSystemInfo;
using test::WriteBytes;
using TLines = std::vector<std::string>;

TEST(PatternHistoryTest, RoundTripInTheProgramFolder) {
  TTempDir temp;
  TTestSystemInfo systemInfo(temp);
  std::filesystem::create_directories(temp / "program");
  TPatternHistory history(TFileSystem::Default(), systemInfo);
  const std::string file = temp / "program/対象ファイル履歴.txt";
  EXPECT_EQ(history.FileName(false), file);

  history.Load(false);  // missing: empty
  EXPECT_TRUE(history.Items().empty());
  history.MoveToTop("*.txt");
  history.MoveToTop("*.doc;*.xls");
  history.MoveToTop("*.txt");
  history.MoveToTop("");
  history.MoveToTop("a\r\nb");
  EXPECT_EQ(ReadBytes(file), EncodeUtf16LELines({"*.txt", "*.doc;*.xls"}));
  EXPECT_EQ(ReadBytes(file).substr(0, 2), "\xFF\xFE");

  TPatternHistory again(TFileSystem::Default(), systemInfo);
  again.Load(false);
  EXPECT_EQ(again.Items(), (TLines{"*.txt", "*.doc;*.xls"}));
  again.Remove("*.txt");
  EXPECT_EQ(again.Items(), (TLines{"*.doc;*.xls"}));

  // Empty lines of a hand-edited file are dropped; a UTF-8 file reads as well.
  WriteBytes(file, "*.a\n\n*.b\r\n\r\n");
  again.Load(false);
  EXPECT_EQ(again.Items(), (TLines{"*.a", "*.b"}));
}

TEST(PatternHistoryTest, ApplicationDataModeAndUnwritablePlaces) {
  TTempDir temp;
  TTestSystemInfo systemInfo(temp);
  TPatternHistory history(TFileSystem::Default(), systemInfo);
  history.Load(true);
  history.MoveToTop("*.jpg");  // the per-user folder is made on the way
  EXPECT_EQ(ReadBytes(temp / "config/Trellmoor/KivBackup/対象ファイル履歴.txt"),
            EncodeUtf16LELines({"*.jpg"}));

  // A program folder that does not exist: the write fails and nothing else happens.
  TPatternHistory broken(TFileSystem::Default(), systemInfo);
  WriteBytes(temp / "program", "a file where the folder should be");
  broken.Load(false);
  broken.MoveToTop("*.x");
  EXPECT_FALSE(broken.Save());
  EXPECT_EQ(broken.Items(), TLines{"*.x"});
}

}  // namespace
}  // namespace kiv
