#pragma once
// A file tree pane with its label (TLabelFileListForm): the pane's title on the left, the
// number of files and their size on the right, refreshed after every removal. A log's
// result shows the byte total the log recorded instead of the sum of the records.

#include <QLabel>
#include <cstdint>
#include <string>

#include "ui/FileListWin.h"

namespace kiv {

class TLabelFileListForm : public TFileListForm {
  Q_OBJECT

 public:
  explicit TLabelFileListForm(QWidget* parent = nullptr);

  void SetLabelTitle(const std::string& title);
  // A log's view: FileSize is the label's size, and no pattern items are offered.
  bool IsLogView = false;
  int64_t FileSize = -1;
  // The pane counts folder lines, not files (the folders a run creates).
  bool IsFolderCount = false;

  // Shows title, count and size again.
  void DisplayLabel();
  QString LabelText() const;

 private:
  QLabel* FTitleLabel = nullptr;
  QLabel* FFileSizeLabel = nullptr;
};

}  // namespace kiv
