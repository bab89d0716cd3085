// The preview and result windows off screen: trees over a run's plan and result, removal
// through the panes, the expansion rule, the error explanation and the saved layout.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

#include "UiTestSupport.h"
#include "engine/run/BackupPlan.h"
#include "settings/BackupInfo.h"
#include "ui/BackupResultWin.h"
#include "ui/LabelFileListWin.h"
#include "ui/PreviewWin.h"

namespace kiv {
namespace {

using test::TModalAnswers;

// Splits at the last '/', keeping the slash with the folder: "/s/a/x" gives folder "/s/a/" and
// name "x"; with no slash rfind gives npos, npos + 1 wraps to 0, the folder is empty and the name
// is whole.
std::unique_ptr<TBackupFileInfo> Record(const std::string& file, int64_t size,
                                        const TBackupInfo* entry = nullptr) {
  auto record = std::make_unique<TBackupFileInfo>();
  const size_t slash = file.rfind('/');
  record->SetFileName(file.substr(0, slash + 1), "", file.substr(slash + 1));
  record->Size = size;
  record->BackupInfo = entry;
  return record;
}

// The index of the row whose text is Text below Parent, searching the whole tree.
QModelIndex Find(QAbstractItemModel& model, const QString& text, const QModelIndex& parent = {}) {
  // Rows of a lazily filled node appear only after fetchMore, so the search fetches before
  // counting; it is depth-first and returns the first match in row order.
  if (model.canFetchMore(parent)) model.fetchMore(parent);
  for (int row = 0; row < model.rowCount(parent); ++row) {
    const QModelIndex index = model.index(row, 0, parent);
    if (index.data().toString() == text) return index;
    if (QModelIndex found = Find(model, text, index); found.isValid()) return found;
  }
  return {};
}

QString Label(TLabelFileListForm& pane) {
  return pane.findChild<QLabel*>(QStringLiteral("FileSizeLabel"))->text();
}

// Runs the build at the limit and one past it: at kFullExpandLimit the data folder under the top
// node is expanded, one record more expands only the top node.
TEST(FileTreeWinTest, TwentyThousandRecordsOpenFullyOneMoreOnlyTheFirstNode) {
  for (const int count : {kFullExpandLimit, kFullExpandLimit + 1}) {
    SCOPED_TRACE(count);
    TFileInfoList records;
    for (int i = 0; i < count; ++i) {
      // Records spread over 40 folders d0 to d39, each holding a folder e; every path shares data
      // as the first child of the top node.
      records.Add(Record("/data/d" + std::to_string(i % 40) + "/e/f" + std::to_string(i), 1));
    }
    TFileListForm form;
    form.SetContent([&](TFileTree& tree) { tree.Build(records); }, records.Count());
    form.BuildTree();  // behind the progress window: more than 1,000 records
    QTreeView* view = form.TreeView();
    const QModelIndex top = form.Model().index(0, 0);
    const QModelIndex data = form.Model().index(0, 0, top);
    ASSERT_EQ(data.data().toString(), QStringLiteral("data"));
    EXPECT_TRUE(view->isExpanded(top));
    EXPECT_EQ(view->isExpanded(data), count == kFullExpandLimit);
    EXPECT_EQ(view->currentIndex(), top);
    EXPECT_EQ(form.Count(), count);
  }
}

// The plan holds three 1 KB copies in folders a and ab, one deletion and two folders to create;
// the preview runs once cancelled and once confirmed.
TEST(FileTreeWinTest, PreviewRemovesFromThePlanAndCountsInTheLabels) {
  TBackupInfo info;
  info.DestFolder = "/b";
  TBackupPlan plan;
  TBackupInfoAndFile& entry = plan.AddBackupInfo(info);
  for (const char* file : {"/s/a/x", "/s/a/y", "/s/ab/z"}) {
    entry.CopyFileList.Add(Record(file, 1024, &info));
  }
  entry.DeleteFileList.Add(Record("/b/gone", 5, &info));
  plan.CopyFolderList().Add("/b/a", &info);
  plan.CopyFolderList().Add("/b/ab", &info);

  for (const bool isOk : {false, true}) {
    SCOPED_TRACE(isOk);
    TPreviewForm form(plan);
    TModalAnswers answers;
    std::vector<QString> labels;
    bool isMirroringShown = false;
    // The answer runs while exec() shows the form, so its docks and panes exist and can be edited.
    answers.Add([&](QWidget*) {
      isMirroringShown = form.Dock("MirroringListForm")->isVisible();
      TLabelFileListForm& copy = *form.Pane("CopyFileListForm");
      labels.push_back(Label(copy));
      if (isOk) {
        // Folder a goes, with both its files; its sibling ab stays.
        copy.TreeView()->setCurrentIndex(Find(copy.Model(), QStringLiteral("a")));
        copy.DeleteSelectedItem();
        labels.push_back(Label(copy));
        TLabelFileListForm& folders = *form.Pane("FolderListForm");
        labels.push_back(Label(folders));
        folders.TreeView()->setCurrentIndex(Find(folders.Model(), QStringLiteral("ab")));
        folders.DeleteSelectedItem();
        labels.push_back(Label(folders));
      }
      form.findChild<QPushButton*>(QString::fromLatin1(isOk ? "CopyBtn" : "CancelBtn"))->click();
    });
    const int result = form.exec();
    EXPECT_EQ(result, isOk ? QDialog::Accepted : QDialog::Rejected);
    EXPECT_TRUE(isMirroringShown);
    if (isOk) {
      // Three files of 1024 bytes give 3.00 KB; once folder a goes with x and y, one file of 1,024
      // Byte remains; the folder pane drops from 2 to 1.
      EXPECT_EQ(labels, (std::vector<QString>{"3 個  3.00 KB ", "1 個  1,024 Byte ", "2 個",
                                              "1 個"}));
      ASSERT_EQ(plan.CopyFileList().size(), 1u);
      EXPECT_EQ(plan.CopyFileList()[0]->FileName(), "/s/ab/z");
      ASSERT_EQ(plan.CopyFolderList().Count(), 1);
      // Removing ab in the folder pane leaves only /b/a among the folders to create.
      EXPECT_EQ(plan.CopyFolderList()[0].Line, "/b/a");
    } else {
      // Cancel ends the form before any removal, so the plan keeps its three copies.
      EXPECT_EQ(labels, (std::vector<QString>{"3 個  3.00 KB "}));
      EXPECT_EQ(plan.CopyFileList().size(), 3u);
    }
    // Neither run touches the deletion list, since only the copy and folder panes were edited.
    EXPECT_EQ(plan.DeleteFileList().size(), 1u);
  }
}

// One copied and one failed record; the failure's Attr of 5 comes back as the error code in the
// box opened by double-clicking it.
TEST(FileTreeWinTest, ResultExplainsAFailureAndShowsEmptyPanes) {
  TFileInfoList copied, failed;
  copied.Add(Record("/b/ok.txt", 10));
  auto failure = Record("/s/locked.txt", 3);
  failure->Attr = 5;
  failed.Add(std::move(failure));
  TBackupResultData data;
  data.Copied = ViewOf(copied);
  data.Failed = ViewOf(failed);
  // 3 × 3600 + 62 seconds is shown as 03:01:02 in the time label.
  data.ElapsedSeconds = 3 * 3600 + 62;
  data.ErrorNo = beNotSourceFolder;
  TBackupResultForm form(data);

  TModalAnswers answers;
  std::string shown;
  QString deleteLabel, time, errorLine;
  answers.Add([&](QWidget*) {
    deleteLabel = Label(*form.Pane("MirroringListForm"));
    time = form.findChild<QLabel*>(QStringLiteral("BackupTimeLabel"))->text();
    errorLine = form.findChild<QLabel*>(QStringLiteral("ErrorMessagePanel"))->text();
    // After this answer returns: the error box is modal in its turn.
    QTimer::singleShot(0, &form, [&] {
      TLabelFileListForm& errors = *form.Pane("ErrorFileListForm");
      emit errors.TreeView()->doubleClicked(Find(errors.Model(), QStringLiteral("locked.txt")));
    });
  });
  // The second answer reads the error box raised by the double click and closes it.
  answers.Add([&](QWidget* modal) {
    shown = modal->objectName().toStdString() + " " +
            static_cast<QMessageBox*>(modal)->text().toStdString();
    static_cast<QMessageBox*>(modal)->accept();
  });
  // The third answer runs once the box has closed and ends the form's exec().
  answers.Add([&](QWidget*) { form.accept(); });
  form.exec();
  EXPECT_EQ(deleteLabel, QStringLiteral("0 個  0 Byte "));
  EXPECT_EQ(time, QStringLiteral("  03:01:02  "));
  EXPECT_EQ(errorLine, QStringLiteral("  バックアップ元フォルダが存在しません"));
  EXPECT_NE(shown.find("ErrorBox /s/locked.txt"), std::string::npos) << shown;
  EXPECT_NE(shown.find("エラーコード 5: "), std::string::npos) << shown;
  EXPECT_TRUE(answers.IsDone());
}

// The first form is closed with its error pane floating and a new window size; a second form given
// the saved layout floats the pane again, and ResetLayout docks it and applies the reset size.
TEST(FileTreeWinTest, DockLayoutComesBackAndResets) {
  TFileInfoList copied;
  copied.Add(Record("/b/ok.txt", 10));
  TBackupResultData data;
  data.Copied = ViewOf(copied);

  TDockLayout saved;
  {
    TBackupResultForm form(data);
    TModalAnswers answers;
    answers.Add([&](QWidget*) {
      form.resize(700, 500);
      form.Dock("ErrorFileListForm")->setFloating(true);
      form.Dock("ErrorFileListForm")->setGeometry(50, 60, 300, 200);
      QApplication::processEvents();  // the window system takes the new geometry
      form.accept();
    });
    form.exec();
    // The layout is copied out before the form is destroyed at the end of the block.
    saved = form.Layout;
  }
  EXPECT_TRUE(saved.Error.IsFloating);
  EXPECT_EQ(saved.Error.Rect.Width, 300);
  EXPECT_EQ(saved.Window.Width, 700);
  EXPECT_FALSE(saved.State.empty());

  TBackupResultForm again(data);
  again.Layout = saved;
  TModalAnswers answers;
  bool isFloatingAgain = false, isFloatingAfterReset = true;
  answers.Add([&](QWidget*) {
    isFloatingAgain = again.Dock("ErrorFileListForm")->isFloating();
    // The floating state is read before and after the reset within the same answer, while the form
    // is still shown.
    again.ResetLayout();
    isFloatingAfterReset = again.Dock("ErrorFileListForm")->isFloating();
    QApplication::processEvents();
    again.accept();
  });
  again.exec();
  EXPECT_TRUE(isFloatingAgain);
  EXPECT_FALSE(isFloatingAfterReset);
  EXPECT_EQ(again.Layout.Window.Width, TDockLayout::kResetWidth);
  EXPECT_EQ(again.Layout.Window.Height, TDockLayout::kResetHeight);
  EXPECT_FALSE(again.Layout.Error.IsFloating);
}

}  // namespace
}  // namespace kiv
