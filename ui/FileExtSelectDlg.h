#pragma once
// "拡張子選択" (the caller names it "対象ファイル 拡張子選択" / "除外ファイル 拡張子選択"):
// the extensions found below a folder, each with what the desktop calls such files, moved
// into a chosen list. The folder is read on a worker thread, so the dialog stays alive on a
// large tree; "中止" or closing the dialog stops the reading.

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QThread;
class QTreeWidget;

namespace kiv {

class TDirectoryWalker;
class TFileExtInfo;

class TFileExtSelectDialog : public QDialog {
  Q_OBJECT

 public:
  // Walker: how folders are read (a slow or failing one in tests).
  TFileExtSelectDialog(QWidget* parent, const QString& caption, const std::string& folderName,
                       bool isSubFolder);
  TFileExtSelectDialog(QWidget* parent, const QString& caption, const std::string& folderName,
                       bool isSubFolder, TDirectoryWalker& walker);
  ~TFileExtSelectDialog() override;

  // The chosen extensions (".TXT"), in the order of the chosen list.
  std::vector<std::string> FileExtList() const;
  // The folder is being read.
  bool IsScanning() const;
  // Asks the reading to stop and waits for the worker (it stops within a fraction of a second).
  void StopScan();

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void StartScan();
  void ScanFinished();
  void MoveSelected(QTreeWidget* from, QTreeWidget* to);

  std::unique_ptr<TFileExtInfo> FInfo;
  QThread* FThread = nullptr;
  std::string FError;
  bool FIsComplete = true;
  bool FIsStarted = false;
  QTreeWidget* FFolderExtListView;
  QTreeWidget* FSelectListView;
  QPushButton* FStopBtn;
  QLabel* FStateLabel;
};

}  // namespace kiv
