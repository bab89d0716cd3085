/*
 * Checks command-line handling shared by the programs. CheckOptions validates arguments against an
 * option table, and LaunchRequestOf picks help or version. HandleLaunchArguments decides between
 * printing, exiting and going on. UsageText lays out the usage text, and CanShowWindow and
 * StartWindowProgram depend on display variables. Program() builds a TProgramInfo over kRows, so
 * one table holds both prefix-named and exact-named options.
 */
#include "automation/ProgramLauncher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "TestSupport.h"
#include "automation/CommandLine.h"

namespace kiv {
namespace {

// A program with each kind of row: prefix names (as KivBackup's), exact names with and
// without values (as KivRestore's).
constexpr TOptionRow kRows[] = {
    {"AUTO", TOptionValue::ovOptional, "設定ファイル", "画面なしで実行"},
    {"RESTORE", TOptionValue::ovRequired, "設定ファイル.lbk", "リストア", false},
    {"ALWAYS", TOptionValue::ovNone, "", "常に上書き", false},
    {"WINMIN", TOptionValue::ovNone, "", "最小化"},
};

// The two Synopsis entries become the first two usage lines; Options points at the static kRows.
TProgramInfo Program() {
  TProgramInfo program;
  program.Name = "KivTest";
  program.Version = "9.8.7";
  program.Synopsis = {"[オプション]...", "-RESTORE:設定ファイル.lbk"};
  program.Description = "試験用";
  program.Options = kRows;
  return program;
}

// Prefix rows accept longer words and any letter case: "/AUTOMATIC" matches AUTO and
// "-WinMin:ignored" matches WINMIN. A shorter word like "-AUT" does not match. Rows flagged false
// need the exact name. A required value that is missing or empty is reported with the row's
// synopsis form.
TEST(ProgramLauncherTest, OptionsAreCheckedAgainstTheTable) {
  struct TCase {
    std::vector<std::string> Arguments;
    std::string Problem;  // empty: the program goes on
  };
  const TCase cases[] = {
      {{"-auto:/home/u/a.lbk", "/AUTOMATIC", "-WinMin:ignored", "plain.lbk"}, ""},
      {{"-RESTORE:a.lbk", "-always"}, ""},
      {{"-AUT:x.lbk"}, "不明なオプションです: -AUT:x.lbk"},
      {{"--AUTO"}, "不明なオプションです: --AUTO"},
      {{"-"}, "不明なオプションです: -"},
      {{"-RESTOREX:a.lbk"}, "不明なオプションです: -RESTOREX:a.lbk"},  // an exact name
      {{"-RESTORE"}, "オプションに値がありません: -RESTORE (-RESTORE:設定ファイル.lbk)"},
      {{"-restore:"}, "オプションに値がありません: -restore: (-RESTORE:設定ファイル.lbk)"},
      {{"-ALWAYS:yes"}, "このオプションに値は指定できません: -ALWAYS:yes"},
      // The first mistake is the one told.
      {{"-RESTORE:a.lbk", "-NOSUCH", "-RESTORE"}, "不明なオプションです: -NOSUCH"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Arguments.front());
    // CheckOptions returns an empty string when the arguments pass, otherwise the first problem
    // found.
    EXPECT_EQ(CheckOptions(Program(), c.Arguments), c.Problem);
  }
  // A folder right below the root looks like an option and is a path.
  EXPECT_EQ(CheckOptions(Program(), {"/tmp"}), "");
  // The two lines differ only in whether the path exists on the machine running the test.
  EXPECT_EQ(CheckOptions(Program(), {"/no-such-folder-here"}), "不明なオプションです: /no-such-folder-here");
}

// Help wins over everything, even after --version and a bad option. Version wins over bad options.
// Only the exact lowercase spellings count.
TEST(ProgramLauncherTest, HelpAndVersionComeBeforeEverythingElse) {
  struct TCase {
    std::vector<std::string> Arguments;
    TLaunchRequest Request;
  };
  const TCase cases[] = {
      {{"--help"}, TLaunchRequest::lrHelp},
      {{"-h"}, TLaunchRequest::lrHelp},
      {{"-?"}, TLaunchRequest::lrHelp},
      {{"/?"}, TLaunchRequest::lrHelp},
      {{"--version", "-NOSUCH", "-h"}, TLaunchRequest::lrHelp},
      {{"-NOSUCH", "--version"}, TLaunchRequest::lrVersion},
      {{"-H", "--HELP", "-help"}, TLaunchRequest::lrRun},  // the exact forms only
      {{}, TLaunchRequest::lrRun},
  };
  for (const TCase& c : cases) EXPECT_EQ(LaunchRequestOf(c.Arguments), c.Request);

  std::ostringstream out, err;
  // --version prints "Name Version" and returns 0. Help prints the usage to out. A bad option
  // returns kExitUsage and writes "Name: problem", a blank line and the usage to err. Valid
  // options return nullopt, so the caller goes on running.
  EXPECT_EQ(HandleLaunchArguments(Program(), {"--version"}, out, err), 0);
  EXPECT_EQ(out.str(), "KivTest 9.8.7\n");
  out.str("");
  EXPECT_EQ(HandleLaunchArguments(Program(), {"-?"}, out, err), 0);
  EXPECT_EQ(out.str(), UsageText(Program()));
  EXPECT_EQ(err.str(), "");
  out.str("");
  EXPECT_EQ(HandleLaunchArguments(Program(), {"-AUT:x.lbk"}, out, err), kExitUsage);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "KivTest: 不明なオプションです: -AUT:x.lbk\n\n" + UsageText(Program()));
  EXPECT_EQ(HandleLaunchArguments(Program(), {"-WINMIN"}, out, err), std::nullopt);
}

// Optional values show as [:value], and the help and version rows follow the table rows in the
// same column.
TEST(ProgramLauncherTest, UsageHasOneAlignedLinePerOption) {
  const std::string usage = UsageText(Program());
  EXPECT_EQ(usage.rfind("使い方: KivTest [オプション]...\n        KivTest -RESTORE:設定ファイル.lbk\n試験用\n", 0), 0u)
      << usage;
  // "-RESTORE:設定ファイル.lbk" is 25 columns wide (Japanese characters take two), the
  // widest; every description starts two columns after it.
  for (const std::string line : {"  -AUTO[:設定ファイル]       画面なしで実行\n",
                                 "  -RESTORE:設定ファイル.lbk  リストア\n",
                                 "  -ALWAYS                    常に上書き\n",
                                 "  -h, --help                 この使い方を表示します\n",
                                 "  --version                  バージョンを表示します\n"}) {
    EXPECT_NE(usage.find(line), std::string::npos) << line << usage;
  }
  // KivBackup's table: every option the parser knows is in its usage.
  const std::string backup = UsageText(KivBackupProgramInfo("1"));
  // Each row name of the parser's table must start a usage line after two spaces.
  for (const TOptionRow& row : kCommandLineOptions) {
    EXPECT_NE(backup.find("\n  -" + std::string(row.Name)), std::string::npos) << row.Name;
  }
}

TEST(ProgramLauncherTest, AWindowIsTriedOnlyWhereADisplayIsNamed) {
  struct TCase {
    std::vector<std::string> Set;
    bool CanShow;
  };
  const TCase cases[] = {
      {{}, false},
      {{"DISPLAY"}, true},
      {{"WAYLAND_DISPLAY"}, true},
      {{"QT_QPA_PLATFORM"}, true},  // offscreen, vnc: the window program finds out
  };
  for (const TCase& c : cases) {
    // The lookup returns ":1" only for the names in Set, so each case sets exactly one display
    // variable or none.
    TLinuxSystemInfo system([&](const std::string& name) {
      return std::find(c.Set.begin(), c.Set.end(), name) != c.Set.end() ? ":1" : "";
    }, "/home/u");
    EXPECT_EQ(CanShowWindow(system), c.CanShow) << c.Set.size();
    // StartWindowProgram is only reached without a display, so this test never opens a window. It
    // must return kExitNoDisplay and print NoDisplayMessage.
    if (c.CanShow) continue;
    std::ostringstream err;
    char program[] = "KivTest";
    char* argv[] = {program, nullptr};
    EXPECT_EQ(StartWindowProgram(Program(), "KivTestWindow", 1, argv, err, system), kExitNoDisplay);
    EXPECT_EQ(err.str(), NoDisplayMessage("KivTest") + "\n");
  }
}

}  // namespace
}  // namespace kiv
