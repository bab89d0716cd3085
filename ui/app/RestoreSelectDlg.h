#pragma once
// "リストア選択": the entries of the settings file, all checked; the user unchecks what
// is not to be restored. Cancel ends the restore without a word.

#include <QDialog>
#include <vector>

class QListWidget;

namespace kiv {

class TBackupInfoList;

class TRestoreSelectDialog : public QDialog {
  Q_OBJECT
 public:
  TRestoreSelectDialog(const TBackupInfoList& entries, QWidget* parent = nullptr);
  // One flag per entry, in list order.
  std::vector<bool> Checked() const;

 private:
  QListWidget* FListBox;
};

}  // namespace kiv
