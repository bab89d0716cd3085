#pragma once
// "ファイル名登録": a settings file for the file-selection list and the category it is
// listed under. The checks of the line (empty path, TAB or line break) are the list's.

#include <QDialog>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;

namespace kiv {

class TFileSelectViewAddDialog : public QDialog {
  Q_OBJECT

 public:
  // Categories: those to offer (the user may type a new one).
  TFileSelectViewAddDialog(QWidget* parent, const std::vector<std::string>& categories,
                       const std::string& category, const std::string& path);

  std::string Category() const;
  std::string Path() const;

 private:
  void Browse();

  QComboBox* FCategoryCombo;
  QLineEdit* FFileNameEdit;
};

}  // namespace kiv
