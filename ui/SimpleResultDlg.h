#pragma once
// "バックアップ結果", the short result of a run: how many files were copied, failed and
// deleted, and how long the run took. The delete line shows only where the user asked
// to see mirroring ("IsMirroringView").

#include <QDialog>

class QLabel;

namespace kiv {

class TSimpleResultDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TSimpleResultDialog(QWidget* parent = nullptr);

  void SetCopyFileCount(int count);
  void SetErrorFileCount(int count);
  void SetDeleteFileCount(int count);
  // Elapsed time in days.
  void SetBackupTime(double days);
  void SetIsMirroringView(bool value);

 private:
  QLabel* FCopyCountLabel;
  QLabel* FErrorCountLabel;
  QLabel* FDeleteLabel;
  QLabel* FDeleteCountLabel;
  QLabel* FDeleteLabel1;
  QLabel* FBackupTimeLabel;
};

}  // namespace kiv
