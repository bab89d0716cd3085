// KivRestore's window off screen: the controls, the questions in their order, and a whole
// restore on the working thread.

#include "restore/MainWin.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <filesystem>

#include "TestSupport.h"
#include "UiTestSupport.h"
#include "settings/BackupInfoListFile.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;
using test::MakeTree;
using test::ReadTree;
using test::TTree;

// findChild searches all descendants by object name. A missing control is reported with its name
// as a non-fatal failure, and the lookup returns nullptr.
template <typename T>
T* Child(QWidget& window, const char* name) {
  T* child = window.findChild<T*>(QLatin1String(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// Lets the window work until every scripted answer was given and no restore runs.
void WaitFor(const test::TModalAnswers& answers, const TRestoreMainForm& window) {
  // The 20000 ms limit ends the wait if a modal never appears or a restore never finishes.
  QElapsedTimer clock;
  clock.start();
  while ((!answers.IsDone() || window.IsRestoring()) && clock.elapsed() < 20000) {
    // Processing events lets the scripted modal answers run and the worker thread's completion
    // reach the window. The short sleep keeps the loop from spinning.
    QCoreApplication::processEvents();
    QThread::msleep(5);
  }
}

// In settings-file mode only the file edit is enabled. Choosing the folder radio disables it and
// enables both folder controls.
TEST(RestoreMainWinTest, RadioButtonsChooseWhichFieldsAreOpen) {
  TRestoreMainForm window;
  auto* file = Child<QLineEdit>(window, "LBKFileNameEdit");
  auto* source = Child<QLineEdit>(window, "RestoreSourceFolderEdit");
  auto* dest = Child<QPushButton>(window, "RestoreDestFolderBtn");
  EXPECT_TRUE(file->isEnabled());
  EXPECT_FALSE(source->isEnabled() || dest->isEnabled());
  Child<QRadioButton>(window, "RestoreFolderRadio")->setChecked(true);
  EXPECT_FALSE(file->isEnabled());
  EXPECT_TRUE(source->isEnabled() && dest->isEnabled());
  // These are the default condition boxes. The copy-history condition is expected off in Form().
  EXPECT_TRUE(Child<QCheckBox>(window, "NewCheck")->isChecked());
  EXPECT_TRUE(Child<QCheckBox>(window, "OverrideHistoryCheck")->isChecked());
  EXPECT_FALSE(Child<QCheckBox>(window, "AllDeleteCheck")->isChecked());
  EXPECT_FALSE(window.Form().Conditions.IsCopyHistory);

  // Modal dialogs are answered in the order they open. Seen records each one as its class name and
  // title.
  test::TModalAnswers answers;
  answers.Add(test::Press(QMessageBox::Ok));
  // In folder mode with both fields empty, Restore shows an error box and asks nothing else.
  window.Restore();  // nothing typed
  EXPECT_EQ(answers.Seen(), std::vector<std::string>{"ErrorBox エラー"});
}

TEST(RestoreMainWinTest, AFolderPairIsRestoredOnTheWorkingThread) {
  test::TTempDir temp;
  MakeTree(temp.Path() / "backup", {{"a.txt", "a"}, {"sub/b.txt", "b"}});
  TRestoreMainForm window;
  window.show();
  Child<QRadioButton>(window, "RestoreFolderRadio")->setChecked(true);
  Child<QLineEdit>(window, "RestoreSourceFolderEdit")->setText(QString::fromStdString(temp / "backup"));
  Child<QLineEdit>(window, "RestoreDestFolderEdit")->setText(QString::fromStdString(temp / "back"));
  test::TModalAnswers answers;
  // The confirmation and the end message both appear as ConfirmBox, answered with Ok.
  answers.Add(test::Press(QMessageBox::Ok));  // "リストアを実行します"
  answers.Add(test::Press(QMessageBox::Ok));  // "リストアを終了しました"
  window.Restore();
  // Restore returns while the copy runs on the working thread, so the test waits for the answers
  // and the restore to finish.
  WaitFor(answers, window);
  EXPECT_EQ(answers.Seen(), (std::vector<std::string>{"ConfirmBox 確認", "ConfirmBox 確認"}));
  EXPECT_EQ(ReadTree(temp.Path() / "back"), (TTree{{"a.txt", "a"}, {"sub/b.txt", "b"}}));
}

TEST(RestoreMainWinTest, CancelledSelectionEndsQuietlyAndAKeyIsAskedForEncryptedEntries) {
  test::TTempDir temp;
  TBackupInfoList entries;
  for (const char* title : {"one", "two"}) {
    auto info = std::make_unique<TBackupInfo>();
    info->Title = title;
    info->InputSourceFolder = temp / (std::string("orig-") + title);
    info->InputDestFolder = temp / (std::string("bk-") + title);
    // Only "two" is encrypted, so only choosing it brings a key prompt.
    info->IsCipher = std::string(title) == "two";
    entries.Add(std::move(info));
  }
  MakeTree(temp.Path() / "bk-one", {{"one.txt", "1"}});
  MakeTree(temp.Path() / "bk-two", {{"two.txt", "2"}});
  TBackupInfoListFile file;
  file.FileName = temp / "a.lbk";
  file.BackupInfoList = &entries;
  file.Write();

  TRestoreMainForm window;
  Child<QLineEdit>(window, "LBKFileNameEdit")->setText(QString::fromStdString(temp / "a.lbk"));
  {
    test::TModalAnswers answers;
    answers.Add(test::Press(QMessageBox::Ok));
    // Rejecting the selection ends the restore with no error box, so Seen holds only the two
    // dialogs.
    answers.Add(test::Reject());  // the selection
    window.Restore();
    WaitFor(answers, window);
    EXPECT_EQ(answers.Seen(), (std::vector<std::string>{"ConfirmBox 確認", "RestoreSelectDlg リストア選択"}));
  }
  {
    // Only "one" stays checked: no key is asked, "two" stays where it is.
    test::TModalAnswers answers;
    answers.Add(test::Press(QMessageBox::Ok));
    // Item 1 is "two", since the list follows the file's entry order. Unchecking it leaves only
    // the plain entry.
    answers.Add([](QWidget* modal) {
      auto* list = modal->findChild<QListWidget*>(QStringLiteral("ListBox"));
      list->item(1)->setCheckState(Qt::Unchecked);
      qobject_cast<QDialog*>(modal)->accept();
    });
    answers.Add(test::Press(QMessageBox::Ok));
    window.Restore();
    WaitFor(answers, window);
    // The three dialogs are the confirmation, the selection and the end message; no key dialog
    // appears.
    EXPECT_EQ(answers.Seen().size(), 3u);
    EXPECT_EQ(ReadTree(temp.Path() / "orig-one"), (TTree{{"one.txt", "1"}}));
    // The unchosen entry's source folder is never created.
    EXPECT_FALSE(fs::exists(temp / "orig-two"));
  }
  {
    // Both: the key is asked (Cancel ends the restore with its message).
    test::TModalAnswers answers;
    answers.Add(test::Press(QMessageBox::Ok));
    // Accepting with both entries checked leads to the key dialog. Rejecting that dialog ends the
    // restore with an error box, which is answered with Ok.
    answers.Add([](QWidget* modal) { qobject_cast<QDialog*>(modal)->accept(); });
    answers.Add(test::Reject());
    answers.Add(test::Press(QMessageBox::Ok));
    window.Restore();
    WaitFor(answers, window);
    EXPECT_EQ(answers.Seen(), (std::vector<std::string>{"ConfirmBox 確認", "RestoreSelectDlg リストア選択",
                                                        "CipherKeyDialog 暗号キー入力", "ErrorBox エラー"}));
  }
}

}  // namespace
}  // namespace kiv
