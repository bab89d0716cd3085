// "バックアップ詳細設定" off screen: the controls follow their check boxes, the two time
// conditions exclude each other, OK shows every failure and stays open, the pattern lists
// take "a;b" as two rows and refuse what the rules refuse, secrets stay masked.

#include "ui/BackupDetailsSetDlg.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDropEvent>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QTabWidget>
#include <QUrl>
#include <filesystem>

#include "EntryDialogSupport.h"
#include "TestSupport.h"
#include "ui/model/BackupDetailsModel.h"
#include "ui/model/PatternHistory.h"

namespace kiv {
namespace {

using test::Child;
using test::Click;
using test::PressOk;
using test::ReadBox;
using test::TModalAnswers;
using test::TTempDir;
using test::TypeCombo;

// Every test starts with src and dst folders and all view switches on, so every tab is built
// unless a test turns them off.
class BackupDetailsSetDlgTest : public ::testing::Test {
 protected:
  BackupDetailsSetDlgTest() {
    for (const char* folder : {"src", "dst"}) std::filesystem::create_directory(FDir / folder);
    test::SetViews(FEnviron, true);
  }

  std::string Path(const char* name) const { return FDir / name; }

  // The model is loaded before the dialog is built, because the dialog takes its values from the
  // model. Calling Open again destroys the previous dialog held in FDialog. The dialog is only
  // shown, not run modally, so clicks return at once.
  TBackupDetailsSetDialog& Open(const TBackupInfo& entry) {
    FModel.Load(entry, FEnviron, Path("src"), Path("dst"));
    FDialog = std::make_unique<TBackupDetailsSetDialog>(nullptr, FModel, true);
    FDialog->show();
    return *FDialog;
  }

  // Gives the first-column text of every row of the named list view in the current dialog, top to
  // bottom.
  QStringList Rows(const char* list) const {
    QStringList rows;
    QAbstractItemModel* model = Child<QListView>(FDialog.get(), list)->model();
    for (int row = 0; row < model->rowCount(); ++row) rows << model->index(row, 0).data().toString();
    return rows;
  }

  // The ASSERT leaves only this helper when the action is missing; the test itself goes on.
  void Trigger(const char* action) {
    QAction* found = Child<QAction>(FDialog.get(), action);
    ASSERT_NE(found, nullptr) << action;
    found->trigger();
  }

  TTempDir FDir;
  TEnvironData FEnviron;
  TBackupDetailsModel FModel;
  std::unique_ptr<TBackupDetailsSetDialog> FDialog;
};

// Each switch starts off in a default entry and is clicked twice. The first click must check it
// and enable all its controls; the second must uncheck it and disable them again. The ASSERT on
// isChecked keeps a switch that did not toggle from producing misleading enable failures.
TEST_F(BackupDetailsSetDlgTest, ControlsFollowTheCheckBoxThatEnablesThem) {
  struct TCase {
    const char* Switch;
    std::vector<const char*> Enabled;
  };
  const TCase cases[] = {
      {"MirroringCheck", {"RecycleBinCheck"}},
      {"OverrideHistoryCheck",
       {"OverrideHistoryEdit", "OverrideHistoryPeriodEdit", "OverrideHistoryFolderCheck"}},
      {"ArchiverBackupCheck", {"ArchiverFileNameEdit", "ArchiverFileOpenBtn", "ArchiverNote1"}},
      {"CipherCheck", {"CipherRadio", "CipherKeyEdit", "CipherKeyBtn", "CipherNote3"}},
      {"VolumeLabelCheck", {"VolumeLabelEdit", "VolumeLabelGetBtn"}},
      {"NetworkLoginCheck",
       {"NetworkLoginNameEdit", "NetworkLoginPasswordEdit", "NetworkLoginPasswordBtn",
        "NetworkLoginTestBtn", "NetworkLogoffCheck"}},
      {"SourceNetworkLoginCheck",
       {"SourceNetworkLoginNameEdit", "SourceNetworkLoginPasswordEdit",
        "SourceNetworkLoginTestBtn", "SourceNetworkLogoffCheck"}},
  };
  TBackupInfo entry;  // every switch off
  TBackupDetailsSetDialog& dialog = Open(entry);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Switch);
    for (const bool on : {true, false}) {
      Click(&dialog, c.Switch);
      ASSERT_EQ(Child<QCheckBox>(&dialog, c.Switch)->isChecked(), on);
      for (const char* name : c.Enabled) {
        EXPECT_EQ(Child(&dialog, name)->isEnabled(), on) << name;
      }
    }
  }
  // The separate history folder follows its own box, and only while history is on.
  Click(&dialog, "OverrideHistoryCheck");
  // With history on but its own folder box off, the folder edit stays disabled.
  EXPECT_FALSE(Child(&dialog, "OverrideHistoryFolderEdit")->isEnabled());
  Click(&dialog, "OverrideHistoryFolderCheck");
  EXPECT_TRUE(Child(&dialog, "OverrideHistoryFolderEdit")->isEnabled());
  EXPECT_TRUE(Child(&dialog, "OverrideHistoryFolderBtn")->isEnabled());
  // Turning history off disables the folder edit even though its own box is still checked.
  Click(&dialog, "OverrideHistoryCheck");
  EXPECT_FALSE(Child(&dialog, "OverrideHistoryFolderEdit")->isEnabled());
  // The condition boxes follow the two radios.
  Click(&dialog, "AlwaysRadio");
  EXPECT_FALSE(Child(&dialog, "NewCheck")->isEnabled());
  EXPECT_FALSE(Child(&dialog, "DifferTimeCheck")->isEnabled());
  Click(&dialog, "ConditionRadio");
  EXPECT_TRUE(Child(&dialog, "NewCheck")->isEnabled());
  EXPECT_TRUE(Child(&dialog, "DifferTimeCheck")->isEnabled());
}

