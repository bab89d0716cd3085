#pragma once
// "バージョン情報" of KivDecode: name, version and what it does.

#include <QDialog>

namespace kiv::decode {

class TAboutDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutDialog(QWidget* parent);
};

}  // namespace kiv::decode
