#pragma once
// "空き容量": how much a planned copy needs and how much room each destination drive has.
// The caller gathers the drives (DriveFreeSpaces); a drive whose free space cannot be
// read is simply not in the list.

#include <QDialog>
#include <string>
#include <vector>

class QLabel;
class QTreeWidget;

namespace kiv {

struct TDriveFreeSpace;

class TDriveFreeSizeDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TDriveFreeSizeDialog(QWidget* parent = nullptr);

  // The copy pane's size text ("1.50 GB ").
  void SetCopyFileSize(const std::string& sizeText);
  void SetDrives(const std::vector<TDriveFreeSpace>& drives);

 private:
  QLabel* FCopyFileLabel;
  QTreeWidget* FListView;
};

}  // namespace kiv
