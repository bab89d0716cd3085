// Every program started as a new user starts it over SSH: no display variables, no Qt
// platform named, help and version asked, options mistyped or left without their value.
// Each answer is a text and an exit status, never a window and never an abort.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "TestSupport.h"

namespace kiv {
namespace {

using test::ReadBytes;
using test::TTempDir;

struct TProgram {
  const char* Name;
  const char* Path;
  const char* ShortHelp;  // each program tried with another short form of "--help"
};

const TProgram kPrograms[] = {
    {"KivBackup", KIVBACKUP_EXE, "-h"},
    {"KivRestore", KIVRESTORE_EXE, "-?"},
    {"KivDecode", KIVDECODE_EXE, "/?"},
};

using TExit = test::TProgramExit;

class LauncherTest : public ::testing::Test {
 protected:
  // Runs Path with Arguments in an environment with a home and nothing else, plus Extra
  // ("NAME=value"), standard input empty.
  TExit Run(const std::string& path, std::vector<std::string> arguments,
            std::vector<std::string> extra = {}) const {
    std::vector<std::string> environment = {
        "HOME=" + (FDir / "home"), "XDG_CONFIG_HOME=" + (FDir / "config"),
        "XDG_CACHE_HOME=" + (FDir / "cache"), "XDG_RUNTIME_DIR=" + FDir.Path().string(),
        "PATH=/usr/bin:/bin"};
    environment.insert(environment.end(), extra.begin(), extra.end());
    arguments.insert(arguments.begin(), path);
    return test::RunProgram(std::move(arguments), std::move(environment), FDir / "run");
  }

  static bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }

  TTempDir FDir;
};

TEST_F(LauncherTest, HelpAndVersionAnswerOnStandardOutput) {
  for (const TProgram& program : kPrograms) {
    for (const char* help : {"--help", program.ShortHelp}) {
      SCOPED_TRACE(std::string(program.Name) + " " + help);
      const TExit exit = Run(program.Path, {help});
      EXPECT_EQ(exit.Status, 0) << exit.Err;
      EXPECT_TRUE(Contains(exit.Out, std::string("使い方: ") + program.Name)) << exit.Out;
      EXPECT_TRUE(Contains(exit.Out, "--version")) << exit.Out;
      EXPECT_EQ(exit.Err, "");
    }
    // Help wins over a mistyped option beside it.
    EXPECT_EQ(Run(program.Path, {"-NOSUCH", "--help"}).Status, 0) << program.Name;
    const TExit version = Run(program.Path, {"--version"});
    EXPECT_EQ(version.Status, 0) << program.Name;
    EXPECT_TRUE(Contains(version.Out, std::string(program.Name) + " 3.")) << version.Out;
  }
  // Each program's usage lists its own options, one line each.
  EXPECT_TRUE(Contains(Run(KIVBACKUP_EXE, {"--help"}).Out, "\n  -AUTO[:設定ファイル]"));
  EXPECT_TRUE(Contains(Run(KIVRESTORE_EXE, {"--help"}).Out, "\n  -RESTORE:設定ファイル.lbk"));
  EXPECT_TRUE(Contains(Run(KIVDECODE_EXE, {"--help"}).Out, "\n  -DECODE:パス"));
}

TEST_F(LauncherTest, MistakesGiveTheUsageAndStatusTwo) {
  struct TCase {
    const char* Program;
    std::vector<std::string> Arguments;
    std::string Message;
  };
  const TCase cases[] = {
      {KIVBACKUP_EXE, {"-AUT:x.lbk"}, "不明なオプションです: -AUT:x.lbk"},
      {KIVBACKUP_EXE, {"--AUTO"}, "不明なオプションです: --AUTO"},
      {KIVBACKUP_EXE, {"/WINMIN", "-NOSUCH"}, "不明なオプションです: -NOSUCH"},
      {KIVRESTORE_EXE, {"-AUT:x.lbk"}, "不明なオプションです: -AUT:x.lbk"},
      {KIVRESTORE_EXE, {"-RESTORE"}, "オプションに値がありません: -RESTORE"},
      {KIVRESTORE_EXE, {"-RESTORE:"}, "オプションに値がありません: -RESTORE:"},
      {KIVRESTORE_EXE, {"-TITLE:docs"}, "-TITLE は -RESTORE"},
      {KIVRESTORE_EXE, {"-ALWAYS"}, "-ALWAYS は -RESTORE"},
      {KIVRESTORE_EXE, {"-RESTORE:a.lbk", "-ALWAYS:yes"}, "値は指定できません: -ALWAYS:yes"},
      {KIVRESTORE_EXE, {"-SOURCE:/tmp"}, "使い方"},  // -DEST missing
      {KIVDECODE_EXE, {"-AUT:x.lbk"}, "不明なオプションです: -AUT:x.lbk"},
      {KIVDECODE_EXE, {"-DECODE"}, "オプションに値がありません: -DECODE"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Program) + " " + c.Arguments.front());
    const TExit exit = Run(c.Program, c.Arguments);
    EXPECT_TRUE(exit.IsExited);
    EXPECT_EQ(exit.Status, 2) << exit.Err;
    EXPECT_TRUE(Contains(exit.Err, c.Message)) << exit.Err;
    EXPECT_TRUE(Contains(exit.Err, "使い方")) << exit.Err;
  }
}

