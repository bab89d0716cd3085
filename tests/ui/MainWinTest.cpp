/*
 * Drives the main window off screen against temporary settings files: its actions, menus and named
 * widgets, label buddies in the dialogs, adding an entry, opening damaged or placeholder files,
 * closing with unsaved changes, saving the window state, failing commands, Japanese standard
 * buttons, and a run on its worker thread. Each fixture points XDG_CONFIG_HOME at its own
 * temporary folder before the window is built, and hands the window a file system wrapper that can
 * make one path fail to write. Modal windows are answered by TModalAnswers handlers queued before
 * the action that opens them, and each test compares the names and titles seen, in order.
 */
#include "ui/MainWin.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>
#include <cstdlib>
#include <filesystem>

#include "TestSupport.h"
#include "UiTestSupport.h"
#include "platform/KivError.h"
#include "platform/TextCodec.h"
#include "settings/AppData.h"
#include "settings/BackupInfoListFile.h"
#include "ui/BackupSetDlg.h"
#include "ui/FileNameRegisterDlg.h"
#include "ui/PathReplaceDlg.h"
#include "ui/app/PathInputDlg.h"
#include "ui/app/RunCommand.h"
#include "ui/model/BackupSetModel.h"
#include "ui/model/MainFormCommands.h"

namespace kiv {
namespace {

using test::Press;
using test::ReadBytes;
using test::Reject;
using test::TModalAnswers;
using test::TTempDir;
using test::Type;
using test::WriteBytes;

// Title, source and destination of one entry, turned into a TBackupInfo by WriteLbk.
struct TEntryText {
  std::string Title, Source, Dest;
};

// A save of one path fails as on a read-only file, whoever runs the test (root writes
// anywhere).
class TReadOnlyFileSystem : public TFileSystemWrapper {
 public:
  // Wraps the default file system, so every call this class does not override goes straight
  // through to it.
  TReadOnlyFileSystem() : TFileSystemWrapper(TFileSystem::Default()) {}
  std::string ReadOnlyPath;
  void WriteWholeFile(const std::string& path, const std::string& bytes) override {
    // With ReadOnlyPath empty every write passes; a matching path throws TSystemError with code 5
    // before anything reaches the disk, so the file keeps its old bytes.
    if (!ReadOnlyPath.empty() && path == ReadOnlyPath) {
      throw TSystemError("ファイルに書き込めません: " + path + " [5]", 5);
    }
    TFileSystemWrapper::WriteWholeFile(path, bytes);
  }
};

// Every test gets its own window-state folder, so no test opens another's last file.
class MainWinTest : public ::testing::Test {
 protected:
  MainWinTest() {
    // Set before the window is constructed, so the state the window reads and writes lives in this
    // test's folder (see StateFile); the window gets FFileSystem so saves can be made to fail.
    setenv("XDG_CONFIG_HOME", (FDir / "config").c_str(), 1);
    FForm = std::make_unique<TMainForm>(TSystemInfo::Default(), FFileSystem);
  }
  ~MainWinTest() override { FForm.reset(); }

  void Start() {
    // IsAppDataFolder is set on every start; TheWindowStateIsWrittenOnClose then finds
    // KivBackup.ini under the temporary config folder.
    TMainFormStart start;
    start.IsAppDataFolder = true;
    FForm->Start(start);
    FForm->show();
  }

  // Writes one section per TEntryText, in the given order, to FDir/name and returns that path.
  std::string WriteLbk(const std::string& name, const std::vector<TEntryText>& entries) {
    TBackupInfoList list;
    for (const TEntryText& text : entries) {
      auto entry = std::make_unique<TBackupInfo>();
      entry->Title = text.Title;
      entry->InputSourceFolder = text.Source;
      entry->InputDestFolder = text.Dest;
      list.Add(std::move(entry));
    }
    TBackupInfoListFile file;
    file.FileName = FDir / name;
    // The file object only points at the local list, so Write must run while list is still in
    // scope.
    file.BackupInfoList = &list;
    file.Write();
    return file.FileName;
  }

