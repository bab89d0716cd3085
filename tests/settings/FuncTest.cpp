/*
 * Tests the expansion of bracketed tokens in folder names, the splitting of WPD names, and string
 * tokenizing, all against a fake machine. The fixture wires a fake system info over a fixed
 * environment map, fake volume and desktop-entry lookups, and a fixed clock into one
 * TInDirectContext. It also writes two INI files under a temporary folder for the INI_ tokens to
 * read. In the tables, an empty expected result marks a name that the expansion rejects as a
 * whole.
 */
#include "settings/Func.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "TestSupport.h"
#include "platform/TextCodec.h"

namespace kiv {
namespace {

using test::TTempDir;
using test::WriteBytes;

// The Linux system info over a fixed environment, with fixed program folder and names.
class TFakeSystemInfo : public TLinuxSystemInfo {
 public:
  // The lambda captures this and reads FEnv only when it is called, so the base must not call it
  // while it is being constructed, because FEnv is initialized after the base.
  TFakeSystemInfo(std::map<std::string, std::string> env, std::string home)
      : TLinuxSystemInfo(
            [this](const std::string& name) {
              // An unset name reads as empty, and the <ENV_UNSET> row expects the whole name to
              // fail because of it.
              const auto it = FEnv.find(name);
              return it == FEnv.end() ? std::string() : it->second;
            },
            std::move(home)),
        FEnv(std::move(env)) {}
  std::string ProgramFolder() override { return "/opt/kiv"; }
  std::string ComputerName() override { return "host1"; }
  std::string UserName() override { return "taro"; }

 private:
  std::map<std::string, std::string> FEnv;
};

class TFakeVolumes : public TLinuxVolumes {
 public:
  std::string FindMountByLabel(const std::string& label) override {
    // Only BACKUP resolves; any other label returns empty, which makes the <VOL_NONE> row fail as
    // a whole.
    return label == "BACKUP" ? "/media/u/BACKUP" : std::string();
  }
};

class TFakeDesktopEntries : public TLinuxDesktopEntries {
 public:
  TFakeDesktopEntries() : TLinuxDesktopEntries({}) {}
  std::string FindApplicationFolder(const std::string& name) override {
    if (name == "editor") {
      return "/usr/lib/editor";
    }
    // The lookup key uses a forward slash, so the <APP_sub\\tool> row passes only if backslashes
    // are converted before the lookup.
    return name == "sub/tool" ? "/opt/tool" : std::string();
  }
};

class FuncTest : public ::testing::Test {
 protected:
  // LOOP names itself, GROW adds a character on each round, and TWICE doubles on each round, to
  // test that expansion stops. LONG and JUST sit on either side of the 1023-character limit.
  FuncTest()
      : Info({{"XDG_CONFIG_HOME", Temp / "cfg"},
              {"DATA", "/srv/data"},
              {"LOOP", "<ENV_LOOP>"},
              {"GROW", "x<ENV_GROW>"},
              {"TWICE", "<ENV_TWICE>/<ENV_TWICE>"},
              {"NESTED", "<SLF>/nested"},
              {"LONG", std::string(1024, 'x')},
              {"JUST", std::string(1023, 'y')}},
             Temp / "home") {
    Context.SystemInfo = &Info;
    Context.Volumes = &Volumes;
    Context.DesktopEntries = &Desktop;
    // A fixed clock makes the DAT_ rows give the same text on every run.
    Context.Clock = [] { return EncodeDateTime(2024, 3, 5, 7, 8, 9); };
    std::filesystem::create_directories(Temp / "home/Documents/sub");
    // A plain CRLF INI under the Documents folder, which the INI_ rows reach through
    // <WIN_マイドキュメント>.
    WriteBytes(Temp / "home/Documents/sub/a.ini", "[Paths]\r\nTarget=/mnt/target\r\n");
    // UTF-16LE with a byte-order mark and a colon in its name, so an INI_ token must quote the
    // path to tell it apart from the section and key separators.
    WriteBytes(Temp / "x:y.ini", "\xFF\xFE" + Utf8ToUtf16LE("[場所]\r\n先=/mnt/先\r\n"));
  }

