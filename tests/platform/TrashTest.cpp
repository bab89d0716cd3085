/*
 * Tests TLinuxTrash, which moves files, folders and links into a freedesktop-style trash. The item
 * goes into a files/ folder, and a .trashinfo file in info/ records the percent-encoded original
 * path and the deletion time. Each test works under a temporary root holding a fake home, and the
 * home trash sits under the given data home, else under home/.local/share. TOtherVolumeTrash
 * overrides the volume checks so that items go to a top-folder trash instead: either the shared
 * .Trash/uid or the private .Trash-uid.
 */
#include "platform/Trash.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "TestSupport.h"

namespace kiv {
namespace {

using test::Link;
using test::MakeTree;
using test::Mode;
using test::ModeOf;
using test::TMeta;
using test::TTree;

using test::ReadBytes;
using test::TTempDir;
using test::WriteBytes;

namespace fs = std::filesystem;

class TrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Resolved once, so every path the tests build and compare uses the same spelling of the root.
    FRoot = fs::canonical(FDir.Path()).string();
    MakeTree(FRoot, {{"home/"}, {"work/one/"}, {"work/two/"}});
  }
  std::string TrashFolder() const { return FRoot + "/home/.local/share/Trash"; }

  TTempDir FDir;
  std::string FRoot;
};

TEST_F(TrashTest, MovesFileIntoHomeTrashWithInfoFile) {
  const std::string file = FRoot + "/work/a b 日本%.txt";
  WriteBytes(file, "contents");
  // An empty data home makes the trash fall back to home/.local/share/Trash.
  TLinuxTrash trash(FRoot + "/home", "");
  ASSERT_TRUE(trash.MoveToTrash(file));

  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(ReadBytes(TrashFolder() + "/files/a b 日本%.txt"), "contents");
  const std::string info = ReadBytes(TrashFolder() + "/info/a b 日本%.txt.trashinfo");
  // The space, each UTF-8 byte and % are percent-encoded in Path=, and DeletionDate is a date and
  // time to the second with no zone.
  const std::regex expected(
      "\\[Trash Info\\]\nPath=" + FRoot +
      "/work/a%20b%20%E6%97%A5%E6%9C%AC%25\\.txt\n"
      "DeletionDate=\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\n");
  EXPECT_TRUE(std::regex_match(info, expected)) << info;
  // The trash folder that was created is private to the user.
  EXPECT_EQ(ModeOf(TrashFolder()) & 0777, 0700u);
}

