#pragma once
// "バージョン情報": the program's name, version and icon.

#include <QDialog>

namespace kiv {

class TVersionDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TVersionDlg(QWidget* parent);
};

}  // namespace kiv
