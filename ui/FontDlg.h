#pragma once
// "フォント設定": the fonts of the file-selection list and of the feature panel. Its OK
// writes them into the environment at once: they stay even when the environment dialog
// that opened it is cancelled. Also the font combos both dialogs share.

#include <QDialog>
#include <string>

class QComboBox;

namespace kiv {

class TEnvironData;

// A drop-down list of the system's font families.
QComboBox* NewFontNameCombo(QWidget* parent, const char* objectName);
// An editable combo with the usual point sizes.
QComboBox* NewFontSizeCombo(QWidget* parent, const char* objectName);
// Selects Name; a name the system lacks leaves the combo without selection.
void ShowFontName(QComboBox* combo, const std::string& name);
// The selected family into Name; without selection Name stays as it was, so a font
// this system lacks survives a visit of the dialog.
void ReadFontName(const QComboBox* combo, std::string& name);

class TFontDialog : public QDialog {
  Q_OBJECT

 public:
  TFontDialog(QWidget* parent, TEnvironData& environ);

 public slots:
  void accept() override;

 private:
  TEnvironData& FEnviron;
  QComboBox* FFileSelectName;
  QComboBox* FFileSelectSize;
  QComboBox* FBackupInfoName;
  QComboBox* FBackupInfoSize;
};

}  // namespace kiv
