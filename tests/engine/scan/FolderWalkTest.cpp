/*
 * Checks TFolderWalk against a small real tree in a temporary folder, using a visitor that records
 * each callback as one text line so tests can check presence, counts and order. Directory walkers
 * that wrap the default one make a folder fail by name or by inode. Symbolic links created inside
 * the tree exercise link following, loop ending and avoided links. Each test sets the walker's
 * flags, order, exclusion or directory walker before calling Walk, and assigns a fresh
 * TRecordingVisitor whenever a later walk must be judged on its own. The last test runs the
 * counting and checking scanners over a looping tree.
 */
#include "engine/scan/FolderWalk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "engine/filter/FolderExclusion.h"
#include "engine/scan/FileErrorCheckFolderInfo.h"
#include "engine/scan/MinimumFolderInfo.h"
#include "platform/ErrorCode.h"
#include "settings/BackupInfo.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;
using test::WriteBytes;

// Writes down every call of the walk as one line, in order.
class TRecordingVisitor : public TFolderVisitor {
 public:
  // Each line starts with a fixed word and a relative path, and Has, Count and IndexOf match
  // against these exact strings.
  std::vector<std::string> Calls;
  std::string AvoidedRelative;  // this followed link is avoided
  int StopAfterEntries = -1;    // asks to stop once this many stop questions were asked

  // FAsked counts every question, so with StopAfterEntries at 2 the first two questions answer
  // false and the third and every later one answer true; at -1 the && stops before FAsked, so it
  // never asks to stop.
  bool IsStopRequested() override { return StopAfterEntries >= 0 && FAsked++ >= StopAfterEntries; }
  void FolderOpened(const std::string& relative) override { Calls.push_back("open " + relative); }
  void EntryFound(const std::string& relative, const TWalkEntry& entry) override {
    // Entries are recorded with the folder's relative path joined to the name, as in "entry
    // a/f.txt", so the same file reached through a link gets a different line.
    Calls.push_back("entry " + TFolderWalk::JoinRelative(relative, entry.Name));
  }
  void InvalidNameFound(const std::string& relative, const TWalkEntry& entry) override {
    // Only the escaped name is recorded, without its folder; a tab in the name shows as [09], as
    // the exclusion test expects.
    Calls.push_back("invalid " + EscapeInvalidName(entry.Name));
  }
  // Compared with the relative path the link would get, so setting AvoidedRelative to "c/toA"
  // keeps the walk out of exactly that link.
  bool IsAvoidedLink(const std::string& relative) override { return relative == AvoidedRelative; }
  void AvoidedLinkFound(const std::string& parent, std::string_view name) override {
    Calls.push_back("avoided " + TFolderWalk::JoinRelative(parent, name));
  }
  void FolderFailed(const TFolderFailure& failure) override {
    // IsListing tells a failed listing from a failed open, and LastName is the last entry read
    // before the failure, shown as '' for a failed open.
    Calls.push_back((failure.IsListing ? "read-failed " : "open-failed ") + failure.Relative +
                    " " + std::to_string(failure.Code) + " after '" +
                    std::string(failure.LastName) + "'");
  }
  void FolderDone(const std::string& relative, int code) override {
    // A zero code is left off, so a folder that ended normally reads "done a" and one whose
    // listing failed reads "done a 1392".
    Calls.push_back("done " + relative + (code != 0 ? " " + std::to_string(code) : ""));
  }

  bool Has(const std::string& call) const {
    return std::find(Calls.begin(), Calls.end(), call) != Calls.end();
  }
  int Count(const std::string& prefix) const {
    return static_cast<int>(std::count_if(Calls.begin(), Calls.end(), [&](const std::string& c) {
      return c.starts_with(prefix);
    }));
  }
  // Gives the position of the first matching call, or -1 when there is none.
  int IndexOf(const std::string& call) const {
    const auto it = std::find(Calls.begin(), Calls.end(), call);
    return it == Calls.end() ? -1 : static_cast<int>(it - Calls.begin());
  }

 private:
  // Number of stop questions asked so far; only assigning a new visitor resets it.
  int FAsked = 0;
};