  // Where the window keeps its state, below the XDG_CONFIG_HOME set in the constructor.
  std::string StateFile() const { return FDir / "config/Trellmoor/KivBackup/KivBackup.ini"; }

  // Adds an entry through the model, as the entry dialog would.
  void ChangeList() {
    TBackupInfo entry;
    entry.Title = "追加";
    FForm->Model().AddEntry(entry);
    // Tests that close afterwards rely on this flag to reach the unsaved-changes question.
    ASSERT_TRUE(FForm->Model().IsChange());
  }

  TTempDir FDir;
  TReadOnlyFileSystem FFileSystem;
  std::unique_ptr<TMainForm> FForm;
};

// For each entry of MainFormCommands a QAction of that object name must exist with its caption and
// shortcut, and must sit in the named menu when the entry names one.
TEST_F(MainWinTest, ControlsCarryTheCommandNamesCaptionsAndShortcuts) {
  Start();
  for (const TCommandInfo& command : MainFormCommands()) {
    SCOPED_TRACE(std::string(command.Name));
    QAction* action = FForm->findChild<QAction*>(QString::fromUtf8(command.Name.data(),
                                                                   command.Name.size()));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text().toStdString(), command.Caption);
    // Both sides go through QKeySequence and PortableText, so the check does not depend on how the
    // table spells the keys; an empty shortcut is empty on both sides.
    EXPECT_EQ(action->shortcut().toString(QKeySequence::PortableText).toStdString(),
              std::string(QKeySequence(QString::fromUtf8(command.Shortcut.data(),
                                                         command.Shortcut.size()))
                               .toString(QKeySequence::PortableText)
                               .toStdString()));
    if (!command.Menu.empty()) {
      QMenu* menu = FForm->findChild<QMenu*>(QString::fromUtf8(command.Menu.data(),
                                                               command.Menu.size()));
      ASSERT_NE(menu, nullptr);
      EXPECT_TRUE(menu->actions().contains(action));
    }
  }
  for (const char* name : {"BackupListView", "FileSelectPanel", "FileSelectCategoryComboBox",
                           "FileSelectListBox", "BackupInfoPanel", "ToolBar", "StatusBar"}) {
    EXPECT_NE(FForm->findChild<QWidget*>(QLatin1String(name)), nullptr) << name;
  }
  EXPECT_EQ(FForm->windowTitle(), QStringLiteral("KivBackup"));
}

// The dialogs are built directly, without the main window; each line edit that is a direct child
// must have an object name and be the buddy of some label.
TEST_F(MainWinTest, EveryEditFieldOfTheDialogsHasItsLabelAsBuddy) {
  TBackupSetModel entryModel;
  TEnvironData environ;
  TBackupSetDialog entryDlg(nullptr, entryModel, environ);
  TPathReplaceDialog replaceDlg(nullptr, 1, "a", "b");
  TFileSelectViewAddDialog registerDlg(nullptr, {"仕事"}, "未分類", "/a.lbk");
  TPathInputDialog inputDlg(nullptr, "バックアップ元のパス名を入力してください", "");
  for (QDialog* dialog : std::initializer_list<QDialog*>{&entryDlg, &replaceDlg, &registerDlg,
                                                         &inputDlg}) {
    SCOPED_TRACE(dialog->objectName().toStdString());
    const QList<QLineEdit*> edits = dialog->findChildren<QLineEdit*>();
    ASSERT_FALSE(edits.isEmpty());
    for (QLineEdit* edit : edits) {
      if (edit->parentWidget() != dialog) continue;  // inside a combo box: the combo's label
      EXPECT_FALSE(edit->objectName().isEmpty());
      bool hasBuddy = false;
      // Every label of the dialog is searched, so the label may sit anywhere in its layout.
      for (QLabel* label : dialog->findChildren<QLabel*>()) hasBuddy |= label->buddy() == edit;
      EXPECT_TRUE(hasBuddy) << edit->objectName().toStdString();
    }
  }
}

TEST_F(MainWinTest, InsertOpensTheEntryDialogOnANumberedTitleAndOkAppendsTheEntry) {
  Start();
  TModalAnswers answers;
  std::string title;
  // The handler reads the suggested title before filling both paths and pressing OK.
  answers.Add([&](QWidget* dialog) {
    title = dialog->findChild<QLineEdit*>(QStringLiteral("TitleEdit"))->text().toStdString();
    dialog->findChild<QLineEdit*>(QStringLiteral("SourceEdit"))->setText(QString::fromStdString(FDir / "a"));
    dialog->findChild<QLineEdit*>(QStringLiteral("DestEdit"))->setText(QString::fromStdString(FDir / "b"));
    dialog->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
  });
  FForm->Action("AddItem")->trigger();
  EXPECT_EQ(answers.Seen(), std::vector<std::string>{"BackupSetDlg バックアップ設定"});
  // The first entry of an empty list gets number 1.
  EXPECT_EQ(title, "バックアップ1");
  ASSERT_EQ(FForm->Model().Count(), 1);
  EXPECT_EQ(FForm->Model().Entry(0).InputDestFolder, FDir / "b");
}

TEST_F(MainWinTest, ADamagedFileThenCtrlSLeavesTheFileUnchanged) {
  const std::string good = WriteLbk("good.lbk", {{"A", "/a", "/b"}, {"B", "/c", "/d"}});
  // Cut in the middle of the second entry.
  std::string text = Utf16LEToUtf8(ReadBytes(good).substr(2));
  // Keeps "[B]" and the next three bytes, so the file ends inside the second section.
  text.resize(text.find("[B]") + 6);
  const std::string damaged = FDir / "damaged.lbk";
  WriteBytes(damaged, "\xFF\xFE" + Utf8ToUtf16LE(text));
  const std::string damagedBytes = ReadBytes(damaged);
  Start();

  TModalAnswers answers;
  answers.Add(Press(QMessageBox::Ok));  // the read error
  answers.Add(Reject());                // Ctrl+S of an untitled list: save as, cancelled
  // Opening fails and is answered with OK; the model ends untitled with one entry, so SaveItem
  // asks for a new name instead of writing over the damaged file.
  EXPECT_FALSE(RunCommand(FForm.get(), [&] { FForm->Model().OpenFile(damaged); }));
  FForm->Action("SaveItem")->trigger();

  ASSERT_EQ(answers.Seen().size(), 2u);
  EXPECT_EQ(answers.Seen()[0].rfind("ErrorBox エラー", 0), 0u) << answers.Seen()[0];
  EXPECT_EQ(answers.Seen()[1].rfind("SaveDialog", 0), 0u) << answers.Seen()[1];
  EXPECT_EQ(ReadBytes(damaged), damagedBytes);
  EXPECT_EQ(FForm->windowTitle(), QStringLiteral("KivBackup"));
  EXPECT_EQ(FForm->Model().Count(), 1);
}

TEST_F(MainWinTest, UnsavedChangesWhenClosing) {
  struct TCase {
    const char* Name;
    std::vector<TModalAnswers::TAnswer> Answers;
    bool IsTitled;
    bool IsReadOnly;
    bool IsClosed;
    std::vector<std::string> SeenPrefixes;
  };
  const TCase cases[] = {
      {.Name = "Cancel keeps the window", .Answers = {Press(QMessageBox::Cancel)},
       .IsTitled = true, .IsReadOnly = false, .IsClosed = false,
       .SeenPrefixes = {"ConfirmBox 確認"}},
      {.Name = "Yes, then Save As cancelled, keeps the window",
       .Answers = {Press(QMessageBox::Yes), Reject()}, .IsTitled = false, .IsReadOnly = false,
       .IsClosed = false, .SeenPrefixes = {"ConfirmBox 確認", "SaveDialog"}},
      {.Name = "Yes on a read-only file shows the error and keeps the window",
       .Answers = {Press(QMessageBox::Yes), Press(QMessageBox::Ok)}, .IsTitled = true,
       .IsReadOnly = true, .IsClosed = false,
       .SeenPrefixes = {"ConfirmBox 確認", "ErrorBox エラー"}},
      {.Name = "No closes without saving", .Answers = {Press(QMessageBox::No)},
       .IsTitled = true, .IsReadOnly = false, .IsClosed = true,
       .SeenPrefixes = {"ConfirmBox 確認"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A fresh window for each case; assigning destroys the previous one.
    FForm = std::make_unique<TMainForm>(TSystemInfo::Default(), FFileSystem);
    Start();
    const std::string file = WriteLbk("list.lbk", {{"A", "/a", "/b"}});
    const std::string before = ReadBytes(file);
    // An untitled list has no file name, so Yes leads to the save-as dialog instead of a write.
    if (c.IsTitled) FForm->Model().Open(file);
    ChangeList();
    // Set only after opening, so just the save on close fails.
    FFileSystem.ReadOnlyPath = c.IsReadOnly ? file : std::string();

    TModalAnswers answers;
    for (const auto& answer : c.Answers) answers.Add(answer);
    // close() returns false when the question or the failed save keeps the window.
    EXPECT_EQ(FForm->close(), c.IsClosed);
    FFileSystem.ReadOnlyPath.clear();

    ASSERT_EQ(answers.Seen().size(), c.SeenPrefixes.size());
    for (size_t i = 0; i < c.SeenPrefixes.size(); ++i) {
      EXPECT_EQ(answers.Seen()[i].rfind(c.SeenPrefixes[i], 0), 0u) << answers.Seen()[i];
    }
    // In no case do the file's bytes change: No skips the save, and the Yes cases never complete a
    // write.
    EXPECT_EQ(ReadBytes(file), before);
    // The program lives on with the changes it could not save.
    if (!c.IsClosed) {
      EXPECT_TRUE(FForm->isVisible());
      EXPECT_TRUE(FForm->Model().IsChange());
      // The titled cases hold the file's entry plus the added one; the untitled ones only the
      // added one.
      EXPECT_EQ(FForm->Model().Count(), c.IsTitled ? 2 : 1);
    }
    FForm->Model().NewFile();  // a clean list, so the next window starts clean
  }
}

TEST_F(MainWinTest, TwoPlaceholderEntriesAskOnceAndFillBoth) {
  // Both entries carry the token, in either case, yet the path is asked for once and used for all
  // of them.
  const std::string file = WriteLbk(
      "inp.lbk", {{"A", "<INP>/a", "/backup/<inp>/a"}, {"B", "<INP>/b", "/backup/b"}});
  Start();
  TModalAnswers answers;
  answers.Add(Type("PathEdit", "/data"));
  ASSERT_TRUE(RunCommand(FForm.get(), [&] { FForm->Model().OpenFile(file); }));

  EXPECT_EQ(answers.Seen(), (std::vector<std::string>{"PathInputDlg パス名入力"}));
  const TMainFormModel& model = FForm->Model();
  EXPECT_EQ(model.Entry(0).InputSourceFolder, "/data/a");
  // The typed "/data" takes the token's place as it stands, so "/backup/<inp>/a" becomes
  // "/backup//data/a".
  EXPECT_EQ(model.Entry(0).InputDestFolder, "/backup//data/a");
  EXPECT_EQ(model.Entry(1).InputSourceFolder, "/data/b");
  // The list view shows the filled paths.
  auto* view = FForm->findChild<QTreeView*>(QStringLiteral("BackupListView"));
  // Row 1, column 1 is the source path of the second entry.
  EXPECT_EQ(view->model()->index(1, 1).data().toString(), QStringLiteral("/data/b"));
  // Filling in the paths counts as a change to the list.
  EXPECT_TRUE(model.IsChange());
}

TEST_F(MainWinTest, TheWindowStateIsWrittenOnClose) {
  Start();
  FForm->resize(700, 500);
  FForm->Action("ViewFileSelectItem")->trigger();
  FForm->Action("ToolBarIconBigItem")->trigger();
  TModalAnswers answers;  // nothing may be asked: the list is unchanged
  ASSERT_TRUE(FForm->close());
  EXPECT_TRUE(answers.Seen().empty());

  TAppData state;
  state.StorageFileName = StateFile();
  state.Read();
  EXPECT_EQ(state.MainWindow.Width, 700);
  EXPECT_EQ(state.MainWindow.Height, 500);
  EXPECT_TRUE(state.IsMenuViewFileSelect);
  // 24 is the icon size that ToolBarIconBigItem selects.
  EXPECT_EQ(state.ToolBarImageSize, 24);
  EXPECT_EQ(state.WindowState, wsNormal);
  // UTF-16 LE with its mark.
  EXPECT_EQ(ReadBytes(StateFile()).substr(0, 2), "\xFF\xFE");

  // The next window comes back as this one was left.
  TMainForm next(TSystemInfo::Default(), FFileSystem);
  TMainFormStart start;
  start.IsAppDataFolder = true;
  next.Start(start);
  EXPECT_TRUE(next.Action("ViewFileSelectItem")->isChecked());
  EXPECT_TRUE(next.Action("ToolBarIconBigItem")->isChecked());
}

TEST_F(MainWinTest, AFailingCommandShowsTheErrorBoxAndTheProgramGoesOn) {
  Start();
  TModalAnswers answers;
  answers.Add(Press(QMessageBox::Ok));
  answers.Add(Press(QMessageBox::Ok));
  // A TKivError and any other exception both end in the same error box, and RunCommand returns
  // false for each.
  EXPECT_FALSE(RunCommand(FForm.get(), [] { throw TKivError("設定ファイルが読めません"); }));
  EXPECT_FALSE(RunCommand(FForm.get(), [] { throw std::runtime_error("bug"); }));
  EXPECT_EQ(answers.Seen(), (std::vector<std::string>{"ErrorBox エラー", "ErrorBox エラー"}));
  // A body that throws nothing makes RunCommand return true.
  EXPECT_TRUE(RunCommand(FForm.get(), [] {}));
}

TEST_F(MainWinTest, StandardButtonsReadJapanese) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("確認"), QStringLiteral("?"),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  // Yes and No keep their keyboard mnemonics in the Japanese texts; Cancel has none.
  EXPECT_EQ(box.button(QMessageBox::Yes)->text(), QStringLiteral("はい(&Y)"));
  EXPECT_EQ(box.button(QMessageBox::No)->text(), QStringLiteral("いいえ(&N)"));
  EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("キャンセル"));
}

}  // namespace
}  // namespace kiv

