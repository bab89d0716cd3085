// Visible runs of the main window, off screen: "コピー中", pause and stop through it, the
// run's questions answered by the test's modal timer, the short result, completion
// notices and what the window does when minimised.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QThread>
#include <filesystem>
#include <functional>

#include "TestSupport.h"
#include "UiTestSupport.h"
#include "platform/CommandRunner.h"
#include "settings/BackupInfoListFile.h"
#include "ui/DesktopNotifier.h"
#include "ui/MainWin.h"
#include "ui/app/ProgressBarWin.h"

namespace kiv {
namespace {

using test::Press;
using test::ReadBytes;
using test::Reject;
using test::TModalAnswers;
using test::TTempDir;
using test::Type;
using test::WriteBytes;

class TFakeNotifier : public TDesktopNotifier {
 public:
  void Notify(const TCompletionNotice& notice, std::function<void()> onClick) override {
    Notices.push_back(notice);
    OnClick = std::move(onClick);
  }
  std::vector<TCompletionNotice> Notices;
  std::function<void()> OnClick;
};

class MainWinRunTest : public ::testing::Test {
 protected:
  MainWinRunTest() {
    setenv("XDG_CONFIG_HOME", (FDir / "config").c_str(), 1);
    FForm = std::make_unique<TMainForm>();
    FForm->SetNotifier(FNotifier);
    FForm->SetCommandRunner(FRunner);
    std::filesystem::create_directories(Source());
    WriteBytes(Source() + "/a.txt", "alpha");
    WriteBytes(Source() + "/b.txt", "beta");
  }
  ~MainWinRunTest() override { FForm.reset(); }

  std::string Source() const { return FDir / "src"; }
  // Enough files that the run is still scanning when a button pressed right after the
  // start arrives, however the threads are scheduled: a tree of two files could be copied
  // before the press.
  void AddManyFiles() {
    std::filesystem::create_directories(Source() + "/many");
    for (int i = 0; i < 2000; ++i) WriteBytes(Source() + "/many/" + std::to_string(i), "x");
  }
  std::string Dest() const { return FDir / "dst"; }
  std::string LogFile() const { return FDir / "log.txt"; }

  // Opens a settings file of one entry from Source to Dest, changed by Change, and
  // turns the log on.
  void Open(const std::function<void(TBackupInfo&)>& change = nullptr,
            const TMainFormStart& start = {}) {
    TBackupInfoList list;
    auto entry = std::make_unique<TBackupInfo>();
    entry->Title = "A";
    entry->InputSourceFolder = Source();
    entry->InputDestFolder = Dest();
    if (change) change(*entry);
    list.Add(std::move(entry));
    TBackupInfoListFile file;
    file.FileName = FDir / "run.lbk";
    file.BackupInfoList = &list;
    file.Write();
    TMainFormStart appStart = start;
    appStart.IsAppDataFolder = true;
    FForm->Start(appStart);
    FForm->show();
    FForm->Model().Open(file.FileName);
    FForm->Model().Environ().IsLogWrite = true;
    FForm->Model().Environ().LogFileName = LogFile();
  }

  // Processes events until Done() or 20 s.
  static bool WaitFor(const std::function<bool()>& done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 20000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::msleep(5);
    }
    return done();
  }
  bool WaitForRunEnd() {
    return WaitFor([this] { return !FForm->Model().Backuping(); });
  }
  void Click(const char* button) {
    ASSERT_NE(FForm->ProgressForm(), nullptr);
    FForm->ProgressForm()->findChild<QPushButton*>(button)->click();
  }

