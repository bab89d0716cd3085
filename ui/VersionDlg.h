#pragma once
// "バージョン情報": the program's name, version and icon.

#include <QDialog>

namespace kiv {

class TAboutDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutDialog(QWidget* parent);
};

}  // namespace kiv