TEST_F(TrashTest, ClashingNamesGetNumberedAndLeftoversAreKept) {
  MakeTree(FRoot + "/work", {{"one/a.txt", "one"}, {"two/a.txt", "two"}, {"a.txt", "three"}});
  TLinuxTrash trash(FRoot + "/home", "");
  ASSERT_TRUE(trash.MoveToTrash(FRoot + "/work/one/a.txt"));
  ASSERT_TRUE(trash.MoveToTrash(FRoot + "/work/two/a.txt"));
  // A file left in files/ without its info file keeps its name.
  WriteBytes(TrashFolder() + "/files/a.3.txt", "leftover");
  // a.txt and a.2.txt are already taken, and a.3.txt exists in files/, so the third item becomes
  // a.4.txt.
  ASSERT_TRUE(trash.MoveToTrash(FRoot + "/work/a.txt"));

  EXPECT_EQ(ReadBytes(TrashFolder() + "/files/a.txt"), "one");
  EXPECT_EQ(ReadBytes(TrashFolder() + "/files/a.2.txt"), "two");
  EXPECT_EQ(ReadBytes(TrashFolder() + "/files/a.3.txt"), "leftover");
  EXPECT_EQ(ReadBytes(TrashFolder() + "/files/a.4.txt"), "three");
  EXPECT_NE(ReadBytes(TrashFolder() + "/info/a.2.txt.trashinfo")
                .find("Path=" + FRoot + "/work/two/a.txt\n"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(TrashFolder() + "/info/a.3.txt.trashinfo"));
  EXPECT_TRUE(fs::exists(TrashFolder() + "/info/a.4.txt.trashinfo"));
}

TEST_F(TrashTest, FoldersAndLinksMoveAsThemselves) {
  MakeTree(FRoot + "/work", {{"tree/sub/f", "x"},
                            {"target.txt", "kept"},
                            {"link", Link(FRoot + "/work/target.txt")}});
  TLinuxTrash trash(FRoot + "/home", FRoot + "/data");
  // A trailing slash still names the folder, which moves whole with its contents.
  ASSERT_TRUE(trash.MoveToTrash(FRoot + "/work/tree/"));
  // The link itself moves, and its target stays where it was.
  ASSERT_TRUE(trash.MoveToTrash(FRoot + "/work/link"));
  // XDG_DATA_HOME decides where the home trash is.
  EXPECT_EQ(ReadBytes(FRoot + "/data/Trash/files/tree/sub/f"), "x");
  EXPECT_TRUE(fs::is_symlink(FRoot + "/data/Trash/files/link"));
  EXPECT_EQ(ReadBytes(FRoot + "/work/target.txt"), "kept");
  EXPECT_FALSE(trash.MoveToTrash(FRoot + "/work/missing"));
  EXPECT_FALSE(trash.MoveToTrash(""));
}

// Pretends that FRoot/vol is another volume, so the top-folder trash is used.
class TOtherVolumeTrash : public TLinuxTrash {
 public:
  TOtherVolumeTrash(const std::string& root, std::string top)
      : TLinuxTrash(root + "/home", ""), FTop(std::move(top)) {}

 protected:
  // Override points MoveToTrash uses to choose between the home trash and a top-folder trash.
  bool IsOnHomeVolume(const std::string&) override { return false; }
  std::string TopDirOf(const std::string&) override { return FTop; }

 private:
  std::string FTop;
};

TEST_F(TrashTest, OtherVolumeUsesPrivateTopFolderTrash) {
  const std::string top = FRoot + "/vol";
  const std::string uid = std::to_string(::getuid());
  fs::create_directories(top);
  WriteBytes(top + "/x.txt", "x");
  TOtherVolumeTrash trash(FRoot, top);
  ASSERT_TRUE(trash.MoveToTrash(top + "/x.txt"));
  EXPECT_EQ(ReadBytes(top + "/.Trash-" + uid + "/files/x.txt"), "x");
  // The private top-folder trash .Trash-uid is created with mode 0700 too.
  EXPECT_EQ(ModeOf(top + "/.Trash-" + uid) & 0777, 0700u);
  EXPECT_NE(ReadBytes(top + "/.Trash-" + uid + "/info/x.txt.trashinfo")
                .find("Path=" + top + "/x.txt\n"),
            std::string::npos);
  // Nothing is created in the home trash when the top-folder trash takes the item.
  EXPECT_FALSE(fs::exists(TrashFolder()));
}

TEST_F(TrashTest, SharedTrashOnlyWhenStickyAndNotALink) {
  const std::string uid = std::to_string(::getuid());
  const struct {
    const char* Name;
    bool Sticky;
    bool AsLink;
    bool UsesShared;
  } cases[] = {
      {"sticky", true, false, true},
      {"plain", false, false, false},
      {"linked", true, true, false},
  };
  for (const auto& c : cases) {
    const std::string top = FRoot + "/" + c.Name;
    // In the linked case the real folder lives beside top and top/.Trash links to it, so a
    // per-user folder made through the link would show up under shared.
    const std::string shared = c.AsLink ? FRoot + "/" + c.Name + "-real" : top + "/.Trash";
    const TMeta sharedMode = Mode(c.Sticky ? 01777 : 0777);
    MakeTree(FRoot, c.AsLink ? TTree{{std::string(c.Name) + "-real/", {}, sharedMode},
                                     {std::string(c.Name) + "/.Trash", Link(shared)},
                                     {std::string(c.Name) + "/f", c.Name}}
                             : TTree{{std::string(c.Name) + "/.Trash/", {}, sharedMode},
                                     {std::string(c.Name) + "/f", c.Name}});
    TOtherVolumeTrash trash(FRoot, top);
    ASSERT_TRUE(trash.MoveToTrash(top + "/f")) << c.Name;
    // A usable shared trash holds a per-user folder named by the uid; otherwise the private
    // .Trash-uid is made beside it.
    const std::string where = c.UsesShared ? top + "/.Trash/" + uid : top + "/.Trash-" + uid;
    EXPECT_EQ(ReadBytes(where + "/files/f"), c.Name) << c.Name;
    // Checks that the per-user folder under the shared trash was created only when used, and never
    // through the link.
    EXPECT_EQ(fs::exists(shared + "/" + uid), c.UsesShared) << c.Name;
  }
}

TEST_F(TrashTest, NoUsableTrashLeavesTheFile) {
  const std::string top = FRoot + "/vol";
  // Something planted in place of the trash folder is never used.
  MakeTree(top, {{".Trash-" + std::to_string(::getuid()), "not a folder"}, {"x.txt", "x"}});
  TOtherVolumeTrash trash(FRoot, top);
  // A regular file named .Trash-uid blocks the private trash and there is no shared one, so the
  // move fails and the file stays.
  EXPECT_FALSE(trash.MoveToTrash(top + "/x.txt"));
  EXPECT_EQ(ReadBytes(top + "/x.txt"), "x");
}

TEST(TrashEncodeTest, PercentEncodesAllButUnreservedBytes) {
  // Slashes stay, while the space, each UTF-8 byte and % become uppercase %XX.
  EXPECT_EQ(TrashPercentEncode("/tmp/a b/日本%.txt"), "/tmp/a%20b/%E6%97%A5%E6%9C%AC%25.txt");
  // Letters, digits, -, _, ., ~ and slashes pass through, while # and ? are encoded.
  EXPECT_EQ(TrashPercentEncode("/A-z_0.9~/#?"), "/A-z_0.9~/%23%3F");
}

}  // namespace
}  // namespace kiv
