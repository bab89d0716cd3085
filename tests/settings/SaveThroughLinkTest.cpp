// Users keep settings behind symbolic links (a synced folder, dotfiles in a repository).
// Saving must replace the file the link points at and leave the link, for every kind of
// file the settings model writes.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "TestSupport.h"
#include "platform/KivError.h"
#include "settings/BackupInfoListFile.h"
#include "settings/EnvironData.h"
#include "settings/IniFile.h"

namespace kiv {
namespace {

// One kind of file: Save stores Value into the file at Path, Load gives it back.
struct TFileKind {
  const char* Name;
  std::function<void(const std::string& path, const std::string& value)> Save;
  std::function<std::string(const std::string& path)> Load;
};

const TFileKind kKinds[] = {
    {.Name = "settings file",
     .Save =
         [](const std::string& path, const std::string& value) {
           TBackupInfoList list;
           auto info = std::make_unique<TBackupInfo>();
           info->Title = value;
           list.Add(std::move(info));
           TBackupInfoListFile file;
           file.FileName = path;
           file.BackupInfoList = &list;
           file.Write();
         },
     .Load =
         [](const std::string& path) {
           TBackupInfoList list;
           TBackupInfoListFile file;
           file.FileName = path;
           file.BackupInfoList = &list;
           file.Read();
           return list.Count() == 1 ? list[0].Title : std::string("?");
         }},
    {.Name = "environment file",
     .Save =
         [](const std::string& path, const std::string& value) {
           TEnvironData env;
           env.FileName = path;
           env.LogFileName = value;
           env.Write();
         },
     .Load =
         [](const std::string& path) {
           TEnvironData env;
           env.FileName = path;
           env.Read();
           return env.LogFileName;
         }},
    {.Name = "ini file",
     .Save =
         [](const std::string& path, const std::string& value) {
           TIniFile ini(path);
           ini.WriteString("Section", "Key", value);
           ini.UpdateFile();
         },
     .Load = [](const std::string& path) { return TIniFile(path).ReadString("Section", "Key", "?"); }},
};

class SaveThroughLinkTest : public ::testing::Test {
 protected:
  SaveThroughLinkTest() {
    std::filesystem::create_directories(FDir / "home");
    std::filesystem::create_directories(FDir / "sync");
  }
  test::TTempDir FDir;
  const std::string FLink = FDir / "home/KivBackup.file";
  const std::string FReal = FDir / "sync/real.file";
};

TEST_F(SaveThroughLinkTest, SavingReplacesTheTargetAndKeepsTheLink) {
  for (const TFileKind& kind : kKinds) {
    SCOPED_TRACE(kind.Name);
    std::filesystem::remove(FLink);
    std::filesystem::remove(FReal);
    kind.Save(FReal, "old");
    ASSERT_EQ(::symlink("../sync/real.file", FLink.c_str()), 0);

    kind.Save(FLink, "/home/josé/新しい");
    EXPECT_TRUE(std::filesystem::is_symlink(FLink));
    EXPECT_EQ(std::filesystem::read_symlink(FLink), "../sync/real.file");
    EXPECT_EQ(kind.Load(FReal), "/home/josé/新しい");
    EXPECT_EQ(kind.Load(FLink), "/home/josé/新しい");

    // A dangling link (the synced file not there yet): the save creates it.
    std::filesystem::remove(FReal);
    kind.Save(FLink, "fresh");
    EXPECT_TRUE(std::filesystem::is_symlink(FLink));
    EXPECT_EQ(kind.Load(FReal), "fresh");

    // Nothing but the link and its file: no temporaries, no plain file beside the link.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(FDir / "home"),
                            std::filesystem::directory_iterator()), 1);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(FDir / "sync"),
                            std::filesystem::directory_iterator()), 1);
  }
}

// A link into a folder that is gone: the save fails as a save into a missing folder does,
// and the link is neither replaced nor followed anywhere else.
TEST_F(SaveThroughLinkTest, LinkIntoAMissingFolderFailsAndStays) {
  ASSERT_EQ(::symlink("../gone/real.file", FLink.c_str()), 0);
  for (const TFileKind& kind : kKinds) {
    SCOPED_TRACE(kind.Name);
    EXPECT_THROW(kind.Save(FLink, "x"), TSystemError);
    EXPECT_TRUE(std::filesystem::is_symlink(FLink));
    EXPECT_FALSE(std::filesystem::exists(FDir / "gone"));
  }
}

}  // namespace
}  // namespace kiv