namespace kiv {
namespace {

TEST_F(MainWinTest, ARunWorksOnItsThreadWhileTheListStaysLocked) {
  const std::string source = FDir / "src", dest = FDir / "dst";
  std::filesystem::create_directories(source);
  WriteBytes(source + "/a.txt", "alpha");
  const std::string file = WriteLbk("run.lbk", {{"A", source, dest}});
  Start();
  FForm->Model().Open(file);

  TModalAnswers answers;
  answers.Add(Reject());  // the short result
  FForm->Action("BackupStartItem")->trigger();
  // The run has already started when trigger returns, and the list actions are disabled at once.
  EXPECT_TRUE(FForm->Model().Backuping());
  EXPECT_FALSE(FForm->Action("AddItem")->isEnabled());
  // Closing is refused while the run reads the entries; nothing is asked.
  EXPECT_FALSE(FForm->close());

  QElapsedTimer waited;
  waited.start();
  // Waits up to 20 s for the queued answer to be used, which happens once the result window
  // appears.
  while (!answers.IsDone() && waited.elapsed() < 20000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  ASSERT_TRUE(answers.IsDone());
  EXPECT_EQ(answers.Seen(), (std::vector<std::string>{"BackupResultForm バックアップ結果"}));
  // Once the result is closed the run is over and the list commands are enabled again.
  EXPECT_FALSE(FForm->Model().Backuping());
  EXPECT_TRUE(FForm->Action("AddItem")->isEnabled());
  EXPECT_EQ(ReadBytes(dest + "/a.txt"), "alpha");
}

}  // namespace
}  // namespace kiv
