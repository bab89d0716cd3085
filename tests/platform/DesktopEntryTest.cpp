/*
 * Exercises the desktop entry code. CreateShortcut writes NAME.desktop with Name, Path and a
 * quoted Exec line, and GetShortcutTarget reads the program back from the Exec key of the main
 * group. DesktopExecValue and DesktopExecWords encode and decode Exec words, and SplitCommandLine
 * splits argument text. FindApplicationFolder searches the entries under its roots, in order, for
 * a program's folder.
 */
#include "platform/DesktopEntry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "TestSupport.h"

namespace kiv {
namespace {

using test::ReadBytes;
using test::TTempDir;
using test::WriteBytes;

// A minimal entry whose fourth line is the text given, usually an Exec key.
std::string EntryWithExec(const std::string& exec) {
  return "[Desktop Entry]\nType=Application\nName=X\n" + exec + "\n";
}

TEST(DesktopEntryTest, CreateWritesEntryThatReadsBack) {
  TTempDir dir;
  TLinuxDesktopEntries entries({});
  const std::string target = "/opt/My Tools/kiv backup";
  ASSERT_TRUE(entries.CreateShortcut(dir / "autostart", "KivBackup", target,
                                     "/AUTO \"/home/u/My Settings.lbk\" 50% $HOME a\\b"));
  const std::string file = dir / "autostart/KivBackup.desktop";
  const std::string text = ReadBytes(file);
  // rfind at position 0 is a starts-with test: the file must begin with these lines, Name being
  // the shortcut name.
  EXPECT_EQ(text.rfind("[Desktop Entry]\nType=Application\nName=KivBackup\n", 0), 0u) << text;
  // Path is the folder of the target.
  EXPECT_NE(text.find("\nPath=/opt/My Tools\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Exec=\"/opt/My Tools/kiv backup\" /AUTO \"/home/u/My Settings.lbk\" "
                      "50%% \"\\\\$HOME\" \"a\\\\\\\\b\"\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(entries.GetShortcutTarget(file), target);
}

// Every argument survives the trip through the file, whatever characters it holds.
TEST(DesktopEntryTest, ExecValueRoundTripsAwkwardWords) {
  const std::vector<std::string> words = {
      "/usr/bin/prog", "plain", "with space", "quote\"d", "back\\slash", "100%", "$VAR",
      "`cmd`", "tab\there", "", "semi;colon", "日本語 フォルダ", "%f"};
  const std::string value = DesktopExecValue(words);
  EXPECT_EQ(value.find('\n'), std::string::npos);
  // The list holds an empty word, a tab, a literal "%f" and multibyte text; each must come back
  // unchanged from the single line.
  EXPECT_EQ(DesktopExecWords(value), words);
}

TEST(DesktopEntryTest, ReadsTargetFromHandWrittenEntries) {
  TTempDir dir;
  TLinuxDesktopEntries entries({});
  const struct {
    const char* Content;
    const char* Target;
  } cases[] = {
      {"Exec=\"/opt/My App/run\" %U", "/opt/My App/run"},
      {"Exec=/usr/bin/foo %f --flag", "/usr/bin/foo"},
      {"Exec = /usr/bin/spaced", "/usr/bin/spaced"},
      {"Exec=\"/opt/a\\\\\\\\b/x\"", "/opt/a\\b/x"},
      {"Exec=/opt/100%%/x", "/opt/100%/x"},
      {"Exec=  %F", ""},
      {"Name=no exec", ""},
  };
  // Field codes such as %U and %f are dropped, blanks around "=" are allowed, "%%" reads as "%",
  // and an Exec holding only a field code gives an empty target.
  for (const auto& c : cases) {
    WriteBytes(dir / "e.desktop", EntryWithExec(c.Content));
    EXPECT_EQ(entries.GetShortcutTarget(dir / "e.desktop"), c.Target) << c.Content;
  }
  // Only the main group counts.
  WriteBytes(dir / "e.desktop",
             "[Desktop Entry]\r\nName=X\r\nExec=/bin/main\r\n"
             "[Desktop Action new]\r\nExec=/bin/action\r\n");
  // CRLF line ends are accepted, and the later action group's Exec is ignored.
  EXPECT_EQ(entries.GetShortcutTarget(dir / "e.desktop"), "/bin/main");
  WriteBytes(dir / "e.desktop", "[Desktop Action new]\nExec=/bin/action\n");
  // Without a main group, or without the file, the target is "".
  EXPECT_EQ(entries.GetShortcutTarget(dir / "e.desktop"), "");
  EXPECT_EQ(entries.GetShortcutTarget(dir / "missing.desktop"), "");
}

TEST(DesktopEntryTest, SplitsCommandLineAtBlanksOutsideQuotes) {
  // A backslash before a quote keeps the quote as text, a pair of quotes makes an empty word, and
  // runs of blanks make no words.
  EXPECT_EQ(SplitCommandLine("  /AUTO  \"a b\" c\\\"d \"\"  "),
            (std::vector<std::string>{"/AUTO", "a b", "c\"d", ""}));
  EXPECT_TRUE(SplitCommandLine("").empty());
}

class FindApplicationTest : public ::testing::Test {
 protected:
  void Entry(const std::string& relative, const std::string& exec) {
    const std::string path = FDir / relative;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteBytes(path, EntryWithExec("Exec=" + exec));
  }
  TLinuxDesktopEntries Entries() {
    // Three roots, searched in this order, so an entry under user wins over one under system.
    return TLinuxDesktopEntries({FDir / "user", FDir / "system", FDir / "Desktop"});
  }
  TTempDir FDir;
};

TEST_F(FindApplicationTest, FirstRootAndDepthFirstOrderWin) {
  Entry("user/a/deep/Tool.desktop", "/opt/tool/bin/tool %u");
  Entry("user/b/tool.desktop", "/opt/second/tool");
  Entry("system/tool.desktop", "/usr/other/tool");
  Entry("system/Vendor/editor.desktop", "\"/opt/Vendor Editor/edit\" %F");
  Entry("Desktop/OnDesktop.desktop", "/home/u/bin/ondesktop");
  TLinuxDesktopEntries entries = Entries();
  // Both user entries are called tool; user/a/deep is reached before user/b, so its Exec folder is
  // returned, whatever the case of the name.
  EXPECT_EQ(entries.FindApplicationFolder("tool"), "/opt/tool/bin");
  EXPECT_EQ(entries.FindApplicationFolder("TOOL"), "/opt/tool/bin");
  // A sub path must appear in the entry's path; backslashes of old settings work too.
  EXPECT_EQ(entries.FindApplicationFolder("b/tool"), "/opt/second");
  EXPECT_EQ(entries.FindApplicationFolder("SYSTEM\\tool"), "/usr/other");
  EXPECT_EQ(entries.FindApplicationFolder("vendor/Editor"), "/opt/Vendor Editor");
  EXPECT_EQ(entries.FindApplicationFolder("nosuch/tool"), "");
  // A program known only from the third root is still found.
  EXPECT_EQ(entries.FindApplicationFolder("ondesktop"), "/home/u/bin");
  EXPECT_EQ(entries.FindApplicationFolder("missing"), "");
  EXPECT_EQ(entries.FindApplicationFolder(""), "");
}

TEST_F(FindApplicationTest, BareProgramNameIsLookedUpInPath) {
  Entry("user/shell.desktop", "sh -c true");
  const std::string folder = Entries().FindApplicationFolder("shell");
  ASSERT_FALSE(folder.empty());
  // The bare "sh" of the Exec line is resolved through PATH, so the folder must hold an executable
  // sh.
  EXPECT_EQ(::access((folder + "/sh").c_str(), X_OK), 0) << folder;
}

TEST_F(FindApplicationTest, CreatedShortcutIsFoundAgain) {
  TLinuxDesktopEntries entries = Entries();
  ASSERT_TRUE(entries.CreateShortcut(FDir / "Desktop", "Backup Now", "/opt/kiv/KivBackup",
                                     "-BACKUP"));
  // The shortcut name, blank included and given in lower case, finds the file CreateShortcut wrote
  // into the Desktop root.
  EXPECT_EQ(entries.FindApplicationFolder("backup now"), "/opt/kiv");
}

}  // namespace
}  // namespace kiv
