// The entry dialog "バックアップ設定" off screen: an entry goes through the dialog and the
// details dialog unchanged, whatever the view switches hide; failed checks keep the dialog
// open; drops, swap and the free-space notice reach the edits and boxes.

#include "ui/BackupSetDlg.h"

#include <gtest/gtest.h>

#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <filesystem>

#include "EntryDialogSupport.h"
#include "TestSupport.h"
#include "settings/BackupInfoList.h"
#include "settings/BackupInfoListFile.h"
#include "ui/app/MessageBox.h"
#include "ui/model/BackupSetModel.h"

namespace kiv {
namespace {

using test::Child;
using test::Click;
using test::FullEntry;
using test::MenuAction;
using test::PressOk;
using test::ReadBox;
using test::TModalAnswers;
using test::TTempDir;

// Every test starts with src, dst and hist folders inside a fresh temporary folder.
class BackupSetDlgTest : public ::testing::Test {
 protected:
  BackupSetDlgTest() {
    for (const char* folder : {"src", "dst", "hist"}) std::filesystem::create_directory(FDir / folder);
    FEnviron.IsAppDataFolder = true;
  }

  std::string Path(const char* name) const { return FDir / name; }

  // Writes Entry alone into a settings file and gives the file's bytes.
  std::string SavedBytes(const TBackupInfo& entry, const char* name) {
    TBackupInfoList list;
    auto copy = std::make_unique<TBackupInfo>();
    copy->Assign(entry);
    list.Add(std::move(copy));
    TBackupInfoListFile file;
    file.FileName = Path(name);
    file.BackupInfoList = &list;
    file.Write();
    return test::ReadBytes(file.FileName);
  }

  // The one entry of a settings file, as the main window reads it.
  std::unique_ptr<TBackupInfo> ReadBack(const char* name) {
    TBackupInfoList list;
    TBackupInfoListFile file;
    file.FileName = Path(name);
    file.BackupInfoList = &list;
    file.Read();
    auto entry = std::make_unique<TBackupInfo>();
    entry->Assign(list.Get(0));
    return entry;
  }

  // The dialog on Entry, shown (not modal), as the main window opens it.
  std::unique_ptr<TBackupSetDialog> Open(const TBackupInfo& entry) {
    FModel.Load(entry);
    auto dialog = std::make_unique<TBackupSetDialog>(nullptr, FModel, FEnviron);
    dialog->show();
    return dialog;
  }

