#include "ui/app/ProgressBarWin.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QKeyEvent>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "TestSupport.h"

namespace kiv {
namespace {

void PressEscape(QWidget& widget) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&widget, &press);
}

class ProgressBarWinTest : public ::testing::Test {
 protected:
  ProgressBarWinTest() : FForm(FProgress) {}

  QPushButton* Button(const char* name) { return FForm.findChild<QPushButton*>(name); }
  QProgressBar* Bar() { return FForm.findChild<QProgressBar*>("ProgressBar"); }
  QString State() { return FForm.findChild<QLabel*>("StateLabel")->text(); }

  TPolledProgress FProgress;
  TProgressBarForm FForm;
};

TEST_F(ProgressBarWinTest, ShowsWhatThePollFinds) {
  FForm.show();
  EXPECT_EQ(FForm.windowTitle(), QStringLiteral("コピー中"));
  FProgress.SetCaption("チェック中...");
  FProgress.SetText("/src/a.txt");
  FProgress.SetMax(1000);
  FProgress.SetPosition(500);
  FProgress.AddFileSize(499);
  FForm.Poll();
  EXPECT_EQ(FForm.windowTitle(), QStringLiteral("チェック中..."));
  EXPECT_EQ(State(), QStringLiteral("/src/a.txt"));
  EXPECT_EQ(Bar()->value(), 99);  // 99.9 %: the fraction is dropped
  // Unknown progress: the busy bar, and back.
  FProgress.SetMarquee(true);
  FForm.Poll();
  EXPECT_EQ(Bar()->maximum(), 0);
  FProgress.SetMarquee(false);
  FForm.Poll();
  EXPECT_EQ(Bar()->maximum(), 100);
  EXPECT_EQ(Bar()->value(), 99);
  FProgress.SetStopEnabled(false);
  FForm.Poll();
  EXPECT_FALSE(Button("StopBtn")->isEnabled());
}

// A poll that finds nothing new draws nothing, however often the timer fires.
TEST_F(ProgressBarWinTest, RedrawsOnlyWhenSomethingChanged) {
  FForm.show();
  const int before = FForm.RepaintCount();
  for (int i = 0; i < 5; ++i) FForm.Poll();
  EXPECT_EQ(FForm.RepaintCount(), before);
  FProgress.SetPosition(1);
  FProgress.SetPosition(2);
  FForm.Poll();
  FForm.Poll();
  EXPECT_EQ(FForm.RepaintCount(), before + 1);
}

// Stop reaches the progress from the button, from Escape and from closing the window;
// the window itself stays until its owner sees the run end.
TEST(ProgressBarWin, StopButtonEscapeAndClosingAllStop) {
  struct TCase {
    const char* Name;
    std::function<void(TProgressBarForm&)> Act;
  } cases[] = {
      {"button", [](TProgressBarForm& f) { f.findChild<QPushButton*>("StopBtn")->click(); }},
      {"escape", [](TProgressBarForm& f) { PressEscape(f); }},
      {"close", [](TProgressBarForm& f) { f.close(); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TPolledProgress progress;
    TProgressBarForm form(progress);
    form.show();
    c.Act(form);
    EXPECT_TRUE(progress.IsStop());
    EXPECT_TRUE(form.isVisible());
  }
}

// While stop is disabled (history expiry), neither the button nor Escape stops.
TEST_F(ProgressBarWinTest, DisabledStopIsNotReachedByEscape) {
  FForm.show();
  FProgress.SetStopEnabled(false);
  FForm.Poll();
  PressEscape(FForm);
  FForm.close();
  EXPECT_FALSE(FProgress.IsStop());
}

// Pause holds a worker at its next check and the button turns into "再開"; stop during
// the pause releases the worker, and the button keeps "再開".
TEST_F(ProgressBarWinTest, PauseHoldsTheWorkerAndStopReleasesIt) {
  FForm.show();
  QPushButton* halt = Button("HaltBtn");
  EXPECT_EQ(halt->text(), QStringLiteral("一時停止"));
  halt->click();
  EXPECT_EQ(halt->text(), QStringLiteral("再開"));
  EXPECT_TRUE(FForm.IsHalting());
  std::atomic<bool> passed{false};
  std::atomic<bool> stopped{false};
  std::thread worker([&] {
    stopped = CheckStop(&FProgress);
    passed = true;
  });
  EXPECT_TRUE(test::WaitUntil([&] { return FProgress.HeldCount() == 1; }));
  EXPECT_FALSE(passed);
  halt->click();  // resume
  EXPECT_TRUE(test::WaitUntil([&] { return passed.load(); }));
  EXPECT_FALSE(stopped);
  worker.join();

  halt->click();  // pause again, then stop
  passed = false;
  std::thread second([&] {
    stopped = CheckStop(&FProgress);
    passed = true;
  });
  EXPECT_TRUE(test::WaitUntil([&] { return FProgress.HeldCount() == 1; }));
  EXPECT_FALSE(passed);
  Button("StopBtn")->click();
  second.join();
  EXPECT_TRUE(stopped);
  EXPECT_EQ(halt->text(), QStringLiteral("再開"));
}

}  // namespace
}  // namespace kiv
