// The small dialogs of the entry dialogs off screen: the extension picker reads on a
// worker and stops at once when asked, the pattern dialog keeps its history, the
// indirect-folder dialog previews what its tokens stand for.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QThread>
#include <QTreeWidget>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "EntryDialogSupport.h"
#include "TestSupport.h"
#include "platform/DirectoryWalker.h"
#include "ui/BackupFileDlg.h"
#include "ui/BackupFolderDlg.h"
#include "ui/FileExtSelectDlg.h"
#include "ui/FolderInDirectSetDlg.h"
#include "ui/VolumeLabelGetDlg.h"
#include "ui/model/FileExtInfo.h"
#include "ui/model/InDirectMenu.h"
#include "ui/model/PatternHistory.h"

namespace kiv {
namespace {

using test::Child;
using test::Click;
using test::ReadBox;
using test::TModalAnswers;
using test::TTempDir;

// Reads a folder slowly, as a network share or a tired disk would: a scan of a few hundred
// entries takes seconds unless it is stopped.
class TSlowWalker : public TDirectoryWalkerWrapper {
 public:
  // Wraps the default walker, so only the reading of entries is slowed.
  TSlowWalker() : TDirectoryWalkerWrapper(TDirectoryWalker::Default()) {}
  std::atomic<int> Reads{0};
  // Each read is counted and delayed by 10 ms, so the 400 files of the stop test take about 4 s;
  // Reads is atomic because the scan thread increments it while the test thread reads it.
  int ReadEntry(TDirectoryHandle& folder, TWalkEntry& entry) override {
    ++Reads;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return TDirectoryWalkerWrapper::ReadEntry(folder, entry);
  }
};

// Lets events run until Done holds or a second has passed.
template <typename TDone>
bool WaitFor(TDone done) {
  // Gives up after 5000 ms; events are processed between checks, so the dialog keeps handling its
  // own work while the test waits.
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 5000) {
    QApplication::processEvents();
    QThread::msleep(5);
  }
  return done();
}

TEST(FileExtSelectDlgTest, TheScanListsTheExtensionsAndTheChosenOnesComeBackInOrder) {
  TTempDir dir;
  // Mixed case, a subfolder, a file with no extension and a name that starts with a dot.
  for (const char* name : {"a.txt", "b.TXT", "c.jpg", "sub/d.Pdf", "noext", ".hidden"}) {
    std::filesystem::create_directories(std::filesystem::path(dir / name).parent_path());
    test::WriteBytes(dir / name, "x");
  }
  TFileExtSelectDialog dialog(nullptr, QStringLiteral("対象ファイル 拡張子選択"), dir.Path(), true);
  dialog.show();
  ASSERT_TRUE(WaitFor([&] { return !dialog.IsScanning(); }));
  auto* found = Child<QTreeWidget>(&dialog, "FolderExtListView");
  QStringList exts;
  for (int row = 0; row < found->topLevelItemCount(); ++row) exts << found->topLevelItem(row)->text(0);
  // Extensions come back upper-cased and merged (.txt and .TXT give one .TXT), sorted, with the
  // subfolder's .Pdf included; "noext" and ".hidden" add none.
  EXPECT_EQ(exts, (QStringList{".JPG", ".PDF", ".TXT"}));

  found->topLevelItem(2)->setSelected(true);
  Click(&dialog, "AddBtn");
  found->topLevelItem(0)->setSelected(true);
  Click(&dialog, "AddBtn");
  // Rows 2 then 0 give .TXT then .JPG, the order in which they were added, not the list's order.
  EXPECT_EQ(dialog.FileExtList(), (std::vector<std::string>{".TXT", ".JPG"}));
  Click(&dialog, "AllDelBtn");
  EXPECT_TRUE(dialog.FileExtList().empty());
  // Clearing the chosen list leaves the scanned extensions in place.
  EXPECT_EQ(found->topLevelItemCount(), 3);
}

TEST(FileExtSelectDlgTest, StoppingOrClosingASlowScanReturnsPromptly) {
  TTempDir dir;
  for (int file = 0; file < 400; ++file) test::WriteBytes(dir / ("f" + std::to_string(file) + ".dat"), "");
  for (const bool isClose : {false, true}) {
    SCOPED_TRACE(isClose ? "closing" : "stop button");
    TSlowWalker walker;
    TFileExtSelectDialog dialog(nullptr, QStringLiteral("拡張子選択"), dir.Path(), true, walker);
    dialog.show();
    // Waits until the scan is really reading before stopping it.
    ASSERT_TRUE(WaitFor([&] { return walker.Reads > 3; }));
    QElapsedTimer timer;
    timer.start();
    if (isClose) {
      dialog.reject();
    } else {
      Click(&dialog, "StopBtn");
      ASSERT_TRUE(WaitFor([&] { return !dialog.IsScanning(); }));
    }
    // Both the stop button and closing must finish in under 200 ms.
    EXPECT_LT(timer.elapsed(), 200);
    EXPECT_FALSE(dialog.IsScanning());
    // 300 reads would already take about 3 s, so fewer shows the scan ended early.
    EXPECT_LT(walker.Reads, 300);  // it really stopped early
  }
}

TEST(FileExtSelectDlgTest, AnEmptyFolderNameIsReportedOnce) {
  TFileExtSelectDialog dialog(nullptr, QStringLiteral("拡張子選択"), "", true);
  std::vector<std::string> texts;
  TModalAnswers answers;
  // The handler records the text of the message box, which must appear exactly once.
  answers.Add(ReadBox(texts));
  dialog.show();
  ASSERT_TRUE(WaitFor([&] { return !texts.empty(); }));
  EXPECT_EQ(texts, std::vector<std::string>{kMsgNoFolderName});
}

TEST(BackupFileDlgTest, TheHistoryFillsTheDropDownCtrlDeleteRemovesAndEmptyIsRefused) {
  TTempDir dir;
  TPatternHistory history;
  history.LoadFile(dir / kPatternHistoryFileName);
  // Each MoveToTop puts its pattern first, so the list reads "*.txt", "*.old".
  history.MoveToTop("*.old");
  history.MoveToTop("*.txt");
  TBackupFileDialog dialog(nullptr, QStringLiteral("対象ファイル設定"), history);
  dialog.show();
  auto* combo = Child<QComboBox>(&dialog, "Edit");
  ASSERT_EQ(combo->count(), 2);
  EXPECT_EQ(combo->itemText(0), QStringLiteral("*.txt"));
  EXPECT_EQ(combo->maxVisibleItems(), 12);

  combo->setEditText("*.old");
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::ControlModifier);
  // Ctrl+Delete on the edit text removes that pattern from both the drop-down and the history.
  QApplication::sendEvent(combo->lineEdit(), &press);
  EXPECT_EQ(combo->count(), 1);
  EXPECT_EQ(history.Items(), std::vector<std::string>{"*.txt"});