// Fails opening one named folder, or the listing of one named folder after its first entry.
class TFailingWalker : public TDirectoryWalkerWrapper {
 public:
  // Every call not overridden here goes to the default directory walker through Target().
  TFailingWalker() : TDirectoryWalkerWrapper(TDirectoryWalker::Default()) {}
  std::string FailOpen;
  int Code = kErrorAccessDenied;
  uint64_t FailReadInode = 0;  // the folder whose listing fails after one entry

  int OpenSubFolder(TDirectoryHandle& parent, std::string_view name,
                    std::unique_ptr<TDirectoryHandle>& folder) override {
    // Only the bare name is compared, so a sub-folder with that name at any depth fails with Code
    // and the real walker is never asked.
    if (name == FailOpen) return Code;
    return Target().OpenSubFolder(parent, name, folder);
  }
  int ReadEntry(TDirectoryHandle& folder, TWalkEntry& entry) override {
    // Once one entry of that folder has been read, every later read there returns Code; FRead is
    // never reset, so a second listing of the same folder would fail at its first read.
    if (folder.Inode == FailReadInode && FRead) return Code;
    const int code = Target().ReadEntry(folder, entry);
    // Only a successful read arms the failure.
    if (folder.Inode == FailReadInode && code == 0) FRead = true;
    return code;
  }

 private:
  bool FRead = false;
};

class FolderWalkTest : public ::testing::Test {
 protected:
  // root/a/f.txt, root/a/b/g.txt, root/c/h.txt
  void SetUp() override {
    fs::create_directories(Temp / "root/a/b");
    fs::create_directories(Temp / "root/c");
    WriteBytes(Temp / "root/a/f.txt", "f");
    WriteBytes(Temp / "root/a/b/g.txt", "g");
    WriteBytes(Temp / "root/c/h.txt", "h");
  }
  // The string form is used both as the walk's start and as the exclusion's base.
  std::string Root() const { return Temp / "root"; }
  void Walk() { Walker.Walk(Root(), Visitor); }

  test::TTempDir Temp;
  TFolderWalk Walker;
  TRecordingVisitor Visitor;
};

TEST_F(FolderWalkTest, GuardsDecideWhichFoldersAreEntered) {
  // One case per setting of the three walker flags that matter, plus an avoided link; every case
  // walks the same tree with both links present.
  struct TCase {
    const char* Name;
    bool IsFollowLinks = true;
    bool IsEachFolderOnce = false;
    bool IsSubFolder = true;
    const char* Avoided = "";
    std::vector<std::string> Expected;
    std::vector<std::string> Unexpected;
    int FileFCount = 2;  // root/a/f.txt is reached through a and through c/toA
  };
  const TCase cases[] = {
      {.Name = "links followed, loops end silently, a second path is walked again",
       .Expected = {"entry c/toA/f.txt", "entry a/b/g.txt", "entry c/toA/b/g.txt"},
       .Unexpected = {"open a/b/up", "entry a/b/up/c/h.txt"}},
      {.Name = "each folder once, whichever path comes first",
       .IsEachFolderOnce = true,
       .Expected = {"entry c/h.txt"},
       .Unexpected = {"open a/b/up"},
       .FileFCount = 1},
      {.Name = "links not followed are entries",
       .IsFollowLinks = false,
       .Expected = {"entry c/toA", "entry a/b/up", "entry a/f.txt"},
       .Unexpected = {"open c/toA"},
       .FileFCount = 1},
      {.Name = "avoided link is reported and not entered",
       .Avoided = "c/toA",
       .Expected = {"avoided c/toA", "entry a/f.txt"},
       .Unexpected = {"open c/toA", "entry c/toA/f.txt"},
       .FileFCount = 1},
      {.Name = "no sub-folders",
       .IsSubFolder = false,
       .Expected = {"open ", "done "},
       .Unexpected = {"open a", "entry c/h.txt"},
       .FileFCount = 0},
  };
  // c/toA points back to a, giving a second path to f.txt and b/g.txt; a/b/up points to the root
  // and forms a loop.
  fs::create_directory_symlink(Temp / "root/a", Temp / "root/c/toA");
  fs::create_directory_symlink(Temp / "root", Temp / "root/a/b/up");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A fresh visitor per case empties the recorded calls and the stop counter; the walker keeps
    // its flags between cases, so each case sets all three.
    Visitor = TRecordingVisitor();
    Visitor.AvoidedRelative = c.Avoided;
    Walker.IsFollowLinks = c.IsFollowLinks;
    Walker.IsEachFolderOnce = c.IsEachFolderOnce;
    Walker.IsSubFolder = c.IsSubFolder;
    Walk();
    for (const std::string& call : c.Expected) EXPECT_TRUE(Visitor.Has(call)) << call;
    for (const std::string& call : c.Unexpected) EXPECT_FALSE(Visitor.Has(call)) << call;
    // Counts every call ending in "/f.txt" to tell how many times the single file root/a/f.txt was
    // reached, whatever the path.
    EXPECT_EQ(std::count_if(Visitor.Calls.begin(), Visitor.Calls.end(),
                            [](const std::string& call) { return call.ends_with("/f.txt"); }),
              c.FileFCount);
    // Holds in every case, loops and avoided links included: no folder is opened without also
    // being done.
    EXPECT_EQ(Visitor.Count("open "), Visitor.Count("done ")) << "every opened folder is done";
    // A walk that reached the end of every listing leaves the end-of-entries code as LastCode.
    EXPECT_EQ(Walker.LastCode(), kWalkNoMoreEntries);
  }
}

