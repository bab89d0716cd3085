// KivRestore from the command line: what it reads, and the exit status scripts rely on.

#include "restore/job/RestoreCommandLine.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "automation/ExecuteBackup.h"
#include "crypto/SuiteCipher.h"
#include "settings/BackupInfoListFile.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;
using test::MakeTree;
using test::ReadBytes;
using test::ReadTree;
using test::TTree;
using test::WriteBytes;

// Option names match in any case and with "-" or "/", while values keep their case; "-always"
// clears the new-only condition.
TEST(RestoreCommandLineParse, ReadsOptionsInAnyCaseAndKeepsValues) {
  const TRestoreCommand command = ParseRestoreCommandLine(
      {"-restore:/Home/U/A.lbk", "/TITLE:My Docs", "-always", "-CopyHistory", "-ALLDELETE",
       "-KEYSTDIN", "/aclcopy"});
  EXPECT_EQ(command.SettingsFile, "/Home/U/A.lbk");
  EXPECT_EQ(command.Title.value_or(""), "My Docs");
  EXPECT_FALSE(command.Conditions.IsNewOnly);
  EXPECT_TRUE(command.Conditions.IsCopyHistory);
  EXPECT_TRUE(command.Conditions.IsAllDelete);
  EXPECT_TRUE(command.IsKeyStdin);
  EXPECT_TRUE(command.IsACLCopy);
  EXPECT_TRUE(command.Unknown.empty());
  EXPECT_TRUE(command.IsCommandLine());

  // A bare path is no option: it goes to Unknown, and with only -ACLCOPY besides, this is not a
  // command-line run.
  const TRestoreCommand window = ParseRestoreCommandLine({"-ACLCOPY", "/home/u/file.lbk"});
  EXPECT_FALSE(window.IsCommandLine());
  EXPECT_EQ(window.Unknown, std::vector<std::string>{"/home/u/file.lbk"});
  // Without -ALWAYS, -COPYHISTORY or -ALLDELETE, new-only is on and the other two are off.
  const TRestoreCommand defaults = ParseRestoreCommandLine({"-SOURCE:/b", "-DEST:/d"});
  EXPECT_TRUE(defaults.Conditions.IsNewOnly);
  EXPECT_FALSE(defaults.Conditions.IsCopyHistory || defaults.Conditions.IsAllDelete);
}

class RestoreCommandLineTest : public ::testing::Test {
 protected:
  // The fixture backs up a plain and an encrypted entry into FRoot/bk, saves settings without the
  // second key, then deletes both sources so that each restore has to recreate them.
  RestoreCommandLineTest()
      : FRoot(fs::canonical(FTemp.Path()).string()),
        FVolumes(FRoot + "/mountinfo", FRoot + "/labels", {FRoot + "/media"}) {
    WriteBytes(FRoot + "/mountinfo", "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n");
    fs::create_directories(FRoot + "/work");
    MakeTree(FRoot + "/docs", {{"a.txt", "a"}, {"sub/b.txt", "b"}});
    MakeTree(FRoot + "/secret", {{"s.txt", "secret"}});
    Add("docs", "docs", "");
    Add("secret", "secret", "key 鍵");
    TEnvironData environ;
    environ.IsLogWrite = false;
    TRunOptions options;
    options.WorkDir = FRoot + "/work";
    TBackupRunner runner(FEntries, environ, TFileSystem::Default(), FVolumes);
    runner.SetOptions(options);
    EXPECT_TRUE(runner.ExecuteBackup(TRunSwitches()).IsSuccess());
    // The settings file stores no key: the restore must be given one.
    FEntries[1].CipherKey.clear();
    TBackupInfoListFile file;
    file.FileName = FRoot + "/a.lbk";
    file.BackupInfoList = &FEntries;
    file.Write();
    fs::remove_all(FRoot + "/docs");
    fs::remove_all(FRoot + "/secret");
  }

  void Add(const std::string& title, const std::string& name, const std::string& key) {
    auto info = std::make_unique<TBackupInfo>();
    info->Title = title;
    info->InputSourceFolder = FRoot + "/" + name;
    info->InputDestFolder = FRoot + "/bk/" + name;
    info->IsCipher = !key.empty();
    info->CipherKey = key;
    FEntries.Add(std::move(info));
  }

  // Runs the command line in this process; Stdin: the lines standard input holds.
  int Run(const std::vector<std::string>& arguments, std::vector<std::string> stdinLines = {}) {
    TRestoreCommandServices services;
    // Lines are handed out front first, then nullopt, which is how "-KEYSTDIN" meets an empty
    // input.
    services.ReadLine = [&stdinLines]() -> std::optional<std::string> {
      if (stdinLines.empty()) return std::nullopt;
      std::string line = stdinLines.front();
      stdinLines.erase(stdinLines.begin());
      return line;
    };
    // Notices are collected only to print with a failed expectation.
    services.Notice = [this](const std::string& line) { FNotices += line + "\n"; };
    services.Volumes = &FVolumes;
    services.WorkDir = FRoot + "/work";
    services.HomeFolder = FRoot + "/home";
    return RunRestoreCommandLine(ParseRestoreCommandLine(arguments), services);
  }