// The entry starts with the time condition on. Checking either box clears the other, but
// unchecking one does not check the other.
TEST_F(BackupDetailsSetDlgTest, TheTwoTimeConditionsExcludeEachOther) {
  TBackupInfo entry;
  entry.BackupCondition.IsTime = true;
  entry.BackupCondition.IsDifferTime = false;
  TBackupDetailsSetDialog& dialog = Open(entry);
  auto* time = Child<QCheckBox>(&dialog, "TimeCheck");
  auto* differ = Child<QCheckBox>(&dialog, "DifferTimeCheck");
  Click(&dialog, "DifferTimeCheck");
  EXPECT_TRUE(differ->isChecked());
  EXPECT_FALSE(time->isChecked());
  Click(&dialog, "TimeCheck");
  EXPECT_TRUE(time->isChecked());
  EXPECT_FALSE(differ->isChecked());
  Click(&dialog, "TimeCheck");  // unchecking one leaves the other as it is
  EXPECT_FALSE(time->isChecked());
  EXPECT_FALSE(differ->isChecked());
}

// Four problems at once: an empty history format, a period of -1, an empty archive name, and
// archive together with history. One ReadBox answer is queued for each box, and the messages must
// come in this order. The dialog stays visible and not accepted, and entry is written only by
// FModel.Store further down.
TEST_F(BackupDetailsSetDlgTest, OkShowsEveryFailureAndStaysOpenWithTheEntryUntouched) {
  TBackupInfo entry;
  TBackupDetailsSetDialog& dialog = Open(entry);
  Click(&dialog, "OverrideHistoryCheck");
  Child<QLineEdit>(&dialog, "OverrideHistoryEdit")->setText("");
  Child<QLineEdit>(&dialog, "OverrideHistoryPeriodEdit")->setText("-1");
  Click(&dialog, "ArchiverBackupCheck");
  Child<QLineEdit>(&dialog, "ArchiverFileNameEdit")->setText("");
  std::vector<std::string> texts;
  TModalAnswers answers;
  for (int box = 0; box < 4; ++box) answers.Add(ReadBox(texts));
  Click(&dialog, "OKBtn");
  EXPECT_EQ(texts, (std::vector<std::string>{kMsgHistoryFormatEmpty, kMsgHistoryPeriodInvalid,
                                             kMsgArchiverNameEmpty,
                                             kMsgArchiverAndHistory}));
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_NE(dialog.result(), QDialog::Accepted);

  // Put right, OK passes, and the archive name gets the extension the zip step writes.
  Child<QLineEdit>(&dialog, "OverrideHistoryEdit")->setText("'世代' yyyy-mm-dd");
  Child<QLineEdit>(&dialog, "OverrideHistoryPeriodEdit")->setText("10");
  Child<QLineEdit>(&dialog, "ArchiverFileNameEdit")->setText("週次");
  Click(&dialog, "OverrideHistoryCheck");
  Click(&dialog, "OKBtn");
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(Child<QLineEdit>(&dialog, "ArchiverFileNameEdit")->text(), QStringLiteral("週次.zip"));
  FModel.Store(entry);
  EXPECT_EQ(entry.ArchiverFileName, "週次.zip");
  EXPECT_TRUE(entry.IsArchiver);
}

