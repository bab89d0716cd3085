// The small helpers of the entry dialogs: the token menu, the drive list and the log-in
// test.
#include <gtest/gtest.h>

#include <map>

#include "TestSupport.h"
#include "ui/model/InDirectMenu.h"
#include "ui/model/NetworkLoginCheck.h"
#include "ui/model/VolumeLabelGet.h"

namespace kiv {
namespace {

using test::TTempDir;
using test::WriteBytes;

// Searches only the top level of the menu, not sub-items, and returns the first item with that
// caption or nullptr.
const TInDirectMenuItem* FindItem(const std::vector<TInDirectMenuItem>& menu, const std::string& caption) {
  for (const TInDirectMenuItem& item : menu) {
    if (item.Caption == caption) return &item;
  }
  return nullptr;
}

TEST(InDirectMenuTest, ItemsAndWhatTheyDo) {
  const std::vector<TInDirectMenuItem>& menu = InDirectMenu();
  EXPECT_EQ(FindItem(menu, "レジストリ"), nullptr);  // no registry here

  const TInDirectMenuItem* browse = FindItem(menu, "フォルダ選択");
  ASSERT_NE(browse, nullptr);
  EXPECT_EQ(browse->Action, TInDirectAction::iaBrowseFolder);
  // A browsed folder loses its trailing separator, but the root stays "/".
  EXPECT_EQ(ApplyBrowsedFolder("/media/u/"), "/media/u");
  EXPECT_EQ(ApplyBrowsedFolder("/"), "/");

  const TInDirectMenuItem* program = FindItem(menu, "KivBackupがインストールされるフォルダ");
  ASSERT_NE(program, nullptr);
  // The program-folder item replaces the old text entirely, while the INI and system items further
  // down append to the existing text.
  EXPECT_EQ(ApplyInDirectItem("/old", *program), "<SLF>");

  const TInDirectMenuItem* folders = FindItem(menu, "Windowsディレクトリ");
  ASSERT_NE(folders, nullptr);
  // The folder submenu has 32 entries, and the combo list offers the same number of tokens, ending
  // with the PrintHood token.
  ASSERT_EQ(folders->Items.size(), 32u);
  EXPECT_EQ(folders->Items[0].Caption, "マイドキュメント");
  EXPECT_EQ(ApplyInDirectItem("", folders->Items[0]), "<WIN_マイドキュメント>");
  EXPECT_EQ(InDirectComboItems().size(), 32u);
  EXPECT_EQ(InDirectComboItems()[31], "<WIN_PrintHood>");

  const TInDirectMenuItem* ini = FindItem(menu, "INIファイル");
  ASSERT_NE(ini, nullptr);
  ASSERT_EQ(ini->Items.size(), 2u);
  EXPECT_EQ(ApplyInDirectItem("/x", ini->Items[0]), "/x<INI_\"(フルパス名)\":(Section):(Key)>");
  // The INI template asks for the preview to be cleared, and the user-name item asks for a
  // refresh.
  EXPECT_EQ(ini->Items[0].Preview, TInDirectPreview::ipClear);

  const TInDirectMenuItem* system = FindItem(menu, "システム情報");
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(ApplyInDirectItem("/b/", system->Items[1]), "/b/<SYS_UserName>");
  EXPECT_EQ(system->Items[1].Preview, TInDirectPreview::ipRefresh);
  ASSERT_NE(FindItem(menu, "ユーザー入力"), nullptr);
  // The user-input item carries the <INP> token as its text.
  EXPECT_EQ(FindItem(menu, "ユーザー入力")->Text, "<INP>");
}

TEST(InDirectMenuTest, Preview) {
  // An environment lookup that knows only DATA.
  TLinuxSystemInfo systemInfo(
      [](const std::string& name) { return name == "DATA" ? std::string("/data") : std::string(); },
      "/home/u");
  TInDirectContext context;
  context.SystemInfo = &systemInfo;
  // Only text whose token can be expanded now gets a preview; plain text, unknown variables, user
  // input and registry tokens all give empty text.
  EXPECT_EQ(InDirectPreviewText("<ENV_DATA>/backup", context), "/data/backup");
  EXPECT_EQ(InDirectPreviewText("/plain", context), "");
  EXPECT_EQ(InDirectPreviewText("<ENV_NONE>/x", context), "");
  EXPECT_EQ(InDirectPreviewText("<INP>", context), "");
  EXPECT_EQ(InDirectPreviewText("<REG_HKEY_CURRENT_USER\\a:b>", context), "");
}

TEST(VolumeLabelGetTest, DrivesWithoutPseudoFileSystems) {
  TTempDir dir;
  // Lines in the kernel's mountinfo format: the mount point is the fifth field, the file system
  // type follows the " - " separator, and spaces in paths are escaped as \040.
  WriteBytes(dir / "mountinfo",
             "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
             "23 22 0:21 / /proc rw - proc proc rw\n"
             "24 22 0:22 / /sys rw - sysfs sysfs rw\n"
             "25 24 0:23 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
             "26 22 0:5 / /dev rw - devtmpfs udev rw\n"
             "27 26 0:24 / /dev/pts rw - devpts devpts rw\n"
             "28 22 0:25 / /run rw - tmpfs tmpfs rw\n"
             "29 22 0:26 / /var/lib/docker/overlay2/x/merged rw - overlay overlay rw\n"
             "30 22 7:0 / /snap/core/1 ro - squashfs /dev/loop0 ro\n"
             "31 22 8:17 / /media/u/USB\\040Disk rw - vfat /dev/sdb1 rw\n"
             "32 22 8:2 / /home rw - ext4 /dev/sda2 rw\n"
             "33 22 8:17 / /media/u/USB\\040Disk rw - vfat /dev/sdb1 rw\n");
  ::mkdir((dir / "by-label").c_str(), 0755);
  // Reads the fake mountinfo and label folder instead of the system's own.
  TLinuxVolumes volumes(dir / "mountinfo", dir / "by-label");
  // Pseudo, overlay and snap mounts are dropped, the escaped space is decoded, and the USB mount
  // listed twice appears once, in the order first seen.
  EXPECT_EQ(VolumeDrives(volumes),
            (std::vector<std::string>{"/", "/media/u/USB Disk", "/home"}));

  struct TCase {
    const char* Type;
    bool IsPseudo;
  };
  // cgroup counts as pseudo, while disk file systems and cifs do not.
  for (const TCase& c : {TCase{"proc", true}, TCase{"tmpfs", true}, TCase{"overlay", true},
                         TCase{"cgroup", true}, TCase{"ext4", false}, TCase{"vfat", false},
                         TCase{"exfat", false}, TCase{"ntfs3", false}, TCase{"btrfs", false},
                         TCase{"cifs", false}}) {
    SCOPED_TRACE(c.Type);
    EXPECT_EQ(IsPseudoFileSystem(c.Type), c.IsPseudo);
  }

  TInDirectContext context;
  context.Volumes = &volumes;
  // Gives the mount point holding a local path, so /home/u resolves to /home rather than /.
  // Shares, URLs, empty text and tokens give empty text.
  EXPECT_EQ(DrivePreset("/media/u/USB Disk/backup/x", context), "/media/u/USB Disk");
  EXPECT_EQ(DrivePreset("/home/u", context), "/home");
  EXPECT_EQ(DrivePreset("//server/share/x", context), "");
  EXPECT_EQ(DrivePreset("smb://server/share", context), "");
  EXPECT_EQ(DrivePreset("", context), "");
  EXPECT_EQ(DrivePreset("<INP>/x", context), "");
}

// Shares answering from a table, recording log-ins and log-offs.
class TTableShares : public TNetworkShares {
 public:
  // The root is simply the first 14 characters, which is exactly "//server/share" in the cases.
  std::string RootOf(const std::string& folder) override { return folder.substr(0, 14); }
  bool IsReachable(const std::string& root) override { return Reachable; }
  // Records each call as text so the test can check both the order and the arguments, and returns
  // Code as the log-in result.
  int Login(const std::string& root, const std::string& user, const std::string& password) override {
    Calls += "login " + root + " " + user + " " + password + ";";
    return Code;
  }
  bool Logoff(const std::string& root) override {
    Calls += "logoff " + root + ";";
    return true;
  }
  bool Reachable = false;
  int Code = 0;
  std::string Calls;
};

TEST(NetworkLoginCheckTest, Outcomes) {
  struct TCase {
    const char* Name;
    bool IsSource;
    std::string Folder;
    bool Reachable;
    int Code;
    TLoginTestOutcome Expected;
    std::string Calls;
  };
  // An empty folder is refused before any call, with a message naming its side. An already
  // reachable root is not logged in to. A failed log-in maps code 86 to its own message and any
  // other code to the generic one. A successful log-in is followed at once by a log-off of the
  // same root.
  const TCase cases[] = {
      {"no destination", false, "", false, 0, {false, kMsgDestFolderNotSet}, ""},
      {"no source", true, "", false, 0, {false, kMsgSourceFolderNotSet}, ""},
      {"already reachable", false, "//server/share/x", true, 0, {false, kMsgAlreadyLoggedIn}, ""},
      {"wrong password", false, "//server/share/x", false, 86, {false, "指定したパスワードが無効です"},
       "login //server/share u p;"},
      {"unknown failure", false, "//server/share/x", false, 9999, {false, kMsgLoginFailed},
       "login //server/share u p;"},
      {"success logs off again", true, "//server/share/x", false, 0,
       {true, kMsgSourceLoginSucceeded}, "login //server/share u p;logoff //server/share;"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTableShares shares;
    shares.Reachable = c.Reachable;
    shares.Code = c.Code;
    // The user name and password are passed to Login unchanged, as the recorded calls show.
    const TLoginTestOutcome outcome = RunNetworkLoginTest(c.IsSource, c.Folder, "u", "p", shares);
    EXPECT_EQ(outcome.IsSuccess, c.Expected.IsSuccess);
    EXPECT_EQ(outcome.Message, c.Expected.Message);
    EXPECT_EQ(shares.Calls, c.Calls);
  }

  // Without a log-in service a share cannot be reached; a local folder counts as reached.
  TLocalNetworkShares local;
  EXPECT_EQ(local.RootOf("//server/share/a/b"), "//server/share");
  EXPECT_EQ(local.RootOf("smb://server/share/a"), "smb://server/share");
  EXPECT_EQ(RunNetworkLoginTest(false, "//server/share/a", "u", "p", local).Message, kMsgLoginFailed);
  EXPECT_EQ(RunNetworkLoginTest(false, "/tmp", "u", "p", local).Message, kMsgAlreadyLoggedIn);
}

}  // namespace
}  // namespace kiv
