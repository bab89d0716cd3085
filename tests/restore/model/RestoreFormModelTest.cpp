// KivRestore's window rules without the window: the questions before a restore, in their
// order, and what it tells at the end.

#include "restore/model/RestoreFormModel.h"

#include <gtest/gtest.h>

#include "ScriptedAsker.h"
#include "TestSupport.h"
#include "platform/KivError.h"
#include "engine/records/BackgroundWork.h"
#include "settings/BackupInfoListFile.h"

namespace kiv {
namespace {

using test::TScriptedAsker;

// The model reports this notice through the asker when ACL copy is set, so the test expects it
// among the asked texts right after the confirmation.
constexpr const char* kACLCopyNotice = "オプション「ACLCOPY」はこの版ではまだ使用できないため無視します";

// The constructor writes a settings file with three entries, so each test starts with a real file
// to read. The choice vectors in the tests index those entries in the order they were added.
class RestoreFormModelTest : public ::testing::Test {
 protected:
  // Entry order is docs, secret, archive. A choice such as {true, false, false} therefore selects
  // only docs.
  RestoreFormModelTest() {
    // A plain entry, an encrypted copy and an encrypted zip, none with its key stored.
    TBackupInfoList entries;
    Add(entries, "docs", false, false);
    Add(entries, "secret", true, false);
    Add(entries, "archive", true, true);
    TBackupInfoListFile file;
    file.FileName = SettingsFile();
    file.BackupInfoList = &entries;
    // The file goes to disk before any test calls Prepare. BackupInfoList points at the local
    // list, which is only used during this Write.
    file.Write();
  }

  // IsCipher marks an encrypted entry and IsArchiver marks a zip. The two flags together decide
  // whether a chosen entry's key lands in CopyKey or ArchiveKey.
  static void Add(TBackupInfoList& entries, const std::string& title, bool isCipher, bool isZip) {
    auto info = std::make_unique<TBackupInfo>();
    info->Title = title;
    info->InputSourceFolder = "/home/u/" + title;
    info->InputDestFolder = "/backup/" + title;
    info->IsCipher = isCipher;
    info->IsArchiver = isZip;
    entries.Add(std::move(info));
  }

  // Every test uses the same file name inside the fixture's temp folder, and SettingsForm points
  // at it.
  std::string SettingsFile() const { return FTemp / "a.lbk"; }

  // Only SettingsFile is set. The tests treat a default form as settings-file mode, because only
  // the folder form sets IsSettingsFile to false.
  TRestoreForm SettingsForm() const {
    TRestoreForm form;
    form.SettingsFile = SettingsFile();
    return form;
  }

