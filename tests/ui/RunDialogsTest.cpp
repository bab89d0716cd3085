// The small windows of a run: the short result, the free-space dialog, the overwrite
// question's answers, and the progress window's repaint rate under a busy worker.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QTreeWidget>
#include <atomic>
#include <thread>

#include "TestSupport.h"
#include "automation/DriveFreeSpace.h"
#include "ui/DriveFreeSizeDlg.h"
#include "ui/OverwriteDlg.h"
#include "ui/SimpleResultDlg.h"
#include "ui/app/ProgressBarWin.h"

namespace kiv {
namespace {

QString LabelText(QWidget& dialog, const char* name) {
  return dialog.findChild<QLabel*>(name)->text();
}

TEST(RunDialogs, ShortResultShowsCountsTimeAndDeletesOnlyWhenAsked) {
  TSimpleResultDialog dialog;
  dialog.SetCopyFileCount(1284);
  dialog.SetErrorFileCount(2);
  dialog.SetDeleteFileCount(31);
  dialog.SetBackupTime(25.0 / 24 + 61.0 / 86400);
  dialog.SetIsMirroringView(false);
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("バックアップ結果"));
  EXPECT_EQ(LabelText(dialog, "CopyCountLabel"), QStringLiteral("1284"));
  EXPECT_EQ(LabelText(dialog, "ErrorCountLabel"), QStringLiteral("2"));
  EXPECT_EQ(LabelText(dialog, "BackupTimeLabel"), QStringLiteral("25:01:01"));
  for (const char* name : {"DeleteLabel", "DeleteCountLabel", "DeleteLabel1"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(dialog.findChild<QLabel*>(name)->isVisible());
  }
  dialog.SetIsMirroringView(true);
  EXPECT_TRUE(dialog.findChild<QLabel*>("DeleteCountLabel")->isVisible());
  EXPECT_EQ(LabelText(dialog, "DeleteCountLabel"), QStringLiteral("31"));
}

TEST(RunDialogs, FreeSpaceListsEachDriveWithItsSize) {
  TDriveFreeSizeDialog dialog;
  dialog.SetCopyFileSize("1.50 GB ");
  dialog.SetDrives({{.Drive = "/", .FreeBytes = 1024}, {.Drive = "/media/usb", .FreeBytes = 10241}});
  EXPECT_EQ(LabelText(dialog, "CopyFileLabel"), QStringLiteral("コピーファイル容量：1.50 GB "));
  auto* list = dialog.findChild<QTreeWidget*>("ListView");
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("/"));
  EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral(" 1,024B"));
  EXPECT_EQ(list->topLevelItem(1)->text(1), QStringLiteral(" 10.0 KB "));
}

TEST(RunDialogs, OverwriteAnswersOfTheFourButtonsAndOfClosing) {
  struct TCase {
    QMessageBox::StandardButton Button;
    TOverwriteAnswer Answer;
  } cases[] = {
      {QMessageBox::Yes, TOverwriteAnswer::oaYes},
      {QMessageBox::No, TOverwriteAnswer::oaNo},
      {QMessageBox::NoToAll, TOverwriteAnswer::oaNoToAll},
      {QMessageBox::YesToAll, TOverwriteAnswer::oaYesToAll},
      {QMessageBox::NoButton, TOverwriteAnswer::oaYes},  // Escape or closed: overwrite
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Button));
    EXPECT_EQ(OverwriteAnswerOf(c.Button), c.Answer);
  }
  TOverwriteQuestion question;
  question.Text = "/d/a.txt を上書きしてもいいですか?\r\n\r\nバックアップ元： x";
  std::unique_ptr<QMessageBox> box = NewOverwriteBox(nullptr, question);
  EXPECT_EQ(box->windowTitle(), QStringLiteral("警告"));
  EXPECT_EQ(box->text(), QStringLiteral("/d/a.txt を上書きしてもいいですか?\n\nバックアップ元： x"));
  for (auto button : {QMessageBox::Yes, QMessageBox::No, QMessageBox::NoToAll,
                      QMessageBox::YesToAll}) {
    EXPECT_NE(box->button(button), nullptr);
  }
}

// The window redraws only when its timer polls, at most once a poll and only when the
// progress moved, and the timer polls every kPollInterval ms: however fast a worker changes
// the progress, the window repaints at most ten times a second. The test is the timer, so
// nothing depends on how fast the machine is.
TEST(RunDialogs, ProgressRepaintsOnlyOnPollsThatSeeAChange) {
  TPolledProgress progress;
  TProgressBarForm form(progress);
  QTimer* timer = form.findChild<QTimer*>();
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->interval(), TProgressBarForm::kPollInterval);
  EXPECT_GE(TProgressBarForm::kPollInterval, 100);
  form.show();
  timer->stop();
  std::atomic<bool> done{false};
  std::atomic<int64_t> changes{0};
  std::thread worker([&] {
    progress.SetMax(1 << 30);
    for (int64_t i = 0; !done; ++i) {
      progress.SetPosition(i);
      progress.SetText("/src/file" + std::to_string(i % 1000));
      ++changes;
    }
  });
  const int before = form.RepaintCount();
  for (int tick = 1; tick <= 5; ++tick) {
    const int64_t seen = changes.load();
    EXPECT_TRUE(test::WaitUntil([&] { return changes.load() > seen; }));
    QCoreApplication::processEvents();  // events alone never redraw
    EXPECT_EQ(form.RepaintCount() - before, tick - 1);
    form.Poll();
    EXPECT_EQ(form.RepaintCount() - before, tick);
  }
  done = true;
  worker.join();
  form.Poll();
  const int settled = form.RepaintCount();
  form.Poll();  // nothing moved since the last poll
  EXPECT_EQ(form.RepaintCount(), settled);
}

}  // namespace
}  // namespace kiv