TEST_F(FolderWalkTest, ExcludedTreesAndInvalidNamesAreNotEntered) {
  // The tab makes the folder name invalid; the file inside shows whether the folder was entered.
  fs::create_directories(Temp / "root/bad\tname");
  WriteBytes(Temp / "root/bad\tname/x.txt", "x");
  TSubJectFileCondition condition;
  // A folder named "b" is not a subject, so a/b and everything below it is left out.
  condition.NoConditionList = {"b"};
  TFolderExclusion exclusion(&condition, Root(), TFileSystem::Default(),
                             TFolderOrder::foDepthFirst);
  // Only the exclusion's address is stored, so it must outlive both walks.
  Walker.Exclusion = &exclusion;
  Walker.IsInvalidNameSkipped = true;

  Walk();

  EXPECT_TRUE(Visitor.Has("invalid bad[09]name"));
  EXPECT_FALSE(Visitor.Has("entry bad\tname/x.txt"));
  EXPECT_TRUE(Visitor.Has("entry a/f.txt"));
  EXPECT_FALSE(Visitor.Has("open a/b"));

  // Without the name test such a folder is walked like any other.
  Visitor = TRecordingVisitor();
  Walker.IsInvalidNameSkipped = false;
  Walk();
  EXPECT_TRUE(Visitor.Has("entry bad\tname/x.txt"));
}

TEST_F(FolderWalkTest, SubFoldersFirstDoesEveryFolderAfterItsSubFolders) {
  Walker.Order = TWalkOrder::woSubFoldersFirst;
  Walk();
  // Four folders exist, the root, a, a/b and c, so four done calls are expected, the root's with
  // an empty relative path.
  ASSERT_EQ(Visitor.Count("done "), 4);
  EXPECT_LT(Visitor.IndexOf("done a/b"), Visitor.IndexOf("done a"));
  EXPECT_LT(Visitor.IndexOf("done a"), Visitor.IndexOf("done "));
  EXPECT_LT(Visitor.IndexOf("done c"), Visitor.IndexOf("done "));
  // The folder's own listing is read whole before any sub-folder is opened.
  EXPECT_LT(Visitor.IndexOf("entry a/f.txt"), Visitor.IndexOf("open a/b"));

  // In place, a sub-folder is walked where it is met and done before its parent goes on.
  Visitor = TRecordingVisitor();
  Walker.Order = TWalkOrder::woInPlace;
  Walk();
  EXPECT_LT(Visitor.IndexOf("open a"), Visitor.IndexOf("open a/b"));
  EXPECT_LT(Visitor.IndexOf("done a/b"), Visitor.IndexOf("done a"));
}