  std::vector<std::string> texts;
  TModalAnswers answers;
  answers.Add(ReadBox(texts));
  combo->setEditText("");
  Click(&dialog, "OKBtn");
  EXPECT_EQ(texts, std::vector<std::string>{kMsgPatternEmpty});
  // An empty pattern is refused with a message and the dialog stays open.
  EXPECT_TRUE(dialog.isVisible());

  combo->setEditText("*.new");
  Click(&dialog, "OKBtn");
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  TPatternHistory reread;
  reread.LoadFile(dir / kPatternHistoryFileName);
  // Accepting moves "*.new" to the top and writes the history file, which a fresh load reads back.
  EXPECT_EQ(reread.Items(), (std::vector<std::string>{"*.new", "*.txt"}));
}

TEST(BackupFolderDlgTest, AnEmptyFolderIsRefused) {
  TBackupFolderDialog dialog(nullptr, QStringLiteral("除外フォルダ設定"));
  dialog.show();
  std::vector<std::string> texts;
  TModalAnswers answers;
  answers.Add(ReadBox(texts));
  // Pressing OK with nothing typed shows the empty-folder message.
  Click(&dialog, "OKBtn");
  EXPECT_EQ(texts, std::vector<std::string>{kMsgFolderNameEmpty});
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("除外フォルダ設定"));
}

TEST(FolderInDirectSetDlgTest, MenuItemsChangeTheTextAndThePreviewFollows) {
  TFolderInDirectSetDialog dialog(nullptr, "");
  dialog.show();
  auto* combo = Child<QComboBox>(&dialog, "SourceFolderComboBox");
  EXPECT_EQ(combo->maxVisibleItems(), 16);
  EXPECT_EQ(combo->count(), static_cast<int>(InDirectComboItems().size()));

  // Every item of the model's menu is in the window's menu, submenus included.
  std::function<int(const QMenu*)> count = [&](const QMenu* menu) {
    int items = 0;
    // Counts leaf actions only: each submenu is counted by its own items.
    for (QAction* action : menu->actions()) items += action->menu() ? count(action->menu()) : 1;
    return items;
  };
  std::function<int(const std::vector<TInDirectMenuItem>&)> modelCount =
      [&](const std::vector<TInDirectMenuItem>& items) {
        int total = 0;
        for (const TInDirectMenuItem& item : items) {
          // The model's submenus are counted the same way, by their items.
          total += item.Action == TInDirectAction::iaSubMenu ? modelCount(item.Items) : 1;
        }
        return total;
      };
  EXPECT_EQ(count(dialog.TokenMenu()), modelCount(InDirectMenu()));

  const std::string typed = "<ENV_HOME>/写真";
  combo->setEditText(QString::fromStdString(typed));
  EXPECT_EQ(dialog.PreviewText(), InDirectPreviewText(typed));
  EXPECT_FALSE(dialog.PreviewText().empty());
  combo->setEditText("/plain/folder");
  // Text without a token has no preview.
  EXPECT_EQ(dialog.PreviewText(), "");

  QAction* input = nullptr;
  for (QAction* action : dialog.TokenMenu()->actions()) {
    if (action->text() == QStringLiteral("ユーザー入力")) input = action;
  }
  ASSERT_NE(input, nullptr);
  input->trigger();
  // The chosen token is added after the text that is already there.
  EXPECT_EQ(dialog.Text(), "/plain/folder<INP>");
}

TEST(VolumeLabelGetDlgTest, ItNamesItsControlsAndLabelsThem) {
  TVolumeLabelGetDialog dialog(nullptr);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("ボリュームラベル取得"));
  // Each label must have its control as buddy, so its mnemonic moves focus to that control.
  EXPECT_EQ(Child<QLabel>(&dialog, "DriveLabel")->buddy(), Child(&dialog, "DriveCombo"));
  EXPECT_EQ(Child<QLabel>(&dialog, "VolumeLabelLabel")->buddy(), Child(&dialog, "VolumeLabelEdit"));
}

}  // namespace
}  // namespace kiv
