// The small windows of a run: the short result, the free-space dialog, the overwrite
// question's answers, and the progress window's repaint rate under a busy worker.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QThread>
#include <QTreeWidget>
#include <atomic>
#include <thread>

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

// A worker that changes the progress as fast as it can does not make the window redraw
// more than its timer allows (ten times a second, at most twenty).
TEST(RunDialogs, ProgressRepaintsStayUnderTwentyASecond) {
  TPolledProgress progress;
  TProgressBarForm form(progress);
  form.show();
  std::atomic<bool> done{false};
  std::thread worker([&] {
    progress.SetMax(1 << 30);
    for (int64_t i = 0; !done; ++i) {
      progress.SetPosition(i);
      progress.SetText("/src/file" + std::to_string(i % 1000));
    }
  });
  QElapsedTimer clock;
  clock.start();
  const int before = form.RepaintCount();
  while (clock.elapsed() < 1000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  done = true;
  worker.join();
  const int repaints = form.RepaintCount() - before;
  EXPECT_GE(repaints, 3);
  EXPECT_LE(repaints * 1000 / clock.elapsed(), 20);
}

}  // namespace
}  // namespace kiv
