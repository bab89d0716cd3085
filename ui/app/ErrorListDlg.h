#pragma once
// "リストアに失敗したファイル": one row per file the restore could not write, with the
// Windows-numbered error code that the error-code explanation knows.

#include <QDialog>
#include <string>
#include <vector>

namespace kiv {

class TErrorListDialog : public QDialog {
  Q_OBJECT
 public:
  // Files: "code<TAB>full name" (TRestoreResult::ErrorFiles).
  TErrorListDialog(const std::vector<std::string>& files, QWidget* parent = nullptr);
};

}  // namespace kiv