  TTempDir Temp;
  TFakeSystemInfo Info;
  TFakeVolumes Volumes;
  TFakeDesktopEntries Desktop;
  TInDirectContext Context;
};

TEST_F(FuncTest, GetInDirectFolderExpandsTokens) {
  const std::string home = Temp / "home";
  const std::string quotedIni = "\"" + (Temp / "x:y.ini") + "\"";
  const struct {
    std::string Name;
    std::string Expected;
    // Most rows run without a settings file; only the LBK rows set one.
    std::string SettingsFile = "";
  } cases[] = {
      {"/home/u/backup", "/home/u/backup"},
      {"", ""},
      {"<WIN_マイドキュメント>/backup", home + "/Documents/backup"},
      {"<win_マイドキュメント>/backup", ""},  // the kind is compared exactly
      {"<WIN_マイ書類>/backup", ""},          // no such special folder
      {"<WIN_Windows ディレクトリ>", ""},     // no Linux counterpart
      {"<SLF>/data", "/opt/kiv/data"},
      {"a>b<SLF>", "a>b<SLF>"},  // first ">" before first "<": unchanged
      {"<SLF/data", "<SLF/data"},
      {"/b/<DAT_yyyy>/<DAT_mm>", "/b/2024/03"},
      {"/b/<DAT_yyyymmdd>_<DAT_hh:mm>", "/b/20240305_07:08"},
      {"<WPD_Phone>DCIM/Camera", "<WPD_Phone>DCIM/Camera"},
      {"<INP>", ""},
      {"<INP>/sub", ""},
      {"<>", ""},
      {"<XYZ_a>", ""},
      {"<SYS_computername>/x", "host1/x"},
      {"<SYS_UserName>", "taro"},
      {"<SYS_HOSTNAME>", ""},
      {"<ENV_DATA>+<env_Data>", "/srv/data+/srv/data"},  // every occurrence, any case
      {"<ENV_NESTED>/x", "/opt/kiv/nested/x"},  // a value's own token expands in turn
      {"<ENV_LOOP>", ""},                       // would never end
      {"<ENV_GROW>", ""},
      {"<ENV_TWICE>", ""},  // doubles with every expansion: must stop, not fill memory
      {"<ENV_UNSET>/x", ""},
      {"<ENV_LONG>", ""},  // longer than 1023 characters
      {"<ENV_JUST>", std::string(1023, 'y')},
      {"<REG_HKEY_CURRENT_USER\\Software\\Kiv:Dir>", ""},  // no registry here
      {"<INI_[WIN_マイドキュメント]/sub/a.ini:Paths:Target>/x", "/mnt/target/x"},
      {"<INI_[WIN_マイドキュメント]/sub/a.ini:paths:TARGET>", "/mnt/target"},
      {"<INI_[WIN_マイドキュメント]/sub/a.ini:Paths:Missing>", ""},
      {"<INI_[DAT_yyyy]/sub/a.ini:Paths:Target>", ""},  // not a place
      {"<INI_[WIN_none]/sub/a.ini:Paths:Target>", ""},
      {"<INI_" + quotedIni + ":場所:先>/y", "/mnt/先/y"},
      {"<INI_" + quotedIni + ":場所>", ""},
      {"<INI_/no/quotes.ini:a:b>", ""},
      {"<VOL_BACKUP>/kiv", "/media/u/BACKUP/kiv"},
      {"<VOL_NONE>/kiv", ""},
      {"<APP_editor>", "/usr/lib/editor"},
      {"<APP_sub\\tool>/x", "/opt/tool/x"},  // Windows separators of old settings files
      {"<APP_missing>", ""},
      {"<SLF>/<LBK>", "/opt/kiv/LBK"},
      {"<SLF>/<LBK>", "/opt/kiv/毎日", "/home/u/設定/毎日.lbk"},
      {"<LBK>", "a.b", "/x/a.b.lbk"},
  };
  for (const auto& c : cases) {
    // This is reset on every row so that a settings file never leaks into the next case. The LBK
    // rows show that LBK becomes the file's base name with only the last extension removed
    // (/x/a.b.lbk gives a.b), or the literal LBK when no file is set.
    Context.SettingsFileName = c.SettingsFile;
    EXPECT_EQ(GetInDirectFolder(c.Name, Context), c.Expected)
        << c.Name << " with settings file \"" << c.SettingsFile << "\"";
  }
}

// The overloads without a context use the real machine, so only results that do not depend on the
// host are checked.
TEST(InDirectFolderTest, DefaultContextUsesTheRealMachine) {
  EXPECT_EQ(GetInDirectFolder("/plain/path"), "/plain/path");
  EXPECT_EQ(GetInDirectFolder("<SLF>/data"), TSystemInfo::Default().ProgramFolder() + "/data");
  // The default context has no settings file, so LBK stays as literal text.
  EXPECT_EQ(GetInDirectFolder("<LBK>"), "LBK");
}

// Any "<" and any ">" in either order count here, although the expansion leaves "a>b<SLF>"
// unchanged.
TEST(InDirectFolderTest, IsInDirectFolderNeedsBothBrackets) {
  EXPECT_TRUE(IsInDirectFolder("<SLF>/x"));
  EXPECT_TRUE(IsInDirectFolder("a>b<"));
  EXPECT_FALSE(IsInDirectFolder("<SLF"));
  EXPECT_FALSE(IsInDirectFolder("/plain"));
}

TEST(InDirectFolderTest, WpdNamesSplitIntoDeviceAndPath) {
  const struct {
    const char* Name;
    bool Ok;
    const char* Device;
    const char* Path;
  } cases[] = {
      {"<WPD_Phone>DCIM/Camera", true, "Phone", "DCIM/Camera"},
      {"<WPD_My Phone>", true, "My Phone", ""},
      {"<WPD_カメラ>/内部ストレージ", true, "カメラ", "/内部ストレージ"},
      {"<WPD_>DCIM", false, "", ""},
      {"<WPD_Phone", false, "", ""},
      {"<wpd_Phone>DCIM", false, "", ""},
      {"/plain", false, "", ""},
  };
  for (const auto& c : cases) {
    // Both outputs are seeded with a marker, so each rejected name must leave them untouched.
    std::string device = "untouched";
    std::string path = "untouched";
    EXPECT_EQ(GetWpdInDirectFolder(c.Name, device, path), c.Ok) << c.Name;
    EXPECT_EQ(device, c.Ok ? c.Device : "untouched") << c.Name;
    EXPECT_EQ(path, c.Ok ? c.Path : "untouched") << c.Name;
  }
}

TEST(StringTokenTest, SplitsAtEveryDelimiter) {
  const struct {
    std::string Text;
    std::string Delimiter;
    int MaxIndex;
    int Count;
    std::vector<std::string> Tokens;
  } cases[] = {
      {"", "\t", 10, 1, {""}},
      {"a\t\tb", "\t", 10, 3, {"a", "", "b"}},
      {"\ta\t", "\t", 10, 3, {"", "a", ""}},
      {"a,b,c,d", ",", 1, 4, {"a", "b"}},  // pieces past MaxIndex dropped, still counted
      {"a,b", ",", -1, 2, {}},
      {"a::b:c", "::", 10, 2, {"a", "b:c"}},
      {"a,b", "", 10, 1, {"a,b"}},
      {"日本\t語", "\t", 10, 2, {"日本", "語"}},
  };
  for (const auto& c : cases) {
    // Three stale entries are seeded to show that the vector is rebuilt. It ends up holding
    // min(count, MaxIndex + 1) pieces, so MaxIndex -1 leaves it empty, while the return value
    // still counts every piece.
    std::vector<std::string> tokens = {"old", "old", "old"};
    EXPECT_EQ(StringToken(c.Text, c.Delimiter, tokens, c.MaxIndex), c.Count) << c.Text;
    EXPECT_EQ(tokens, c.Tokens) << c.Text;
  }
}

TEST(StringTokenTest, ArrayIsFilledAfresh) {
  std::array<std::string, 256> tokens;
  tokens.fill("old");
  // The fixed-size array cannot shrink, so slots past the last piece are cleared to empty instead
  // of keeping "old".
  EXPECT_EQ(StringToken("a\t\tb", "\t", tokens, 255), 3);
  EXPECT_EQ(tokens[0], "a");
  EXPECT_EQ(tokens[1], "");
  EXPECT_EQ(tokens[2], "b");
  EXPECT_EQ(tokens[3], "");
  EXPECT_EQ(tokens[255], "");

  // A MaxIndex past the array's end is held to it.
  const std::string many(300, ',');
  // 300 commas make 301 pieces. The count reports all 301, although only 256 slots get written.
  EXPECT_EQ(StringToken(many, ",", tokens, 1000), 301);
}

}  // namespace
}  // namespace kiv