TEST_F(LauncherTest, AWindowWithoutADisplayIsOneLineAndStatusThree) {
  for (const TProgram& program : kPrograms) {
    SCOPED_TRACE(program.Name);
    const TExit exit = Run(program.Path, {});
    EXPECT_TRUE(exit.IsExited) << exit.Status;
    EXPECT_EQ(exit.Status, 3);
    EXPECT_TRUE(Contains(exit.Err, std::string(program.Name) + ": 画面")) << exit.Err;
    EXPECT_EQ(std::count(exit.Err.begin(), exit.Err.end(), '\n'), 1) << exit.Err;
  }
  // A Qt platform named but unable to start (X11 without a display): the window program
  // tells it the same way instead of aborting.
  for (const TProgram& program : kPrograms) {
    SCOPED_TRACE(std::string(program.Name) + " with QT_QPA_PLATFORM=xcb");
    const TExit exit = Run(program.Path, {}, {"QT_QPA_PLATFORM=xcb"});
    EXPECT_TRUE(exit.IsExited) << exit.Status;
    EXPECT_EQ(exit.Status, 3) << exit.Err;
    EXPECT_TRUE(Contains(exit.Err, std::string(program.Name) + ": 画面")) << exit.Err;
    EXPECT_EQ(std::count(exit.Err.begin(), exit.Err.end(), '\n'), 1) << exit.Err;  // Qt's own lines held back
  }
}

// The programs a command line runs never load the window library: their dynamic section
// names no Qt library, while their window programs do.
TEST_F(LauncherTest, CommandLineProgramsLinkNoQt) {
  if (::system("command -v readelf >/dev/null 2>&1") != 0) GTEST_SKIP() << "readelf missing";
  const auto needed = [](const std::string& path) {
    std::string text;
    FILE* pipe = ::popen(("readelf -d '" + path + "'").c_str(), "r");
    if (pipe == nullptr) return text;
    char buffer[4096];
    while (const size_t count = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, count);
    ::pclose(pipe);
    return text;
  };
  for (const TProgram& program : kPrograms) {
    SCOPED_TRACE(program.Name);
    const std::string path = program.Path;
    const std::string dynamic = needed(path);
    ASSERT_TRUE(Contains(dynamic, "NEEDED")) << dynamic;
    EXPECT_FALSE(Contains(dynamic, "libQt")) << dynamic;
    EXPECT_TRUE(Contains(needed(path + "Window"), "libQt6Widgets")) << "the check sees Qt where it is";
  }
}

}  // namespace
}  // namespace kiv