// Typing "a;b" adds two rows. Typing "c;B;d" adds c, then stops at B, which matches b without
// regard to case, so d is never added. An edit holding a semicolon is refused and leaves the rows
// as they were.
TEST_F(BackupDetailsSetDlgTest, PatternListsTakeSeveralPatternsAndRefuseDuplicatesAndSemicolonEdits) {
  TBackupInfo entry;
  TBackupDetailsSetDialog& dialog = Open(entry);
  std::vector<std::string> texts;
  TModalAnswers answers;
  answers.Add(TypeCombo("Edit", "a;b"));
  Trigger("FileAddBtn");
  EXPECT_EQ(Rows("FileListBox"), (QStringList{"a", "b"}));

  answers.Add(TypeCombo("Edit", "c;B;d"));
  answers.Add(ReadBox(texts));
  Trigger("FileAddBtn");
  EXPECT_EQ(Rows("FileListBox"), (QStringList{"a", "b", "c"}));
  EXPECT_EQ(texts.back(), "B はすでに登録されています");

  // The edit acts on the current row, so the first row is selected before FileEditBtn.
  Child<QListView>(&dialog, "FileListBox")->setCurrentIndex(
      Child<QListView>(&dialog, "FileListBox")->model()->index(0, 0));
  answers.Add(TypeCombo("Edit", "x;y"));
  answers.Add(ReadBox(texts));
  Trigger("FileEditBtn");
  EXPECT_EQ(texts.back(), kMsgEditHoldsSemicolon);
  EXPECT_EQ(Rows("FileListBox"), (QStringList{"a", "b", "c"}));

  answers.Add(TypeCombo("Edit", "*.TMP"));
  Trigger("NoFileAddBtn");
  EXPECT_EQ(Rows("NoFileListBox"), QStringList{"*.TMP"});

  // Excluded folders are compared without regard to case as well, and the message quotes the path
  // as typed.
  answers.Add(test::Type("Edit", Path("src") + "/cache"));
  Trigger("NoFolderAddBtn");
  answers.Add(test::Type("Edit", Path("src") + "/CACHE"));
  answers.Add(ReadBox(texts));
  Trigger("NoFolderAddBtn");
  EXPECT_EQ(Rows("NoFolderListBox"), QStringList{QString::fromStdString(Path("src") + "/cache")});
  EXPECT_EQ(texts.back(), Path("src") + "/CACHE はすでに登録されています");
  // Every queued answer was used, so no modal was left unanswered and none went missing.
  EXPECT_TRUE(answers.IsDone());

  // What OK of the pattern dialog took is at the top of the history the next one offers.
  TPatternHistory history;
  history.Load(true);
  ASSERT_FALSE(history.Items().empty());
  EXPECT_EQ(history.Items().front(), "*.TMP");

  // Before OK, the dialog has no result.
  ASSERT_EQ(dialog.result(), 0);
  Click(&dialog, "OKBtn");
  FModel.Store(entry);
  // Store writes each list in row order.
  EXPECT_EQ(entry.SubJectFileCondition.ConditionList, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(entry.SubJectFileCondition.NoConditionList, std::vector<std::string>{"*.TMP"});
  EXPECT_EQ(entry.SubJectFolderCondition.NoConditionList,
            std::vector<std::string>{Path("src") + "/cache"});
}

// History and its separate folder are on in the entry, so the history folder edit is enabled and
// accepts drops. A drop on the file list keeps only the file names, while the folder list and the
// folder edit take full paths. Each target's tab is made current before its drop.
TEST_F(BackupDetailsSetDlgTest, DropsAddNamesToFileListsAndPathsToTheFolderList) {
  TBackupInfo entry;
  entry.IsOverrideHistory = true;
  entry.IsOverrideHistoryFolder = true;
  TBackupDetailsSetDialog& dialog = Open(entry);
  auto drop = [&](QWidget* target, const std::vector<std::string>& paths) {
    test::DropOn(&dialog, target, paths);
  };

  drop(Child<QListView>(&dialog, "FileListBox")->viewport(),
       {Path("src") + "/報告.doc", Path("src") + "/b.txt"});
  EXPECT_EQ(Rows("FileListBox"), (QStringList{QStringLiteral("報告.doc"), "b.txt"}));

  auto* tabs = Child<QTabWidget>(&dialog, "PageControl");
  tabs->setCurrentWidget(Child(&dialog, "SubjectFolderTab"));
  drop(Child<QListView>(&dialog, "NoFolderListBox")->viewport(), {Path("src") + "/tmp"});
  EXPECT_EQ(Rows("NoFolderListBox"), QStringList{QString::fromStdString(Path("src") + "/tmp")});

  tabs->setCurrentWidget(Child(&dialog, "OverrideHistoryTab"));
  drop(Child(&dialog, "OverrideHistoryFolderEdit"), {Path("dst")});
  EXPECT_EQ(Child<QLineEdit>(&dialog, "OverrideHistoryFolderEdit")->text().toStdString(),
            Path("dst"));
}

// All three secret edits echo as passwords. The key button opens an input dialog labelled "キー".
// The first answer sets a new key; the second accepts an empty text, which must leave that new key
// in place. Seen records each modal's class and title.
TEST_F(BackupDetailsSetDlgTest, SecretsAreMaskedAndTheConfirmInputReplacesThem) {
  TBackupInfo entry;
  entry.IsCipher = true;
  entry.CipherKey = "old";
  TBackupDetailsSetDialog& dialog = Open(entry);
  for (const char* name :
       {"CipherKeyEdit", "NetworkLoginPasswordEdit", "SourceNetworkLoginPasswordEdit"}) {
    EXPECT_EQ(Child<QLineEdit>(&dialog, name)->echoMode(), QLineEdit::Password) << name;
  }
  TModalAnswers answers;
  answers.Add([](QWidget* modal) {
    auto* input = qobject_cast<QInputDialog*>(modal);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->labelText(), QStringLiteral("キー"));
    input->setTextValue("new-key");
    input->accept();
  });
  answers.Add([](QWidget* modal) {
    qobject_cast<QInputDialog*>(modal)->setTextValue("");  // empty: the key stays
    qobject_cast<QInputDialog*>(modal)->accept();
  });
  Click(&dialog, "CipherKeyBtn");
  Click(&dialog, "CipherKeyBtn");
  EXPECT_EQ(answers.Seen(), (std::vector<std::string>{"SecretInputDlg 暗号化キー",
                                                      "SecretInputDlg 暗号化キー"}));
  EXPECT_EQ(Child<QLineEdit>(&dialog, "CipherKeyEdit")->text(), QStringLiteral("new-key"));
}