  TTempDir FDir;
  TFakeNotifier FNotifier;
  TRecordingCommandRunner FRunner;
  std::unique_ptr<TMainForm> FForm;
};

// The record is on disk before the result is shown: a program killed while the person
// reads the result loses nothing.
TEST_F(MainWinRunTest, TheLogRecordExistsWhileTheResultIsOpen) {
  Open();
  FForm->Model().Environ().IsNotification = true;
  bool isLogWritten = false;
  TModalAnswers answers;
  answers.Add([&](QWidget* modal) {
    isLogWritten = std::filesystem::exists(LogFile()) && std::filesystem::file_size(LogFile()) > 0;
    Reject()(modal);
  });
  FForm->Action("BackupStartItem")->trigger();
  ASSERT_NE(FForm->ProgressForm(), nullptr);
  // "コピー中" until the run's first poll names its step ("チェック中..." while it scans).
  const QString title = FForm->ProgressForm()->windowTitle();
  EXPECT_TRUE(title.startsWith(QStringLiteral("コピー中")) ||
              title.startsWith(QStringLiteral("チェック中")))
      << title.toStdString();
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_EQ(answers.Seen(), (std::vector<std::string>{"BackupResultForm バックアップ結果"}));
  EXPECT_TRUE(isLogWritten);
  EXPECT_EQ(ReadBytes(Dest() + "/a.txt"), "alpha");
  EXPECT_EQ(FForm->ProgressForm(), nullptr);

  // The completion notice, and its click opens the log file.
  ASSERT_EQ(FNotifier.Notices.size(), 1u);
  EXPECT_EQ(FNotifier.Notices[0].Title, "バックアップ終了");
  EXPECT_EQ(FNotifier.Notices[0].Text,
            "コピーファイル数： 2\r\nエラーファイル数： 0\r\n削除ファイル数： 0");
  ASSERT_TRUE(FNotifier.OnClick);
  FNotifier.OnClick();
  EXPECT_EQ(FRunner.Commands(), (std::vector<std::vector<std::string>>{{"xdg-open", LogFile()}}));
}

// "NORESULT" (and the command without a result) end without a dialog; a silent run shows
// neither progress nor result.
TEST_F(MainWinRunTest, EndingsWithoutAResult) {
  struct TCase {
    const char* Name;
    const char* Command;
    bool IsNoResult;
    bool IsProgressShown;
  } cases[] = {
      {"NORESULT", "BackupStartItem", true, true},
      {"no-result command", "NoResultBackupItem", false, true},
      {"silent", "SilentBackupItem", false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::filesystem::remove_all(Dest());
    FForm = std::make_unique<TMainForm>();
    FForm->SetNotifier(FNotifier);
    TMainFormStart start;
    start.IsNoResult = c.IsNoResult;
    Open(nullptr, start);
    TModalAnswers answers;
    FForm->Action(c.Command)->trigger();
    EXPECT_EQ(FForm->ProgressForm() != nullptr, c.IsProgressShown);
    ASSERT_TRUE(WaitForRunEnd());
    // Give a wrongly shown dialog the chance to appear.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_TRUE(answers.Seen().empty());
    EXPECT_EQ(ReadBytes(Dest() + "/b.txt"), "beta");
  }
}

// Pause holds the run (nothing is written meanwhile, the list stays locked and list
// commands change nothing); resuming lets it finish.
TEST_F(MainWinRunTest, PauseHoldsTheRunAndTheListStaysLocked) {
  AddManyFiles();
  Open();
  TModalAnswers answers;
  answers.Add(Reject());
  FForm->Action("BackupStartItem")->trigger();
  Click("HaltBtn");
  // The pause has taken hold once the run's thread waits in it.
  TPolledProgress& progress = FForm->ProgressForm()->Progress();
  EXPECT_TRUE(WaitFor([&] { return progress.HeldCount() >= 1; }));
  EXPECT_TRUE(FForm->Model().Backuping());
  EXPECT_FALSE(std::filesystem::exists(Dest() + "/a.txt"));

  const int count = FForm->Model().Count();
  for (const char* name : {"AddItem", "DellItem", "EditItem", "DuplicateItem", "NewItem",
                           "OpenItem", "AddFileItem", "BackupStartItem", "SilentBackupItem"}) {
    SCOPED_TRACE(name);
    QAction* action = FForm->Action(name);
    ASSERT_NE(action, nullptr);
    EXPECT_FALSE(action->isEnabled());
    action->trigger();
  }
  EXPECT_EQ(FForm->Model().Count(), count);
  EXPECT_FALSE(FForm->Model().IsChange());

  Click("HaltBtn");
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_EQ(answers.Seen(), (std::vector<std::string>{"BackupResultForm バックアップ結果"}));
  EXPECT_EQ(ReadBytes(Dest() + "/a.txt"), "alpha");
}

// Stop while paused before copying: the run ends with nothing written, no record and no
// result.
TEST_F(MainWinRunTest, StopFromTheProgressWindowWhilePaused) {
  AddManyFiles();
  Open();
  TModalAnswers answers;
  FForm->Action("BackupStartItem")->trigger();
  Click("HaltBtn");
  Click("StopBtn");
  ASSERT_TRUE(WaitForRunEnd());
  QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
  EXPECT_TRUE(answers.Seen().empty());
  EXPECT_FALSE(std::filesystem::exists(Dest() + "/a.txt"));
  EXPECT_FALSE(std::filesystem::exists(LogFile()));
}

// The questions a run asks arrive through the run timer and their answers reach the run.
TEST_F(MainWinRunTest, QuestionsOfTheRunAreAnsweredThroughTheWindow) {
  struct TCase {
    const char* Name;
    std::function<void(TBackupInfo&)> Change;
    std::vector<TModalAnswers::TAnswer> Answers;
    std::vector<std::string> Seen;
    std::string DestA;  // "" when a.txt must not exist
  } cases[] = {
      {.Name = "overwrite: no",
       .Change = [](TBackupInfo& info) { info.IsOverrideWarning = true; },
       .Answers = {Press(QMessageBox::No), Reject()},
       .Seen = {"OverwriteBox 警告", "BackupResultForm バックアップ結果"},
       .DestA = "old"},
      {.Name = "overwrite: yes to all",
       .Change = [](TBackupInfo& info) { info.IsOverrideWarning = true; },
       .Answers = {Press(QMessageBox::YesToAll), Reject()},
       .Seen = {"OverwriteBox 警告", "BackupResultForm バックアップ結果"},
       .DestA = "alpha"},
      {.Name = "key cancelled",
       .Change = [](TBackupInfo& info) { info.IsCipher = true; },
       .Answers = {Reject(), Press(QMessageBox::Ok)},
       .Seen = {"CipherKeyDialog 暗号キー入力", "ErrorBox エラー"},
       .DestA = "old"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::filesystem::remove_all(Dest());
    std::filesystem::create_directories(Dest());
    WriteBytes(Dest() + "/a.txt", "old");
    // The source is newer, so a.txt is planned for copying.
    std::filesystem::last_write_time(Dest() + "/a.txt",
                                     std::filesystem::last_write_time(Source() + "/a.txt") -
                                         std::chrono::hours(1));
    FForm = std::make_unique<TMainForm>();
    FForm->SetNotifier(FNotifier);
    Open(c.Change);
    TModalAnswers answers;
    for (const auto& answer : c.Answers) answers.Add(answer);
    FForm->Action("BackupStartItem")->trigger();
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(answers.Seen(), c.Seen);
    EXPECT_EQ(ReadBytes(Dest() + "/a.txt"), c.DestA);
  }
}

// Where the desktop has no notification area, minimising keeps the window (hiding it
// would lose it); where there is one and the icon is asked for, the window goes there.
TEST_F(MainWinRunTest, MinimiseHidesIntoTheTrayOnlyWhereThereIsOne) {
  Open();
  FForm->Model().Environ().IsTaskBarIcon = true;
  FForm->SetTrayAvailable(false);
  FForm->showMinimized();
  QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
  EXPECT_TRUE(FForm->isVisible());
  EXPECT_EQ(FForm->TrayIcon(), nullptr);

  FForm->showNormal();
  FForm->SetTrayAvailable(true);
  FForm->showMinimized();
  WaitFor([this] { return !FForm->isVisible(); });
  EXPECT_FALSE(FForm->isVisible());
  ASSERT_NE(FForm->TrayIcon(), nullptr);
  EXPECT_TRUE(FForm->TrayIcon()->isVisible());
  // Its menu starts runs, and has none while a run works.
  ASSERT_NE(FForm->TrayIcon()->contextMenu(), nullptr);
  EXPECT_TRUE(FForm->TrayIcon()->contextMenu()->actions().contains(FForm->Action("BackupStartItem")));
  emit FForm->TrayIcon()->activated(QSystemTrayIcon::Trigger);
  EXPECT_TRUE(FForm->isVisible());
}

}  // namespace
}  // namespace kiv
