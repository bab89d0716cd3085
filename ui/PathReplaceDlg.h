#pragma once
// "パス名置換": which folders (source or destination), the text to find and its
// replacement. The dialog only collects the three values; the replacing is the model's.

#include <QDialog>
#include <string>

class QLineEdit;
class QRadioButton;

namespace kiv {

class TPathReplaceDialog : public QDialog {
  Q_OBJECT

 public:
  // Kind: 0 source, 1 destination.
  TPathReplaceDialog(QWidget* parent, int kind, const std::string& find,
                  const std::string& replacement);

  int Kind() const;
  std::string Find() const;
  std::string Replacement() const;

 private:
  QRadioButton* FSourceButton;
  QRadioButton* FDestButton;
  QLineEdit* FFindEdit;
  QLineEdit* FReplaceEdit;
};

}  // namespace kiv