// With views off, only the first tab is visible. With views on, all nine appear in this order.
TEST_F(BackupDetailsSetDlgTest, HiddenTabsAreLeftOutAndEveryEditHasItsLabel) {
  TBackupInfo entry;
  test::SetViews(FEnviron, false);
  TBackupDetailsSetDialog& hidden = Open(entry);
  auto* tabs = Child<QTabWidget>(&hidden, "PageControl");
  QStringList shown;
  for (int tab = 0; tab < tabs->count(); ++tab) {
    if (tabs->isTabVisible(tab)) shown << tabs->tabText(tab);
  }
  EXPECT_EQ(shown, QStringList{QStringLiteral("バックアップ方法")});

  test::SetViews(FEnviron, true);
  TBackupDetailsSetDialog& dialog = Open(entry);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("バックアップ詳細設定"));
  shown.clear();
  tabs = Child<QTabWidget>(&dialog, "PageControl");
  for (int tab = 0; tab < tabs->count(); ++tab) {
    if (tabs->isTabVisible(tab)) shown << tabs->tabText(tab);
  }
  EXPECT_EQ(shown, (QStringList{"バックアップ方法", "ミラーリング", "ボリュームラベル", "ログイン",
                                "世代管理", "除外フォルダ", "圧縮", "暗号化", "その他"}));
  // Every name the enabling rules refer to must exist as a child, except NoMirroringFolderGroup,
  // which the dialog does not build.
  for (const std::string& name : TBackupDetailsModel::EnablingRuledNames()) {
    if (name == "NoMirroringFolderGroup") continue;  // never built
    EXPECT_NE(Child<QObject>(&dialog, name.c_str()), nullptr) << name;
  }
  const QList<QLabel*> labels = dialog.findChildren<QLabel*>();
  // Edits inside a combo box are skipped; every other line edit must be the buddy of some label.
  for (QLineEdit* edit : dialog.findChildren<QLineEdit*>()) {
    if (qobject_cast<QComboBox*>(edit->parentWidget()) != nullptr) continue;
    bool hasBuddy = false;
    for (QLabel* label : labels) hasBuddy |= label->buddy() == edit;
    EXPECT_TRUE(hasBuddy) << edit->objectName().toStdString();
  }
}

}  // namespace
}  // namespace kiv
