// kivtree: what the preview's file trees cost. For each size, a pane over that many
// records is built (behind its progress window above 1,000 records) and drawn; meanwhile a
// 10 ms timer measures the longest time the window did not answer. Then a plan of
// 2 x REMOVE records loses a folder of REMOVE records through the pane, as a user's
// Del would.
//
//   QT_QPA_PLATFORM=offscreen kivtree [SIZE ...] [-remove REMOVE]
//   (defaults: 20000 200000, -remove 100000)

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QTreeView>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/run/BackupPlan.h"
#include "settings/BackupInfo.h"
#include "ui/LabelFileListWin.h"

namespace {

using namespace kiv;

// Count records in folders of 100 below 100 top folders: /bench/dNN/eNNNN/fNNNNNNN.
void Fill(TFileInfoList& list, int count, const std::string& root, const TBackupInfo* entry) {
  TFolderRef folder;
  for (int i = 0; i < count; ++i) {
    if (i % 100 == 0) {
      folder = MakeFolder(root + "/", "d" + std::to_string(i / 100 % 100) + "/e" +
                                          std::to_string(i / 100));
    }
    auto record = std::make_unique<TBackupFileInfo>();
    record->SetFolder(folder);
    record->SetName("f" + std::to_string(i) + ".dat");
    record->Size = 4096 + i % 1000;
    record->BackupInfo = entry;
    list.Add(std::move(record));
  }
}

struct TGapMeter {
  QElapsedTimer Clock;
  qint64 Last = 0, Longest = 0;
  QTimer Timer;
  TGapMeter() {
    Clock.start();
    Timer.setInterval(10);
    QObject::connect(&Timer, &QTimer::timeout, [this] {
      const qint64 now = Clock.elapsed();
      Longest = std::max(Longest, now - Last);
      Last = now;
    });
    Timer.start();
  }
  qint64 Finish() {
    Longest = std::max(Longest, Clock.elapsed() - Last);
    return Longest;
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  std::vector<int> sizes;
  int remove = 100000;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-remove") == 0 && i + 1 < argc) {
      remove = std::atoi(argv[++i]);
    } else {
      sizes.push_back(std::atoi(argv[i]));
    }
  }
  if (sizes.empty()) sizes = {20000, 200000};

  for (const int size : sizes) {
    TFileInfoList records;
    Fill(records, size, "/bench", nullptr);
    TLabelFileListForm pane;
    pane.resize(640, 450);
    pane.show();
    QApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    TGapMeter gaps;
    pane.SetContent([&](TFileTree& tree) { tree.Build(records); }, records.Count());
    pane.BuildTree();
    pane.DisplayLabel();
    pane.repaint();
    QApplication::processEvents();
    const qint64 shown = clock.elapsed();
    std::printf("show %d records: %lld ms (window unanswered at most %lld ms)\n", size,
                static_cast<long long>(shown), static_cast<long long>(gaps.Finish()));
  }

  if (remove > 0) {
    TBackupInfo info;
    info.DestFolder = "/dest";
    TBackupPlan plan;
    TBackupInfoAndFile& entry = plan.AddBackupInfo(info);
    Fill(entry.CopyFileList, remove, "/bench/a", &info);
    TFileInfoList others;
    Fill(others, remove, "/bench/b", &info);
    entry.CopyFileList.Append(others);
    TLabelFileListForm pane;
    pane.IsDeleteItem = true;
    pane.SetIsDeleteKey(true);
    pane.SetContent([&](TFileTree& tree) { tree.Build(plan.CopyFileList()); }, 2 * remove);
    pane.OnRemoved = [&](TFileTreeRemoval removal) {
      plan.RemoveFromViews(std::span<const TFileInfo* const>(removal.Records));
    };
    pane.show();
    pane.BuildTree();
    QApplication::processEvents();
    // The folder /bench/a: below the top node "/", then "bench".
    TFileTreeModel& model = pane.Model();
    const QModelIndex top = model.index(0, 0);
    if (model.canFetchMore(top)) model.fetchMore(top);
    const QModelIndex bench = model.index(0, 0, top);
    if (model.canFetchMore(bench)) model.fetchMore(bench);
    const QModelIndex a = model.index(0, 0, bench);
    pane.TreeView()->setCurrentIndex(a);
    QElapsedTimer clock;
    clock.start();
    pane.DeleteSelectedItem();
    QApplication::processEvents();
    std::printf("remove %d of %d records: %lld ms (left in the plan: %zu, in the tree: %d)\n",
                remove, 2 * remove, static_cast<long long>(clock.elapsed()),
                plan.CopyFileList().size(), pane.Count());
  }
  return 0;
}
