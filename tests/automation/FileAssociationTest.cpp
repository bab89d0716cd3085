/*
 * Checks TFileAssociation, which writes a MIME package and a desktop entry under a given data home
 * and then calls desktop tools through a command runner. Each case builds the association over a
 * temporary data home and a TRecordingCommandRunner. It then reads the written files back and
 * compares the recorded argument lists, including their order. Register, IsRegistered and
 * Unregister are covered, as are failures that must arrive as TKivError messages.
 */
#include "automation/FileAssociation.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "TestSupport.h"
#include "platform/DesktopEntry.h"
#include "platform/KivError.h"

namespace kiv {
namespace {

using test::ReadBytes;
using test::TTempDir;

using TCommands = std::vector<std::vector<std::string>>;

// The tools run against a recording runner: a test never changes the desktop it runs on.
class FileAssociationTest : public ::testing::Test {
 protected:
  // The blank in "data home" shows that the folder reaches file paths, and each tool argument, as
  // one piece.
  std::string DataHome() const { return FDir / "data home"; }

  TTempDir FDir;
  // Default-constructed, it reports success for every command; Register's success path depends on
  // this.
  TRecordingCommandRunner FRunner;
};

// The tool order is part of the contract: the MIME database is refreshed before xdg-mime names the
// default, and the desktop database comes last.
TEST_F(FileAssociationTest, WritesTypeAndEntryThenMakesTheEntryTheDefault) {
  TFileAssociation association(DataHome(), FRunner);
  association.Register("/opt/kiv backup/KivBackup", false);

  const std::string package = ReadBytes(DataHome() + "/mime/packages/kivbackup.xml");
  EXPECT_NE(package.find("type=\"application/x-kivbackup\""), std::string::npos);
  EXPECT_NE(package.find("<glob pattern=\"*.lbk\"/>"), std::string::npos);

  const std::string entry = ReadBytes(DataHome() + "/applications/KivBackup.desktop");
  EXPECT_NE(entry.find("MimeType=application/x-kivbackup;\n"), std::string::npos);
  // The blank in the folder is quoted, the field code is not.
  EXPECT_NE(entry.find("\nExec=\"/opt/kiv backup/KivBackup\" %f\n"), std::string::npos) << entry;
  // Reading the written Exec value back through DesktopExecWords yields only the program path:
  // quotes are removed and the %f field code is dropped.
  EXPECT_EQ(DesktopExecWords("\"/opt/kiv backup/KivBackup\" %f"),
            (std::vector<std::string>{"/opt/kiv backup/KivBackup"}));

  EXPECT_EQ(FRunner.Commands(),
            (TCommands{{"update-mime-database", DataHome() + "/mime"},
                       {"xdg-mime", "default", "KivBackup.desktop", "application/x-kivbackup"},
                       {"update-desktop-database", DataHome() + "/applications"}}));
}

// With true as the second argument, -APPDATAFOLDER is placed between the program and %f, so a
// double-click starts in that mode too.
TEST_F(FileAssociationTest, ApplicationDataModeTravelsWithTheDoubleClick) {
  TFileAssociation association(DataHome(), FRunner);
  association.Register("/usr/bin/KivBackup", true);
  const std::string entry = ReadBytes(association.DesktopEntryPath());
  EXPECT_NE(entry.find("\nExec=/usr/bin/KivBackup -APPDATAFOLDER %f\n"), std::string::npos)
      << entry;
  // A second registration only refreshes the same files.
  association.Register("/usr/bin/KivBackup", true);
  // Registering twice must give byte-identical content, not a second entry.
  EXPECT_EQ(ReadBytes(association.DesktopEntryPath()), entry);
}

TEST_F(FileAssociationTest, UnregisterTakesBothFilesAway) {
  TFileAssociation association(DataHome(), FRunner);
  EXPECT_FALSE(association.IsRegistered());
  association.Unregister();  // nothing there yet: no failure, no tool for a missing folder
  // Only the desktop database is refreshed here; no MIME tool runs.
  EXPECT_EQ(FRunner.Commands(),
            (TCommands{{"update-desktop-database", DataHome() + "/applications"}}));

  association.Register("/usr/bin/KivBackup", false);
  EXPECT_TRUE(association.IsRegistered());
  // A foreign entry placed beside ours must survive Unregister.
  test::WriteBytes(DataHome() + "/applications/other.desktop", "[Desktop Entry]\n");
  TRecordingCommandRunner runner;
  // A fresh instance with its own runner shows that Unregister finds the files from the data home
  // alone, not from state kept by the instance that registered them.
  TFileAssociation again(DataHome(), runner);
  again.Unregister();
  EXPECT_FALSE(again.IsRegistered());
  EXPECT_FALSE(std::filesystem::exists(association.MimePackagePath()));
  EXPECT_FALSE(std::filesystem::exists(association.DesktopEntryPath()));
  // Other entries of the user stay.
  EXPECT_TRUE(std::filesystem::exists(DataHome() + "/applications/other.desktop"));
  // Removal refreshes both databases and runs no xdg-mime, because no default is set.
  EXPECT_EQ(runner.Commands(),
            (TCommands{{"update-mime-database", DataHome() + "/mime"},
                       {"update-desktop-database", DataHome() + "/applications"}}));
}

// Each case gets its own temp folder and runner, so one case's files cannot hide another's
// failure.
TEST_F(FileAssociationTest, FailuresReachTheUserAsMessages) {
  struct TCase {
    const char* Name;
    int ToolStatus;
    bool IsDataHomeBlocked;
    const char* MessagePart;
  };
  // kCommandNotStarted stands for a tool that could not be launched; a status such as 3 is shown
  // in brackets after the tool name.
  const TCase cases[] = {
      {.Name = "tool missing", .ToolStatus = kCommandNotStarted, .IsDataHomeBlocked = false,
       .MessagePart = "update-mime-database が見つかりません"},
      {.Name = "tool fails", .ToolStatus = 3, .IsDataHomeBlocked = false,
       .MessagePart = "関連付けに失敗しました: update-mime-database [3]"},
      {.Name = "data folder is a file", .ToolStatus = 0, .IsDataHomeBlocked = true,
       .MessagePart = "フォルダを作成できません"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempDir dir;
    const std::string dataHome = dir / "data";
    // A plain file at the data home path makes folder creation fail before any tool runs.
    if (c.IsDataHomeBlocked) test::WriteBytes(dataHome, "not a folder");
    TRecordingCommandRunner runner(c.ToolStatus);
    TFileAssociation association(dataHome, runner);
    try {
      association.Register("/usr/bin/KivBackup", false);
      // Register must throw; reaching this line means the error was swallowed.
      ADD_FAILURE() << "no error";
    } catch (const TKivError& error) {
      EXPECT_NE(std::string(error.what()).find(c.MessagePart), std::string::npos) << error.what();
    }
    // Nothing is made default when the type could not be registered.
    for (const auto& argv : runner.Commands()) EXPECT_NE(argv[0], "xdg-mime");
  }
}

}  // namespace
}  // namespace kiv
