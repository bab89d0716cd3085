#pragma once
// The path-input dialog: a prompt, a path field (with its prompt as buddy) and a folder
// browse button. It returns the typed text; what the path means is the caller's concern.

#include <QDialog>
#include <string>

class QLineEdit;

namespace kiv {

class TPathInputDialog : public QDialog {
  Q_OBJECT

 public:
  TPathInputDialog(QWidget* parent, const std::string& prompt, const std::string& path);

  std::string Path() const;

 private:
  void Browse();

  QLineEdit* FPathEdit;
};

}  // namespace kiv
