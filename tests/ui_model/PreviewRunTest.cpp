// The preview step of a run over real folders: what the user leaves in the plan is what
// the run does; a cancel copies, deletes and records nothing.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "automation/ExecuteBackup.h"
#include "automation/RunInteraction.h"
#include "engine/run/BackupPlan.h"
#include "ui/model/FileTree.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;
using test::WriteBytes;
using TLines = std::vector<std::string>;

// Every file and folder below Root, relative, sorted.
TLines Listing(const std::string& root) {
  // Folders get a trailing "/" so expected lists can tell them from files, and sorting makes the
  // result independent of the iteration order.
  TLines lines;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    lines.push_back(fs::relative(entry.path(), root).string() + (entry.is_directory() ? "/" : ""));
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Removes the folder at Path from a tree of Records (and Folders) built as a pane does.
void RemoveFolder(std::span<TBackupFileInfo* const> records, TFolderList* folders,
                  const std::string& path, TBackupPlan& plan) {
  // The tree holds folder nodes only when a folder list is given, and OpenAll makes every node
  // visible. The first node whose path equals Path is removed, and the records it held are dropped
  // from the plan's views.
  TFileTree tree;
  tree.Build(records, folders, folders != nullptr);
  tree.OpenAll();
  for (int node = 0; node < tree.NodeCount(); ++node) {
    if (tree.Node(node).Path != path) continue;
    const TFileTreeRemoval removal = tree.RemoveFolder(node);
    plan.RemoveFromViews(std::span<const TFileInfo* const>(removal.Records));
    return;
  }
  FAIL() << "no node " << path;
}

// The person at the screen, who only ever sees the preview.
class TPreviewOnly : public TRunInteraction {
 public:
  std::function<bool(TBackupPlan& plan)> OnPreview;
  bool IsShown = false;
  std::vector<std::string> Errors;
  void ShowError(const std::string& message) override { Errors.push_back(message); }
  // No cipher key is offered, and every overwrite question is answered with oaStop.
  std::optional<std::string> AskCipherKey() override { return std::nullopt; }
  TOverwriteAnswer AskOverwrite(const TOverwriteQuestion&) override {
    return TOverwriteAnswer::oaStop;
  }
  bool Preview(TBackup& backup) override {
    // IsShown records that the preview was reached at all, which the memory-saving case expects to
    // stay false.
    IsShown = true;
    return OnPreview(backup.Plan());
  }
};

struct TPreviewCase {
  const char* Title;
  bool IsMemorySaving = false;
  // What the user does in the preview; its result is the button pressed.
  std::function<bool(TBackupPlan& plan, const std::string& root)> Preview;
  TLines Dest;
  bool IsLogged = false;
  bool IsPreviewShown = true;
};

TEST(PreviewRunTest, TheRunDoesWhatThePreviewLeaves) {
  const TPreviewCase cases[] = {
      {.Title = "cancel",
       .Preview = [](TBackupPlan&, const std::string&) { return false; },
       .Dest = {"old.txt"}},
      {.Title = "OK with nothing removed",
       .Preview = [](TBackupPlan&, const std::string&) { return true; },
       .Dest = {"a/", "a/s/", "a/s/deep.txt", "a/x.txt", "ab/", "ab/y.txt", "top.txt"},
       .IsLogged = true},
      {.Title = "OK after removing folder a, its folders to create and the deletion",
       .Preview =
           [](TBackupPlan& plan, const std::string& root) {
             // These removals drop the copy of src/a's files, the creation of dst/a, and the
             // deletion of files and folders under dst. That is why old.txt survives in Dest while
             // ab/ and top.txt are still copied.
             RemoveFolder(plan.CopyFileList(), nullptr, root + "/src/a", plan);
             RemoveFolder({}, &plan.CopyFolderList(), root + "/dst/a", plan);
             RemoveFolder(plan.DeleteFileList(), &plan.DeleteFolderList(), root + "/dst", plan);
             return true;
           },
       .Dest = {"ab/", "ab/y.txt", "old.txt", "top.txt"},
       .IsLogged = true},
      {.Title = "a memory-saving run refuses the preview",
       .IsMemorySaving = true,
       .Preview = [](TBackupPlan&, const std::string&) { return true; },
       .Dest = {"old.txt"},
       .IsPreviewShown = false},
  };
  for (const TPreviewCase& c : cases) {
    SCOPED_TRACE(c.Title);
    test::TTempDir temp;
    // The canonical form of the temporary path is used so that paths built from root, such as root
    // + "/src/a", are in resolved form.
    const std::string root = fs::canonical(temp.Path()).string();
    for (const char* file : {"src/a/x.txt", "src/a/s/deep.txt", "src/ab/y.txt", "src/top.txt",
                             "dst/old.txt"}) {
      fs::create_directories(fs::path(root + "/" + file).parent_path());
      WriteBytes(root + "/" + file, file);
    }
    // A mountinfo file with one root mount, plus label and media places under the temporary
    // folder, gives TLinuxVolumes a fixed view of the mounts.
    WriteBytes(root + "/mountinfo", "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n");
    TBackupInfoList entries;
    auto entry = std::make_unique<TBackupInfo>();
    entry->Title = "entry";
    entry->InputSourceFolder = root + "/src";
    entry->InputDestFolder = root + "/dst";
    // Mirroring makes old.txt, which exists only in the destination, a deletion candidate, so the
    // OK case without removals ends without it.
    entry->BackupCondition.IsMirroring = true;
    entries.Add(std::move(entry));
    TEnvironData environ;
    // With logging on, an existing run.log shows the run went past the preview, whereas a cancel
    // or a refused preview leaves no log.
    environ.IsLogWrite = true;
    environ.LogFileName = root + "/run.log";
    TLinuxVolumes volumes(root + "/mountinfo", root + "/labels", {root + "/media"});
    TBackupRunner runner(entries, environ, TFileSystem::Default(), volumes);
    TInDirectContext context;
    context.Volumes = &volumes;
    runner.SetInDirectContext(context);
    TPreviewOnly person;
    person.OnPreview = [&](TBackupPlan& plan) { return c.Preview(plan, root); };
    runner.SetInteraction(&person);
    TRunSwitches switches;
    switches.IsPreview = true;
    switches.IsSilent = false;  // only a visible run shows a preview
    switches.IsMemorySaving = c.IsMemorySaving;
    const TRunResult result = runner.ExecuteBackup(switches);

    EXPECT_EQ(person.IsShown, c.IsPreviewShown);
    EXPECT_EQ(Listing(root + "/dst"), c.Dest);
    EXPECT_EQ(fs::exists(root + "/run.log"), c.IsLogged);
    // A refused preview reports exactly one message, kPreviewMemorySavingMessage, and also passes
    // it to ShowError.
    if (!c.IsPreviewShown) {
      ASSERT_EQ(result.Messages.size(), 1u);
      EXPECT_EQ(result.Messages[0], kPreviewMemorySavingMessage);
      EXPECT_EQ(person.Errors, result.Messages);  // shown to the person
    }
  }
}

}  // namespace
}  // namespace kiv