TEST_F(FolderWalkTest, FailedFoldersAreHandedOverAndTheWalkGoesOn) {
  // Both orders must report each failure and still walk the rest of the tree.
  for (const TWalkOrder order : {TWalkOrder::woInPlace, TWalkOrder::woSubFoldersFirst}) {
    SCOPED_TRACE(order == TWalkOrder::woInPlace ? "in place" : "sub-folders first");
    TFailingWalker failing;
    // Opening c fails with the default code, which the test expects as 5, with no last name.
    failing.FailOpen = "c";
    Walker.Walker = &failing;
    Walker.Order = order;
    Visitor = TRecordingVisitor();
    Walk();
    EXPECT_TRUE(Visitor.Has("open-failed c 5 after ''"));
    // A folder that never opened is never done.
    EXPECT_FALSE(Visitor.Has("done c"));
    EXPECT_TRUE(Visitor.Has("entry a/b/g.txt"));

    // A listing that breaks off after its first entry names that entry.
    TFailingWalker broken;
    broken.Code = kErrorFileCorrupt;
    struct stat st {};
    // The inode of root/a names the folder whose listing breaks after its first entry.
    ASSERT_EQ(::stat((Temp / "root/a").c_str(), &st), 0);
    broken.FailReadInode = st.st_ino;
    Walker.Walker = &broken;
    Visitor = TRecordingVisitor();
    Walk();
    // Matched by prefix because which entry comes first, f.txt or b, depends on the listing order.
    ASSERT_EQ(Visitor.Count("read-failed a 1392 after '"), 1);
    EXPECT_TRUE(Visitor.Has("done a 1392"));
    EXPECT_TRUE(Visitor.Has("entry c/h.txt"));
    // The broken folder is still done, with the failure code, and before the root.
    EXPECT_LT(Visitor.IndexOf("done a 1392"), Visitor.IndexOf("done "));
    if (order == TWalkOrder::woSubFoldersFirst) {
      // The sub-folders of a listing that failed are not walked: it may have missed some.
      EXPECT_FALSE(Visitor.Has("open a/b"));
    }
    // Both failing walkers are local to this loop pass, so the pointer is set back before they are
    // destroyed.
    Walker.Walker = &TDirectoryWalker::Default();
  }
}

TEST_F(FolderWalkTest, MissingRootIsOneFailureAndStopEndsTheWalkAtOnce) {
  // The root itself cannot be opened: exactly one failure with an empty relative path, and no open
  // or done call.
  Walker.Walk(Temp / "missing", Visitor);
  EXPECT_EQ(Visitor.Calls, std::vector<std::string>{"open-failed  2 after ''"});

  for (const TWalkOrder order : {TWalkOrder::woInPlace, TWalkOrder::woSubFoldersFirst}) {
    Visitor = TRecordingVisitor();
    // The third stop question ends the walk, so at most two entries are recorded and no folder is
    // finished.
    Visitor.StopAfterEntries = 2;
    Walker.Order = order;
    Walk();
    EXPECT_TRUE(Walker.IsStopped());
    EXPECT_EQ(Visitor.Count("done "), 0) << "a stopped walk finishes no folder";
    EXPECT_LE(Visitor.Count("entry "), 2);
  }
}

// Every scanner that counts or checks follows links but ends link loops: each file once.
TEST_F(FolderWalkTest, CountAndCheckEndLinkLoops) {
  // Only the loop link is made, so three files exist and each must be counted once.
  fs::create_directory_symlink(Temp / "root", Temp / "root/a/b/up");
  TMinimumFolderInfo count;
  count.Name = Root();
  count.IsSilent = true;
  // A loop that was not ended would reach the root's files again and push the count above 3.
  count.GetInfo();
  EXPECT_EQ(count.TotalFileCount(), 3);

  // The only file with a very old modification time, so it alone must be listed, and only once
  // despite the loop.
  fs::create_directories(Temp / "root/c/old");
  WriteBytes(Temp / "root/c/old/o.txt", "o");
  test::SetMTime(Temp / "root/c/old/o.txt", 100'000'000);  // 1973: before the lower bound
  TFileErrorCheckFolderInfo check;
  check.Name = Root();
  check.IsSilent = true;
  check.GetInfo();
  EXPECT_EQ(check.ErrorFileList(), std::vector<std::string>{Temp / "root/c/old/o.txt"});
}

}  // namespace
}  // namespace kiv
