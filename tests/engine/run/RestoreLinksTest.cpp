// A run in restore mode: the backup is the source and the user's folder the destination,
// and links on both sides are the user's (or a stranger's) to keep.

#include "engine/run/RestoreLinks.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "TestTree.h"
#include "engine/run/Backup.h"
#include "engine/records/DestFolder.h"
#include "platform/ErrorCode.h"
#include "settings/BackupInfo.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;
using test::Link;
using test::MakeTree;
using test::ReadTree;
using test::TTree;

class RestoreModeTest : public ::testing::Test {
 protected:
  RestoreModeTest() : FRoot(fs::canonical(FTemp.Path()).string()) {}

  // Runs Backup over one entry FRoot/bk -> FRoot/orig; returns the error records' codes
  // by file name.
  std::map<std::string, int> Run(bool isRestore, TBackupType type = btCondition) {
    TBackupInfo info;
    info.SourceFolder = FRoot + "/bk";
    info.DestFolder = FRoot + "/orig";
    info.BackupCondition.BackupType = type;
    TBackup backup;
    backup.SetIsRestore(isRestore);
    backup.AddBackupInfo(info);
    backup.Prepare();
    backup.Backup();
    std::map<std::string, int> errors;
    for (const auto& record : backup.ErrorFileList()) errors[record->FileName()] = record->Attr;
    return errors;
  }

  test::TTempDir FTemp;
  std::string FRoot;
};

TEST_F(RestoreModeTest, LinksOfTheBackupAreLeftOutAndLinksOfTheUserStay) {
  MakeTree(FRoot + "/elsewhere", {{"e.txt", "not to be restored"}});
  MakeTree(FRoot + "/bk", {{"f.txt", "f"}, {"dir/g.txt", "g"}, {"planted", Link(FRoot + "/elsewhere/e.txt")},
                           {"planteddir", Link(FRoot + "/elsewhere")}});
  MakeTree(FRoot + "/orig", {{"dir", Link(FRoot + "/elsewhere")}});
  const std::map<std::string, int> errors = Run(true);
  EXPECT_EQ(errors, (std::map<std::string, int>{{FRoot + "/bk/planted", kErrorCantResolveFilename},
                                                {FRoot + "/bk/planteddir", kErrorCantResolveFilename},
                                                {FRoot + "/orig/dir", kErrorFileExists}}));
  EXPECT_EQ(ReadTree(FRoot + "/orig"), (TTree{{"f.txt", "f"}, {"dir", Link(FRoot + "/elsewhere")}}));
  EXPECT_EQ(ReadTree(FRoot + "/elsewhere"), (TTree{{"e.txt", "not to be restored"}}));

  // Copying always changes nothing about the folder link.
  EXPECT_EQ(Run(true, btAlways).count(FRoot + "/orig/dir"), 1u);
  EXPECT_EQ(ReadTree(FRoot + "/elsewhere"), (TTree{{"e.txt", "not to be restored"}}));

  // A backup run keeps its rule: a link in its destination gives way to a real folder.
  EXPECT_TRUE(Run(false).empty());
  EXPECT_EQ(ReadTree(FRoot + "/orig").Find("dir/g.txt")->Content.Bytes, "g");
}

TEST(DestFolderTest, ALinkInTheWayStaysWhenItIsNotToBeReplaced) {
  test::TTempDir temp;
  const std::string root = fs::canonical(temp.Path()).string();
  MakeTree(root, {{"src/a/b/"}, {"dest/a", Link(root + "/other")}, {"other/"}});
  EXPECT_EQ(MakeDestFolder(TFileSystem::Default(), root + "/src", root + "/dest", "a/b", nullptr, false),
            kErrorFileExists);
  EXPECT_TRUE(fs::is_symlink(root + "/dest/a"));
  EXPECT_TRUE(fs::is_empty(root + "/other"));
  EXPECT_EQ(MakeDestFolder(TFileSystem::Default(), root + "/src", root + "/dest", "a/b"), 0);
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(root + "/dest/a/b")));
}

}  // namespace
}  // namespace kiv
