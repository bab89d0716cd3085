/*
 * Drives the environment settings dialog off screen, first on its own over a private environment
 * and a fixed clock, then through the main window's menu actions, so that what reaches the
 * environment file can be checked. The direct tests look controls up by object name, click them,
 * and answer the modal boxes that accept() raises through TModalAnswers, whose Seen() lists each
 * modal as its object name and window title. The association test points XDG_DATA_HOME at a
 * temporary folder and hands the dialog a recording command runner. The main-window fixture points
 * XDG_CONFIG_HOME into its own temporary folder before the form starts, and the tests read the
 * written environment back from EnvironFile().
 */
#include "ui/EnvironSetDlg.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeView>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "TestSupport.h"
#include "UiTestSupport.h"
#include "automation/FileAssociation.h"
#include "platform/SystemInfo.h"
#include "ui/EntryListModel.h"
#include "ui/FunctionSelectDlg.h"
#include "ui/MainWin.h"
#include "ui/model/FunctionSelectModel.h"

namespace kiv {
namespace {

using test::Press;
using test::ReadBytes;
using test::Reject;
using test::TModalAnswers;
using test::TTempDir;

// Looks a control up by object name and records a non-fatal failure naming it when none exists;
// the null pointer is still returned to the caller.
template <typename T>
T* Child(QWidget* parent, const char* name) {
  T* child = parent->findChild<T*>(QLatin1String(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// Environment of a test: its own file, every switch of the dialog's tabs on.
class EnvironSetDlgTest : public ::testing::Test {
 protected:
  // Turns on every flag of the function-switch table so every optional tab and control is built,
  // and sets the history count to 10, which the OK test compares against after a failed accept.
  EnvironSetDlgTest() {
    FEnviron.FileName = FDir / "KivBackup.env";
    for (const TFunctionSwitch& s : FunctionSwitches()) {
      // Table entries without a Flag are skipped; Flag is a pointer to a member of TEnvironData,
      // applied to FEnviron.
      if (s.Flag) FEnviron.*s.Flag = true;
    }
    FEnviron.FileHistoryMenuNumber = 10;
    FEnviron.BackupListViewFontSize = 9;
    FEnviron.FileTreeViewFontSize = 9;
  }

  TEnvironSetContext Context() {
    TEnvironSetContext context;
    // A fixed clock makes the value the dialog fills into the time field predictable;
    // ClicksFollowTheEnablingRules compares against it.
    context.Clock = [] { return EncodeDateTime(2026, 6, 15, 12, 0); };
    return context;
  }

  TTempDir FDir;
  TEnvironData FEnviron;
};

TEST_F(EnvironSetDlgTest, ControlsCarryTheirNamesCaptionsAndLabels) {
  TEnvironSetDialog dialog(nullptr, FEnviron, Context());
  EXPECT_EQ(dialog.windowTitle().toStdString(), "環境設定");
  auto* tabs = Child<QTabWidget>(&dialog, "PageControl");
  ASSERT_NE(tabs, nullptr);
  // Without an association object there is no association tab; no registry tab ever.
  const std::vector<std::pair<std::string, std::string>> expectedTabs = {
      {"AutoBackupTabSheet", "自動バックアップ"}, {"WatchDeviceTabSheet", "監視"},
      {"LogTabSheet", "ログ"},                     {"TaskTrayTabSheet", "タスクトレイ"},
      {"PriorityTabSheet", "優先度"},              {"NotificationTabSheet", "終了後通知"},
      {"FileHistoryTabSheet", "ファイル履歴"},     {"FontTabSheet", "フォント"}};
  // ASSERT rather than EXPECT, so the loop below never indexes past the end of expectedTabs.
  ASSERT_EQ(tabs->count(), static_cast<int>(expectedTabs.size()));
  for (int i = 0; i < tabs->count(); ++i) {
    EXPECT_EQ(tabs->widget(i)->objectName().toStdString(), expectedTabs[i].first);
    EXPECT_EQ(tabs->tabText(i).toStdString(), expectedTabs[i].second);
  }
  // Only a sample of buttons is checked by caption, including the ampersand that marks each
  // shortcut key.
  const std::pair<const char*, const char*> captions[] = {
      {"IsAutoBackupCheck", "自動バックアップする(&A)"},
      {"BackupIntervalRadioItem3", "月ごと(&N)"},
      {"BackupIntervalRadioItem4", "1回のみ(&O)"},
      {"StartupSetBtn", "スタートアップ・タスク設定(&S)"},
      {"WatchDeviceConnectCheck", "ドライブを監視し接続されるとバックアップを開始する(&W)"},
      {"VolumeLabelWatchDeviceBackupBtn", "ボリュームラベル設定(&L)"},
      {"GetOffDeviceBackupCheck", "バックアップ後安全な取り外し(&G)"},
      {"LogCheck", "ログを記録する(&L)"},
      {"TaskBarIconErrorBlinkCheck", "サイレントバックアップ時、エラーがあると点滅する(&B)"},
      {"PriorityCheck", "KivBackupの優先度を下げる(&P)"},
      {"NotificationCheck", "バックアップ後に通知する(&S)"},
      {"FileHistoryMenuClearBtn", "ファイル履歴のクリア(&C)"},
      {"SelectFontFileListWindowCheck", "バックアップ結果、プレビューでフォントを設定する(&P)"},
      {"SpeedButton2", "その他のフォント(&F)"},
  };
  for (const auto& [name, caption] : captions) {
    SCOPED_TRACE(name);
    auto* button = Child<QAbstractButton>(&dialog, name);
    // Child has already reported a missing button; the check keeps the loop from dereferencing
    // null.
    if (button) {
      EXPECT_EQ(button->text().toStdString(), caption);
    }
  }
  // Every field has its label as buddy (the line edit inside a combo belongs to the combo).
  std::set<QWidget*> buddies;
  // A label without a buddy adds a null pointer to the set, which matches no field.
  for (QLabel* label : dialog.findChildren<QLabel*>()) buddies.insert(label->buddy());
  for (QWidget* field : dialog.findChildren<QWidget*>()) {
    // A field is any combo box, or any line edit not embedded in a combo, since an editable
    // combo's inner line edit has the combo as parent and no label of its own.
    const bool isField = (qobject_cast<QLineEdit*>(field) &&
                          !qobject_cast<QComboBox*>(field->parentWidget())) ||
                         qobject_cast<QComboBox*>(field);
    if (isField) {
      EXPECT_TRUE(buddies.contains(field)) << field->objectName().toStdString();
    }
  }
  EXPECT_EQ(Child<QLabel>(&dialog, "BackupIntervalLabel")->buddy()->objectName(),
            QStringLiteral("BackupIntervalEdit"));
}

// For each tab the dialog governs, builds an environment in which only the switches listing that
// tab are on, then checks that this tab shows; with every switch off it must be hidden.
TEST_F(EnvironSetDlgTest, TabsFollowTheirSwitches) {
  for (std::string_view tab : FunctionItems(TFunctionScope::fsEnvironDialog)) {
    SCOPED_TRACE(std::string(tab));
    for (const bool on : {false, true}) {
      TEnvironData environ;
      for (const TFunctionSwitch& s : FunctionSwitches()) {
        const auto& items = s.EnvironDialogItems;
        // A switch is on only if this pass is the "on" pass and its EnvironDialogItems lists the
        // tab; every other switch is forced off.
        if (s.Flag) environ.*s.Flag = on && std::find(items.begin(), items.end(), tab) != items.end();
      }
      TEnvironSetDialog dialog(nullptr, environ, Context());
      auto* tabs = dialog.findChild<QTabWidget*>(QStringLiteral("PageControl"));
      int shown = 0;
      for (int i = 0; i < tabs->count(); ++i) {
        const bool isThis = tabs->widget(i)->objectName().toStdString() == tab;
        if (isThis) {
          EXPECT_EQ(tabs->isTabVisible(i), on);
        }
        if (tabs->isTabVisible(i)) ++shown;
      }
      // Counting all visible tabs, not only this one, also proves that no other tab showed
      // alongside it.
      EXPECT_EQ(shown, on ? 2 : 1);  // the font tab is always there
    }
  }
}

// Auto backup starts off, so the interval and time fields are disabled until the check is clicked;
// the radio items then change label, time format and enabling: item 4 shows date and time from the
// clock, item 3 time only, item 0 disables the time.
TEST_F(EnvironSetDlgTest, ClicksFollowTheEnablingRules) {
  TEnvironSetDialog dialog(nullptr, FEnviron, Context());
  auto* intervalEdit = Child<QLineEdit>(&dialog, "BackupIntervalEdit");
  auto* timeEdit = Child<QLineEdit>(&dialog, "BackupTimeEdit");
  EXPECT_FALSE(intervalEdit->isEnabled());
  Child<QCheckBox>(&dialog, "IsAutoBackupCheck")->click();
  EXPECT_TRUE(intervalEdit->isEnabled());
  EXPECT_TRUE(timeEdit->isEnabled());  // daily
  Child<QRadioButton>(&dialog, "BackupIntervalRadioItem4")->click();
  EXPECT_FALSE(intervalEdit->isEnabled());
  EXPECT_EQ(timeEdit->text().toStdString(), "2026/06/15 12:00");
  Child<QRadioButton>(&dialog, "BackupIntervalRadioItem3")->click();
  EXPECT_EQ(Child<QLabel>(&dialog, "BackupIntervalLabel")->text().toStdString(), "実行日(&I)");
  EXPECT_EQ(timeEdit->text().toStdString(), "12:00");
  Child<QRadioButton>(&dialog, "BackupIntervalRadioItem0")->click();
  EXPECT_FALSE(timeEdit->isEnabled());
  EXPECT_EQ(Child<QLabel>(&dialog, "BackupIntervalLabel2")->text().toStdString(), "分");

  // The eject option needs device watching on, is disabled again once the volume-label check is
  // on, and that check enables its own button.
  auto* eject = Child<QCheckBox>(&dialog, "EjectDeviceBackupCheck");
  EXPECT_FALSE(eject->isEnabled());
  Child<QCheckBox>(&dialog, "WatchDeviceConnectCheck")->click();
  EXPECT_TRUE(eject->isEnabled());
  Child<QCheckBox>(&dialog, "VolumeLabelWatchDeviceBackupCheck")->click();
  EXPECT_FALSE(eject->isEnabled());
  EXPECT_TRUE(Child<QPushButton>(&dialog, "VolumeLabelWatchDeviceBackupBtn")->isEnabled());
  EXPECT_FALSE(Child<QLineEdit>(&dialog, "LogFileNameEdit")->isEnabled());
  Child<QCheckBox>(&dialog, "LogCheck")->click();
  EXPECT_TRUE(Child<QLineEdit>(&dialog, "LogFileNameEdit")->isEnabled());
}

// Three invalid values are set at once: day 29 with the monthly type, an empty log file name with
// logging on, and a history count of 101.
TEST_F(EnvironSetDlgTest, OkShowsEveryFailureInOneBoxAndKeepsTheEnvironment) {
  TEnvironSetDialog dialog(nullptr, FEnviron, Context());
  Child<QCheckBox>(&dialog, "IsAutoBackupCheck")->click();
  Child<QRadioButton>(&dialog, "BackupIntervalRadioItem3")->click();
  Child<QLineEdit>(&dialog, "BackupIntervalEdit")->setText(QStringLiteral("29"));
  Child<QCheckBox>(&dialog, "LogCheck")->click();
  Child<QLineEdit>(&dialog, "LogFileNameEdit")->clear();
  Child<QLineEdit>(&dialog, "FileHitoryMenuNumEdit")->setText(QStringLiteral("101"));
  const TEnvironData before = FEnviron;

  std::string shown;
  TModalAnswers answers;
  // A single answer suffices because every failure must arrive in one box, joined by newlines.
  answers.Add([&](QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      shown = box->text().toStdString();
      box->accept();
    }
  });
  dialog.accept();
  EXPECT_EQ(answers.Seen(), std::vector<std::string>{"ErrorBox エラー"});
  EXPECT_EQ(shown,
            "自動バックアップの「日」には29～31は設定できません\nログファイル名を入力してください\n"
            "履歴数は0～100の範囲で入力してください");
  // The dialog stays open and FEnviron keeps its old values: nothing is copied back while any
  // check fails.
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_FALSE(FEnviron.IsAutoBackup);
  EXPECT_EQ(FEnviron.FileHistoryMenuNumber, before.FileHistoryMenuNumber);

  // The boundary values 28 and 100 pass, and the second accept copies every field into FEnviron.
  Child<QLineEdit>(&dialog, "BackupIntervalEdit")->setText(QStringLiteral("28"));
  Child<QLineEdit>(&dialog, "LogFileNameEdit")->setText(QStringLiteral("/tmp/log.txt"));
  Child<QLineEdit>(&dialog, "FileHitoryMenuNumEdit")->setText(QStringLiteral("100"));
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(FEnviron.IsAutoBackup);
  EXPECT_EQ(FEnviron.AutoBackupType, abMonth);
  EXPECT_EQ(FEnviron.AutoBackupInterval, 28);
  EXPECT_EQ(FEnviron.LogFileName, "/tmp/log.txt");
  EXPECT_EQ(FEnviron.FileHistoryMenuNumber, 100);
}

// The check box goes through the same registration as "-ASSOCIATE", into the user's
// data folder (a temporary one here), with the desktop tools recorded instead of run.
TEST_F(EnvironSetDlgTest, AssociationCheckBoxRegistersAndRemoves) {
  const std::string dataHome = FDir / "data";
  // Set before UserDataHome reads the environment, so the registration files go below the
  // temporary folder.
  setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
  TRecordingCommandRunner runner;
  TFileAssociation association(UserDataHome(TSystemInfo::Default()), runner);
  TEnvironSetContext context = Context();
  context.Association = &association;
  context.Program = "/opt/kiv/KivBackup";
  TEnvironSetDialog dialog(nullptr, FEnviron, context);
  auto* check = Child<QCheckBox>(&dialog, "SpeedButton1");
  // The fresh data folder holds no registration, so the box starts unchecked.
  EXPECT_FALSE(check->isChecked());

  TModalAnswers answers;
  // Each click shows one information box, which must be answered before click() returns.
  answers.Add(Press(QMessageBox::Ok));
  check->click();
  EXPECT_TRUE(check->isChecked());
  const std::string entry = ReadBytes(dataHome + "/applications/KivBackup.desktop");
  EXPECT_NE(entry.find("Exec=/opt/kiv/KivBackup %f"), std::string::npos) << entry;
  EXPECT_TRUE(std::filesystem::exists(dataHome + "/mime/packages/kivbackup.xml"));
  using TCommands = std::vector<std::vector<std::string>>;
  // The runner records the three desktop tools in this order instead of running them.
  EXPECT_EQ(runner.Commands(),
            (TCommands{{"update-mime-database", dataHome + "/mime"},
                       {"xdg-mime", "default", "KivBackup.desktop", "application/x-kivbackup"},
                       {"update-desktop-database", dataHome + "/applications"}}));

  answers.Add(Press(QMessageBox::Ok));
  check->click();
  EXPECT_FALSE(check->isChecked());
  EXPECT_FALSE(std::filesystem::exists(dataHome + "/applications/KivBackup.desktop"));
  EXPECT_FALSE(std::filesystem::exists(dataHome + "/mime/packages/kivbackup.xml"));

  // A tool that fails: the error is shown and the box tells the truth again.
  runner.SetResult(3);
  answers.Add(Press(QMessageBox::Ok));
  check->click();
  EXPECT_FALSE(check->isChecked());
  EXPECT_EQ(answers.Seen(), (std::vector<std::string>{"InformationBox 情報", "InformationBox 情報",
                                                      "ErrorBox エラー"}));
  // Whatever the check box did, the environment is no business of it.
  EXPECT_FALSE(std::filesystem::exists(FEnviron.FileName));
  setenv("XDG_DATA_HOME", (std::filesystem::path(std::getenv("HOME")) / "data").c_str(), 1);
}

// ---- through the main window ---------------------------------------------------------

class EnvironMainWinTest : public ::testing::Test {
 protected:
  // XDG_CONFIG_HOME is set before the form is created, so the environment it writes lands below
  // FDir at EnvironFile().
  EnvironMainWinTest() {
    setenv("XDG_CONFIG_HOME", (FDir / "config").c_str(), 1);
    FForm = std::make_unique<TMainForm>();
    TMainFormStart start;
    start.IsAppDataFolder = true;
    FForm->Start(start);
    FForm->show();
  }
  // Resetting in the destructor body destroys the form before any member, FDir included.
  ~EnvironMainWinTest() override { FForm.reset(); }

  std::string EnvironFile() const { return FDir / "config/Trellmoor/KivBackup/KivBackup.env"; }
  QAction* Action(const char* name) { return FForm->Action(name); }

  TTempDir FDir;
  std::unique_ptr<TMainForm> FForm;
};

// Cancelling the environment dialog leaves the file byte for byte as it was, while a size
// confirmed in the font dialog opened from it is written even when the environment dialog is then
// cancelled.
TEST_F(EnvironMainWinTest, CancelWritesNothingButTheOtherFonts) {
  TEnvironData& environ = FForm->Model().Environ();
  // Turning these two views on and writing first gives a baseline file to compare against.
  environ.IsAutoBackupView = environ.IsLogView = true;
  environ.Write();
  const std::string before = ReadBytes(EnvironFile());
  ASSERT_FALSE(before.empty());

  const auto editSome = [](QWidget* modal) {
    modal->findChild<QCheckBox*>(QStringLiteral("IsAutoBackupCheck"))->click();
    modal->findChild<QCheckBox*>(QStringLiteral("LogCheck"))->click();
    modal->findChild<QLineEdit*>(QStringLiteral("FileHitoryMenuNumEdit"))->setText(QStringLiteral("3"));
  };
  {
    TModalAnswers answers;
    answers.Add([&](QWidget* modal) {
      editSome(modal);
      qobject_cast<QDialog*>(modal)->reject();
    });
    Action("EnvironItem")->trigger();
    EXPECT_EQ(answers.Seen(), std::vector<std::string>{"EnvironSetDialog 環境設定"});
  }
  EXPECT_EQ(ReadBytes(EnvironFile()), before);
  EXPECT_FALSE(environ.IsAutoBackup);

  // "フォント設定" confirmed, then the environment dialog cancelled: only the fonts stay.
  {
    TModalAnswers answers;
    answers.Add([&](QWidget* modal) {
      editSome(modal);
      // The font button is clicked from the event loop after this answer returns, because the font
      // dialog is modal in its turn and takes the next answer.
      QTimer::singleShot(0, modal->findChild<QPushButton*>(QStringLiteral("SpeedButton2")),
                         &QPushButton::click);
    });
    answers.Add([](QWidget* modal) {
      modal->findChild<QComboBox*>(QStringLiteral("BackupInfoSizeCombo"))
          ->setCurrentText(QStringLiteral("16"));
      qobject_cast<QDialog*>(modal)->accept();
    });
    // The third answer cancels the environment dialog once the font dialog has closed.
    answers.Add(Reject());
    Action("EnvironItem")->trigger();
    EXPECT_EQ(answers.Seen(), (std::vector<std::string>{"EnvironSetDialog 環境設定",
                                                        "FontDialog フォント設定",
                                                        "EnvironSetDialog 環境設定"}));
  }
  // Reading the file back shows size 16 stored, while the edits made before the font dialog (auto
  // backup, logging, history count 3) are not.
  TEnvironData read;
  read.FileName = EnvironFile();
  read.Read();
  EXPECT_EQ(read.BackupInfoPanelViewFontSize, 16);
  EXPECT_FALSE(read.IsAutoBackup);
  EXPECT_FALSE(read.IsLogWrite);
  EXPECT_EQ(read.FileHistoryMenuNumber, 10);
  // The new size is also applied at once to the main window's info panel.
  EXPECT_EQ(FForm->findChild<QWidget*>(QStringLiteral("BackupInfoPanel"))->font().pointSize(), 16);
}

// Every switch alone, set through the dialog: exactly its actions show, every other
// governed action stays hidden; the notice comes once until the user turns it off.
TEST_F(EnvironMainWinTest, EachSwitchShowsExactlyItsMainWindowItems) {
  // Runs the function-select dialog once per switch, leaving only that switch checked each time.
  const std::vector<std::string_view> governed = FunctionItems(TFunctionScope::fsMainWindow);
  // Only the first pass expects the notice, because its answer ticks the notice's CheckBox; that
  // choice is what clears IsFunctionSelectDialogView afterwards.
  bool isFirst = true;
  for (const TFunctionSwitch& s : FunctionSwitches()) {
    if (!s.Flag) continue;
    SCOPED_TRACE(std::string(s.CheckName));
    TModalAnswers answers;
    answers.Add([&](QWidget* modal) {
      // The dialog's own context menu clears every group; then the one box.
      modal->findChild<QAction*>(QStringLiteral("UncheckAllItem"), Qt::FindDirectChildrenOnly)
          ->trigger();
      // CheckName is a string_view, so its size is passed and no terminator is relied on.
      modal->findChild<QCheckBox*>(QString::fromUtf8(s.CheckName.data(), s.CheckName.size()))
          ->setChecked(true);
      qobject_cast<QDialog*>(modal)->accept();
    });
    if (isFirst) {
      answers.Add([](QWidget* modal) {
        modal->findChild<QCheckBox*>(QStringLiteral("CheckBox"))->setChecked(true);
        qobject_cast<QDialog*>(modal)->accept();
      });
    }
    Action("FunctionSelectItem")->trigger();
    EXPECT_TRUE(answers.IsDone());
    // Two modals on the first pass, the dialog and the notice, and one on each later pass.
    EXPECT_EQ(answers.Seen().size(), isFirst ? 2u : 1u);
    isFirst = false;
    for (std::string_view item : governed) {
      // The entry check-box item is skipped here; its visibility follows other rules, tested
      // below.
      if (item == kEntryCheckBoxesItem) continue;
      SCOPED_TRACE(std::string(item));
      const bool isOwn = std::find(s.MainWindowItems.begin(), s.MainWindowItems.end(), item) !=
                         s.MainWindowItems.end();
      // Each governed action must be visible exactly when this switch lists it among its
      // main-window items.
      EXPECT_EQ(FForm->Action(item)->isVisible(), isOwn);
    }
  }
  EXPECT_FALSE(FForm->Model().AppData().IsFunctionSelectDialogView);
  TEnvironData read;
  read.FileName = EnvironFile();
  read.Read();
  EXPECT_TRUE(read.IsMemorySavingBackupView);  // the last switch of the table
  // Every pass unchecked all groups before ticking one box, so only the last switch survives in
  // the file.
  EXPECT_FALSE(read.IsSelectBackupView);
}

// Turning the selection switch off hides the list's check boxes and their menu action; turning it
// on again restores them without the action being triggered.
TEST_F(EnvironMainWinTest, TheSelectionSwitchTakesTheCheckBoxesAlong) {
  auto* list = FForm->findChild<QTreeView*>(QStringLiteral("BackupListView"));
  auto* model = qobject_cast<TEntryListModel*>(list->model());
  const auto select = [&](bool on) {
    TModalAnswers answers;
    answers.Add([on](QWidget* modal) {
      modal->findChild<QCheckBox*>(QStringLiteral("SelectBackupCheck"))->setChecked(on);
      qobject_cast<QDialog*>(modal)->accept();
    });
    // Each pass answers the function-select dialog and then dismisses one more modal.
    answers.Add(Reject());  // the notice
    Action("FunctionSelectItem")->trigger();
  };
  select(true);
  Action("ViewCheckBoxItem")->trigger();
  EXPECT_TRUE(model->IsCheckBoxView());
  select(false);
  EXPECT_FALSE(model->IsCheckBoxView());
  EXPECT_FALSE(Action("ViewCheckBoxItem")->isVisible());
  select(true);
  EXPECT_TRUE(model->IsCheckBoxView());
}

}  // namespace
}  // namespace kiv
