/*
 * Tests TLinuxSystemInfo, which resolves named special folders, the app data and work folders, the
 * user name and environment values from an injected environment lookup and home folder. The
 * fixture feeds a map as the environment and a never-created temporary path as home, so results
 * depend only on those inputs and on files written below the temporary folder. The last test
 * checks process facts of the real machine through TSystemInfo::Default.
 */
#include "platform/SystemInfo.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>

#include "TestSupport.h"

namespace kiv {
namespace {

using test::TTempDir;

// A system info whose environment is a fixed map and whose home is a temporary folder.
class SystemInfoTest : public ::testing::Test {
 protected:
  TLinuxSystemInfo Make() {
    return TLinuxSystemInfo(
        [this](const std::string& name) {
          const auto it = Env.find(name);
          return it == Env.end() ? std::string() : it->second;
        },
        Home());
  }
  // Only a path: the folder itself is never created, and none of the expectations need it to
  // exist.
  std::string Home() const { return Temp / "home"; }

  TTempDir Temp;
  std::map<std::string, std::string> Env;
};

TEST_F(SystemInfoTest, SpecialFoldersFollowXdgUserDirsAndBaseDirectories) {
  const std::string config = Temp / "cfg";
  const std::string data = Temp / "data";
  std::filesystem::create_directories(config);
  // The trailing slash is given on purpose, since the expected folders below use config without
  // it, so the code must drop it.
  Env["XDG_CONFIG_HOME"] = config + "/";
  Env["XDG_DATA_HOME"] = data;
  // Exercises the user-dirs.dirs parsing: a comment line, $HOME expansion, an absolute value, a
  // value that is only $HOME/, a relative value and a repeated key.
  test::WriteBytes(config + "/user-dirs.dirs",
                   "# written by xdg-user-dirs-update\n"
                   "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n"
                   "XDG_MUSIC_DIR=\"/srv/music\"\n"
                   "XDG_DESKTOP_DIR=\"$HOME/\"\n"
                   "XDG_TEMPLATES_DIR=\"relative/path\"\n"
                   "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  TLinuxSystemInfo info = Make();
  const std::string home = Home();

  const struct {
    const char* Name;
    std::string Expected;
  } cases[] = {
      {"マイドキュメント", home + "/Dokumente"},  // the last assignment wins
      {"マイミュージック", "/srv/music"},
      {"マイピクチャ", home + "/Pictures"},       // missing key: default
      {"デスクトップ", home},                     // "$HOME/" is the home itself
      {"テンプレート", home + "/Templates"},      // unusable value: default
      {"Application Data", config},
      {"Local Application Data", data},
      {"プログラム", data + "/applications"},
      {"スタートメニュー", data + "/applications"},
      {"スタートアップ", config + "/autostart"},
      {"AllUsers スタートメニュー", "/usr/share/applications"},
      {"AllUsers プログラム", "/usr/share/applications"},
      {"AllUsers スタートアップ", "/etc/xdg/autostart"},
      {"Profile フォルダ", home},
      {"AllUsers ドキュメント", ""},
      {"Windows ディレクトリ", ""},
      {"Windows System ディレクトリ", ""},
      {"Program Files フォルダ", ""},
      {"お気に入り", ""},
      {"NetHood", ""},
      {"マイドキュメント ", ""},  // names must match exactly
      {"application data", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(info.SpecialFolder(c.Name), c.Expected) << c.Name;
  }
}

TEST_F(SystemInfoTest, DefaultsWithoutXdgVariablesOrUserDirsFile) {
  Env["XDG_CONFIG_HOME"] = "relative/config";  // not absolute: ignored
  // With no usable XDG_CONFIG_HOME and no user-dirs.dirs, each folder falls back to its fixed name
  // below home.
  TLinuxSystemInfo info = Make();
  const std::string home = Home();
  EXPECT_EQ(info.SpecialFolder("マイドキュメント"), home + "/Documents");
  EXPECT_EQ(info.SpecialFolder("マイミュージック"), home + "/Music");
  EXPECT_EQ(info.SpecialFolder("マイピクチャ"), home + "/Pictures");
  EXPECT_EQ(info.SpecialFolder("デスクトップ"), home + "/Desktop");
  EXPECT_EQ(info.SpecialFolder("Application Data"), home + "/.config");
  EXPECT_EQ(info.SpecialFolder("Local Application Data"), home + "/.local/share");
  EXPECT_EQ(info.SpecialFolder("スタートアップ"), home + "/.config/autostart");
  EXPECT_EQ(info.AppDataFolder(), home + "/.config/Trellmoor/KivBackup");
  EXPECT_EQ(info.HomeFolder(), home);
}

TEST_F(SystemInfoTest, AppDataFolderFollowsXdgConfigHome) {
  Env["XDG_CONFIG_HOME"] = "/opt/cfg";
  // The app data folder is the config home with a fixed two-level suffix appended.
  EXPECT_EQ(Make().AppDataFolder(), "/opt/cfg/Trellmoor/KivBackup");
}

// Working files of a run go to a folder of the user's own, never the program folder.
TEST_F(SystemInfoTest, WorkFolderIsTheUsersCacheElseTheRuntimeFolder) {
  struct TCase {
    const char* Title;
    std::string CacheHome;
    std::string Home;
    std::string RuntimeDir;
    std::string Expected;
  };
  // The cache home's trailing slash is not doubled in the result. The runtime-folder fallback
  // appends only the last suffix part, and a home of "/" counts as no home.
  const TCase cases[] = {
      {"cache home", "/var/cache/u/", "/home/u", "", "/var/cache/u/Trellmoor/KivBackup"},
      {"default below home", "", "/home/u", "/run/user/1", "/home/u/.cache/Trellmoor/KivBackup"},
      {"relative cache home ignored", "cache", "/home/u", "", "/home/u/.cache/Trellmoor/KivBackup"},
      {"no home: runtime folder", "", "", "/run/user/1", "/run/user/1/KivBackup"},
      {"the root is nobody's folder", "/", "/", "/run/user/1", "/run/user/1/KivBackup"},
      {"nothing at all", "", "", "", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Title);
    const std::map<std::string, std::string> env = {{"XDG_CACHE_HOME", c.CacheHome},
                                                    {"XDG_RUNTIME_DIR", c.RuntimeDir}};
    // env.at throws for any other name, so this also holds WorkFolder to reading only
    // XDG_CACHE_HOME and XDG_RUNTIME_DIR.
    TLinuxSystemInfo info([&env](const std::string& name) { return env.at(name); }, c.Home);
    EXPECT_EQ(info.WorkFolder(), c.Expected);
  }
}

TEST_F(SystemInfoTest, EveryListedNameIsDistinctAndKnown) {
  const auto& names = SpecialFolderNames();
  // Converting to a set drops duplicates, so equal sizes mean no name appears twice.
  EXPECT_EQ(std::set<std::string_view>(names.begin(), names.end()).size(), names.size());
  EXPECT_EQ(names[0], "マイドキュメント");
  EXPECT_EQ(names[29], "Profile フォルダ");
  EXPECT_EQ(names[31], "PrintHood");
  // The names with a counterpart, by their list position; the rest expand to empty.
  const std::set<size_t> mapped = {0, 1, 2, 3, 6, 7, 11, 12, 14, 15, 21, 22, 23, 29};
  TLinuxSystemInfo info = Make();
  for (size_t i = 0; i < names.size(); ++i) {
    // Each name expands to something exactly when its index is in mapped. For example, index 29
    // gives the home and index 31 gives an empty string.
    EXPECT_EQ(info.SpecialFolder(std::string(names[i])).empty(), mapped.count(i) == 0)
        << names[i];
  }
}

TEST_F(SystemInfoTest, UserNameFromEnvironmentElsePasswordDatabase) {
  Env["USER"] = "taro";
  EXPECT_EQ(Make().UserName(), "taro");
  // Without USER the name comes from the password entry of the real user id, so this half depends
  // on the machine running it.
  Env.erase("USER");
  const passwd* entry = getpwuid(getuid());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(Make().UserName(), entry->pw_name);
}

TEST_F(SystemInfoTest, EnvironmentValueGoesThroughTheLookup) {
  Env["KIV_TEST"] = "value";
  TLinuxSystemInfo info = Make();
  EXPECT_EQ(info.EnvironmentValue("KIV_TEST"), "value");
  EXPECT_EQ(info.EnvironmentValue("KIV_UNSET"), "");
}

TEST(SystemInfoProcessTest, ProcessFactsOfTheRealMachine) {
  TSystemInfo& info = TSystemInfo::Default();
  const std::string folder = info.ProgramFolder();
  ASSERT_FALSE(folder.empty());
  // The program folder comes without a trailing slash and must hold the platform_tests binary.
  EXPECT_NE(folder.back(), '/');
  EXPECT_TRUE(std::filesystem::exists(folder + "/platform_tests"));
  // Zero-filled and passed one byte short, so the name stays null-terminated even if gethostname
  // truncates it.
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof(host) - 1), 0);
  EXPECT_EQ(info.ComputerName(), host);
  EXPECT_GT(info.FreePhysicalMemory(), 0);
}

}  // namespace
}  // namespace kiv