  test::TTempDir FTemp;
  std::string FRoot;
  TLinuxVolumes FVolumes;
  TBackupInfoList FEntries;
  std::string FNotices;
};

TEST_F(RestoreCommandLineTest, ExitStatusesTellScriptsWhatHappened) {
  const std::string lbk = "-RESTORE:" + FRoot + "/a.lbk";
  struct TCase {
    const char* Title;
    std::vector<std::string> Arguments;
    std::vector<std::string> Stdin;
    int Status;
  };
  const TCase cases[] = {
      {"no such settings file", {"-RESTORE:" + FRoot + "/none.lbk"}, {}, 2},
      {"a key is needed and none given", {lbk}, {}, 2},
      {"-KEYSTDIN with nothing on standard input", {lbk, "-KEYSTDIN"}, {}, 2},
      {"an unknown option", {lbk, "-ALLDELET"}, {}, 2},
      {"half a folder pair", {"-SOURCE:" + FRoot + "/bk/docs"}, {}, 2},
      {"an unknown title", {lbk, "-TITLE:nothing"}, {}, 2},
      {"the folder pair's backup is missing", {"-SOURCE:" + FRoot + "/gone", "-DEST:" + FRoot + "/t"}, {}, 2},
      {"one entry restored", {lbk, "-TITLE:docs"}, {}, 0},
      {"every entry, with the key from standard input", {lbk, "-KEYSTDIN", "-ALWAYS"}, {"key 鍵"}, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Title);
    FNotices.clear();
    EXPECT_EQ(Run(c.Arguments, c.Stdin), c.Status) << FNotices;
  }
  EXPECT_EQ(ReadTree(FRoot + "/docs"), (TTree{{"a.txt", "a"}, {"sub/b.txt", "b"}}));
  EXPECT_EQ(ReadBytes(FRoot + "/secret/s.txt"), "secret");

  // A typed key CP932 cannot hold would be another key ("?ódź鍵?"): refused before
  // anything is restored, with the words that refuse a stored one.
  fs::remove_all(FRoot + "/docs");
  FNotices.clear();
  EXPECT_EQ(Run({lbk, "-KEYSTDIN", "-ALWAYS"}, {"Łódź鍵🔑"}), 2);
  EXPECT_NE(FNotices.find(kKeyNotCp932Message), std::string::npos) << FNotices;
  EXPECT_FALSE(fs::exists(FRoot + "/docs"));
  // The docs entry needs no key, so it restores with no standard input.
  EXPECT_EQ(Run({lbk, "-TITLE:docs"}), 0);

  // One of two entries cannot be restored: 1, and the other one is restored all the same.
  fs::remove_all(FRoot + "/bk/secret");
  fs::remove(FRoot + "/docs/a.txt");
  EXPECT_EQ(Run({lbk, "-KEYSTDIN"}, {"key 鍵"}), 1);
  EXPECT_EQ(ReadBytes(FRoot + "/docs/a.txt"), "a");
  // A folder pair creates its missing target.
  EXPECT_EQ(Run({"-SOURCE:" + FRoot + "/bk/docs", "-DEST:" + FRoot + "/new/place"}), 0);
  EXPECT_EQ(ReadTree(FRoot + "/new/place"), (TTree{{"a.txt", "a"}, {"sub/b.txt", "b"}}));
}

#ifdef KIVRESTORE_EXE
// The real program restores with no display at all, the key on its standard input.
TEST_F(RestoreCommandLineTest, TheProgramRestoresWithoutADisplay) {
  WriteBytes(FRoot + "/key.txt", "key 鍵\n");
  // The child clears the display variables, reads the key file as standard input, writes standard
  // error to a file and runs the program; _exit(127) is reached only if execl fails.
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) ::unsetenv(name);
    ::setenv("XDG_CACHE_HOME", (FRoot + "/cache").c_str(), 1);
    const int in = ::open((FRoot + "/key.txt").c_str(), O_RDONLY);
    const int err = ::open((FRoot + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(in, 0);
    ::dup2(err, 2);
    const std::string restore = "-RESTORE:" + FRoot + "/a.lbk";
    ::execl(KIVRESTORE_EXE, KIVRESTORE_EXE, restore.c_str(), "-KEYSTDIN", nullptr);
    ::_exit(127);
  }
  int status = 0;
  // The exit status must be 0, and both trees must be recreated from the settings file.
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadBytes(FRoot + "/stderr.txt");
  EXPECT_EQ(ReadTree(FRoot + "/docs"), (TTree{{"a.txt", "a"}, {"sub/b.txt", "b"}}));
  EXPECT_EQ(ReadBytes(FRoot + "/secret/s.txt"), "secret");
}
#endif

}  // namespace
}  // namespace kiv