  // Members are built in declaration order. The temp folder therefore exists before the
  // constructor body writes into it, and FAsker exists before FModel is built from it.
  test::TTempDir FTemp;
  TScriptedAsker FAsker;
  TRestoreFormModel FModel{FAsker};
};

TEST_F(RestoreFormModelTest, QuestionsComeInTheirOrderAndStopAtTheFirstRefusal) {
  // Confirm, Choices and Keys are queues the scripted asker takes from in turn. Asked records each
  // question: kRestoreConfirmText, then "entries" for the selection, then "key" for each key
  // prompt.
  struct TCase {
    const char* Name;
    TRestoreForm Form;
    std::deque<TAskAnswer> Confirm;
    std::deque<std::optional<std::vector<bool>>> Choices;
    std::deque<std::optional<std::string>> Keys;
    std::vector<std::string> Asked;
    std::vector<std::string> Titles;  // of the order's entries; empty: no order
    std::optional<std::string> CopyKey;
    std::optional<std::string> ArchiveKey;
  };
  TRestoreForm folders;
  folders.IsSettingsFile = false;
  folders.SourceFolder = "/backup/docs";
  folders.DestFolder = "/home/u/docs";
  // plainOnly keeps only docs and zipOnly keeps only archive, so no encrypted copy entry is chosen
  // in either case.
  const std::vector<bool> all = {true, true, true}, plainOnly = {true, false, false},
                          zipOnly = {false, false, true};
  // Keys are taken in the order the prompts come. In the first case "copy key" answers the secret
  // entry and lands in CopyKey, and "zip key" answers archive and lands in ArchiveKey.
  const TCase cases[] = {
      {.Name = "all answered: selection, then the copy's key, then the zip's", .Form = SettingsForm(),
       .Confirm = {TAskAnswer::aaYes}, .Choices = {all}, .Keys = {"copy key", "zip key"},
       .Asked = {kRestoreConfirmText, "entries", "key", "key"}, .Titles = {"docs", "secret", "archive"},
       .CopyKey = "copy key", .ArchiveKey = "zip key"},
      {.Name = "the confirmation cancelled", .Form = SettingsForm(), .Confirm = {TAskAnswer::aaCancel},
       .Choices = {}, .Keys = {}, .Asked = {kRestoreConfirmText}, .Titles = {}, .CopyKey = {},
       .ArchiveKey = {}},
      {.Name = "the selection cancelled: no key asked", .Form = SettingsForm(),
       .Confirm = {TAskAnswer::aaYes}, .Choices = {std::nullopt}, .Keys = {},
       .Asked = {kRestoreConfirmText, "entries"}, .Titles = {}, .CopyKey = {}, .ArchiveKey = {}},
      {.Name = "only the plain entry chosen: no key asked", .Form = SettingsForm(),
       .Confirm = {TAskAnswer::aaYes}, .Choices = {plainOnly}, .Keys = {},
       .Asked = {kRestoreConfirmText, "entries"}, .Titles = {"docs"}, .CopyKey = {}, .ArchiveKey = {}},
      {.Name = "only the zip chosen: its key alone", .Form = SettingsForm(), .Confirm = {TAskAnswer::aaYes},
       .Choices = {zipOnly}, .Keys = {"zip key"}, .Asked = {kRestoreConfirmText, "entries", "key"},
       .Titles = {"archive"}, .CopyKey = {}, .ArchiveKey = "zip key"},
      {.Name = "a folder pair asks only the confirmation", .Form = folders, .Confirm = {TAskAnswer::aaYes},
       .Choices = {}, .Keys = {}, .Asked = {kRestoreConfirmText}, .Titles = {}, .CopyKey = {},
       .ArchiveKey = {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // FAsker is reassigned rather than replaced, so the model keeps addressing the same object and
    // only the scripted answers change between cases.
    FAsker = TScriptedAsker();
    FAsker.Answers = c.Confirm;
    FAsker.Choices = c.Choices;
    FAsker.Keys = c.Keys;
    const std::optional<TRestoreOrder> order = FModel.Prepare(c.Form);
    EXPECT_EQ(FAsker.Asked, c.Asked);
    // A refusal at any step ends quietly: none of these cases reports an error.
    EXPECT_TRUE(FAsker.Errors.empty());
    const bool isFolders = !c.Form.IsSettingsFile;
    // An order is expected when some entry was chosen, or when a folder form was confirmed with
    // Yes. For example, the cancelled selection has no titles and is settings mode, so Prepare
    // must return nullopt.
    ASSERT_EQ(order.has_value(), !c.Titles.empty() || (isFolders && !c.Confirm.empty() &&
                                                       c.Confirm.front() == TAskAnswer::aaYes));
    if (!order) continue;
    std::vector<std::string> titles;
    // A folder order carries no entry list, so the pointer is checked before counting.
    for (int i = 0; order->Entries && i < order->Entries->Count(); ++i) titles.push_back((*order->Entries)[i].Title);
    EXPECT_EQ(titles, c.Titles);
    // A key stays nullopt when no chosen entry needed it. Choosing only docs leaves both keys
    // empty.
    EXPECT_EQ(order->CopyKey, c.CopyKey);
    EXPECT_EQ(order->ArchiveKey, c.ArchiveKey);
  }
}

TEST_F(RestoreFormModelTest, WhatKeepsARestoreFromStarting) {
  // A missing input is an error before any question.
  EXPECT_EQ(FModel.Prepare(TRestoreForm()), std::nullopt);
  EXPECT_EQ(FAsker.Errors, std::vector<std::string>{"KivBackupの設定ファイルが設定されていません"});
  EXPECT_TRUE(FAsker.Asked.empty());

  // A key not typed ends it with the message the window shows.
  FAsker = TScriptedAsker();
  // All three entries are chosen but no key is scripted, so the first key prompt goes unanswered.
  FAsker.Answers = {TAskAnswer::aaYes};
  FAsker.Choices = {std::vector<bool>{true, true, true}};
  try {
    FModel.Prepare(SettingsForm());
    // Reached only if Prepare returned. A missing key must throw, unlike a cancelled selection,
    // which returns nullopt.
    ADD_FAILURE() << "started without a key";
  } catch (const TKivError& error) {
    EXPECT_STREQ(error.what(), kRestoreKeyMissingMessage);
  }
  // Questions stop at the first unanswered key; the zip's key is never asked.
  EXPECT_EQ(FAsker.Asked, (std::vector<std::string>{kRestoreConfirmText, "entries", "key"}));

  // An unreadable settings file, after the confirmation.
  FAsker = TScriptedAsker();
  // Only the confirmation is scripted, so the read of the missing file fails after it.
  FAsker.Answers = {TAskAnswer::aaYes};
  TRestoreForm missing;
  missing.SettingsFile = FTemp / "missing.lbk";
  EXPECT_THROW(FModel.Prepare(missing), TKivError);
}

TEST_F(RestoreFormModelTest, ACLCopyIsToldLastAndTheEndIsTold) {
  // The flag is set before Prepare, so the notice follows the confirmation.
  FModel.SetIsACLCopy(true);
  TRestoreForm folders;
  folders.IsSettingsFile = false;
  folders.SourceFolder = "/backup/docs";
  folders.DestFolder = "/home/u/docs";
  FAsker.Answers = {TAskAnswer::aaYes};
  EXPECT_TRUE(FModel.Prepare(folders).has_value());
  EXPECT_EQ(FAsker.Asked, (std::vector<std::string>{kRestoreConfirmText, kACLCopyNotice}));

  // The end: the failed files first, then the end text; an error alone when one ended it.
  FAsker = TScriptedAsker();
  // The tab-separated line is kept as one string; Finished passes the list through unchanged to
  // FailedFiles.
  TRestoreResult result;
  result.ErrorFiles = {"5\t/home/u/docs/a.txt"};
  // An empty error text means a normal end: failed files are listed first, then RestoreEndText for
  // the result.
  FModel.Finished(result, "");
  EXPECT_EQ(FAsker.FailedFiles, std::vector<std::vector<std::string>>{result.ErrorFiles});
  EXPECT_EQ(FAsker.Asked, std::vector<std::string>{RestoreEndText(result)});
  FAsker = TScriptedAsker();
  // With an error text, only that error is shown; the failed files and the end text are dropped.
  FModel.Finished(result, "壊れています");
  EXPECT_EQ(FAsker.Errors, std::vector<std::string>{"壊れています"});
  EXPECT_TRUE(FAsker.FailedFiles.empty() && FAsker.Asked.empty());
}

// The window runs the restore on the suite's one background work: a stop asked before it
// began restores nothing and says so; without one the folder comes back.
TEST_F(RestoreFormModelTest, TheRestoreRunsOnTheBackgroundWork) {
  // The backup folder holds a nested file, so the restore has to recreate sub/ under the
  // destination.
  test::MakeTree(FTemp / "backup", {{"a.txt", "a"}, {"sub/b.txt", "b"}});
  TRestoreOrder order;
  order.Form.IsSettingsFile = false;
  order.Form.SourceFolder = FTemp / "backup";
  order.Form.DestFolder = FTemp / "home";
  // The lambda captures order by reference, so order must outlive both runs of the work.
  const auto restore = [&order](TPolledProgress& progress) { return TRestoreFormModel::Run(order, progress); };
  TBackgroundWork<TRestoreResult> work("リストア中です");

  // The second callable gets the same progress and requests a stop, so Run returns a result marked
  // IsStop with nothing copied.
  work.Start(restore, [](TPolledProgress& progress) { progress.RequestStop(); });
  std::string error;
  const TRestoreResult stopped = work.Finish(&error);
  // A stop is not an error, so the error text stays empty.
  EXPECT_EQ(error, "");
  EXPECT_TRUE(stopped.IsStop);
  EXPECT_EQ(stopped.CopyCount, 0);
  // The snapshot still reports the stop request after Finish.
  EXPECT_TRUE(work.Snapshot().IsStopRequested);

  // The same work object is started again, without a stop, into a destination folder that does not
  // exist yet.
  work.Start(restore);
  const TRestoreResult done = work.Finish(&error);
  EXPECT_EQ(error, "");
  // On failure the first message is streamed into the test output.
  EXPECT_TRUE(done.IsSuccess()) << (done.Messages.empty() ? "" : done.Messages.front());
  EXPECT_EQ(test::ReadTree(FTemp / "home"), (test::TTree{{"a.txt", "a"}, {"sub/b.txt", "b"}}));
}

}  // namespace
}  // namespace kiv