  TTempDir FDir;
  TEnvironData FEnviron;
  TBackupSetModel FModel;
};

// For each view setting, a full entry is saved, read back, and passed through both dialogs with
// OK. Resaving the model's entry must give the same bytes, so neither a hidden tab nor a round
// trip through the controls may drop or reset any value.
TEST_F(BackupSetDlgTest, AnEntryGoesThroughBothDialogsByteForByteWhateverTheViewsHide) {
  for (const bool isViewOn : {false, true}) {
    SCOPED_TRACE(isViewOn ? "every tab shown" : "every optional tab hidden");
    test::SetViews(FEnviron, isViewOn);
    const std::string before =
        SavedBytes(*FullEntry(Path("src"), Path("dst"), Path("hist")), "before.lbk");

    auto dialog = Open(*ReadBack("before.lbk"));
    TModalAnswers answers;
    // DetailsBtn opens the details dialog modally, and this queued answer presses its OK.
    answers.Add(PressOk());  // the details dialog
    Click(dialog.get(), "DetailsBtn");
    Click(dialog.get(), "OKBtn");

    // Exactly one modal appeared, recorded as its class name and window title.
    EXPECT_EQ(answers.Seen(), std::vector<std::string>{"BackupDetailsSetDlg バックアップ詳細設定"});
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(SavedBytes(FModel.Entry(), "after.lbk"), before);
  }
}

// The full entry has mirroring on. The first details session turns it off and then cancels, so the
// model keeps it on. The second turns it off, sets a period of 7 and presses OK, so both changes
// reach the model's entry.
TEST_F(BackupSetDlgTest, AChangeInTheDetailsDialogReachesTheEntryAndCancelKeepsIt) {
  test::SetViews(FEnviron, true);
  const auto entry = FullEntry(Path("src"), Path("dst"), Path("hist"));
  auto dialog = Open(*entry);
  TModalAnswers answers;
  answers.Add([](QWidget* details) {
    Click(details, "MirroringCheck");  // off
    Click(details, "CancelBtn");
  });
  answers.Add([](QWidget* details) {
    Click(details, "MirroringCheck");  // off
    Child<QLineEdit>(details, "OverrideHistoryPeriodEdit")->setText("7");
    PressOk()(details);
  });
  Click(dialog.get(), "DetailsBtn");
  EXPECT_TRUE(FModel.Entry().BackupCondition.IsMirroring);
  Click(dialog.get(), "DetailsBtn");
  EXPECT_FALSE(FModel.Entry().BackupCondition.IsMirroring);
  EXPECT_EQ(FModel.Entry().OverrideHistoryPeriod, 7);
  EXPECT_TRUE(answers.IsDone());
}

// Each case fills the three edits and presses OK. Exactly one error box must appear with that
// case's message, and the dialog stays open without being accepted.
TEST_F(BackupSetDlgTest, AFailedCheckShowsItsMessageAndKeepsTheDialogOpen) {
  struct TCase {
    const char* Name;
    std::string Title, Source, Dest;
    std::string Message;
  };
  const TCase cases[] = {
      {.Name = "empty title", .Title = "", .Source = Path("src"), .Dest = Path("dst"),
       .Message = kMsgTitleEmpty},
      {.Name = "empty source", .Title = "t", .Source = "", .Dest = Path("dst"),
       .Message = kMsgSourceEmpty},
      {.Name = "same folder", .Title = "t", .Source = Path("src"), .Dest = Path("src"),
       .Message = kMsgSameFolder},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBackupInfo entry;
    auto dialog = Open(entry);
    Child<QLineEdit>(dialog.get(), "TitleEdit")->setText(QString::fromStdString(c.Title));
    Child<QLineEdit>(dialog.get(), "SourceEdit")->setText(QString::fromStdString(c.Source));
    Child<QLineEdit>(dialog.get(), "DestEdit")->setText(QString::fromStdString(c.Dest));
    std::vector<std::string> texts;
    TModalAnswers answers;
    answers.Add(ReadBox(texts));
    Click(dialog.get(), "OKBtn");
    EXPECT_EQ(texts, std::vector<std::string>{c.Message});
    EXPECT_EQ(answers.Seen().at(0), "ErrorBox エラー");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_NE(dialog->result(), QDialog::Accepted);
  }
}

// Drops on the source and destination edits set their paths, while a drop on the title edit
// changes nothing. The swap menu item exchanges the two paths. The free-space item shows an
// information box whose text must match the model's own FreeSpaceMessage, run through MessageText,
// for the destination after the swap.
TEST_F(BackupSetDlgTest, DropsSwapAndFreeSpaceReachTheEditsAndTheBox) {
  TBackupInfo entry;
  entry.Title = "t";
  auto dialog = Open(entry);
  auto* source = Child<QLineEdit>(dialog.get(), "SourceEdit");
  auto* dest = Child<QLineEdit>(dialog.get(), "DestEdit");
  auto* title = Child<QLineEdit>(dialog.get(), "TitleEdit");
  auto drop = [&](QWidget* target, const std::string& path) {
    test::DropOn(dialog.get(), target, {path});
  };

  drop(source, Path("src"));
  drop(dest, Path("dst"));
  drop(title, Path("hist"));  // not a folder edit: ignored
  EXPECT_EQ(source->text().toStdString(), Path("src"));
  EXPECT_EQ(dest->text().toStdString(), Path("dst"));
  EXPECT_EQ(title->text(), QStringLiteral("t"));

  MenuAction(dialog.get(), "SourcePopupMenu",
             QStringLiteral("バックアップ元とバックアップ先を入れ替える(&S)"))
      ->trigger();
  EXPECT_EQ(source->text().toStdString(), Path("dst"));
  EXPECT_EQ(dest->text().toStdString(), Path("src"));

  std::vector<std::string> texts;
  TModalAnswers answers;
  answers.Add(ReadBox(texts));
  MenuAction(dialog.get(), "DestPopupMenu", QStringLiteral("空き容量(&F)"))->trigger();
  ASSERT_EQ(answers.Seen(), std::vector<std::string>{"InformationBox 情報"});
  std::string expected;
  ASSERT_TRUE(FModel.FreeSpaceMessage(expected));
  EXPECT_EQ(texts.at(0), MessageText(expected).toStdString());
}

// Checks object names the other tests rely on, label buddies, captions with their accelerators,
// and the destination menu's items in order.
TEST_F(BackupSetDlgTest, ControlsCarryTheirNamesCaptionsAndBuddies) {
  TBackupInfo entry;
  auto dialog = Open(entry);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("バックアップ設定"));
  for (const char* name : {"TitleEdit", "SourceEdit", "SouceBtn", "SourceLabel", "DestEdit",
                           "DestBtn", "DestLabel", "DetailsBtn", "OKBtn", "CancelBtn", "HelpBtn",
                           "SourcePopupMenu", "DestPopupMenu"}) {
    EXPECT_NE(Child<QObject>(dialog.get(), name), nullptr) << name;
  }
  EXPECT_EQ(Child<QLabel>(dialog.get(), "SourceLabel")->buddy(), Child(dialog.get(), "SourceEdit"));
  EXPECT_EQ(Child<QLabel>(dialog.get(), "DestLabel")->buddy(), Child(dialog.get(), "DestEdit"));
  EXPECT_EQ(Child<QLabel>(dialog.get(), "TitleLabel")->buddy(), Child(dialog.get(), "TitleEdit"));
  EXPECT_EQ(Child<QAbstractButton>(dialog.get(), "DetailsBtn")->text(), QStringLiteral("詳細(&L)..."));
  EXPECT_EQ(Child<QWidget>(dialog.get(), "SouceBtn")->toolTip(),
            QStringLiteral("バックアップ元フォルダ選択"));
  QStringList captions;
  for (QAction* action : Child<QMenu>(dialog.get(), "DestPopupMenu")->actions()) {
    captions << action->text();
  }
  EXPECT_EQ(captions, (QStringList{QStringLiteral("フォルダを開く(&O)"),
                                   QStringLiteral("バックアップ元とバックアップ先を入れ替える(&S)"),
                                   QStringLiteral("空き容量(&F)"), QStringLiteral("間接指定(&I)")}));
}

}  // namespace
}  // namespace kiv
