/*
 * Provides font combo helpers and uses them in a dialog for two font settings, each made of a
 * family and a size. The constructor loads the current values with LoadOtherFonts and shows them.
 * accept loads the values again, lays the combos over them, checks them with CheckOtherFonts, and
 * only on success writes them with StoreOtherFonts and closes. A family combo without a selection
 * leaves the loaded name as it is, so a name the system lacks passes through unchanged.
 */
#include "ui/FontDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/app/DialogButtons.h"
#include "ui/app/MessageBox.h"
#include "ui/model/EnvironSetModel.h"

namespace kiv {

QComboBox* NewFontNameCombo(QWidget* parent, const char* objectName) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(QLatin1String(objectName));
  // The family list is read once per combo, when the combo is created.
  combo->addItems(QFontDatabase::families());
  combo->setMinimumWidth(200);
  return combo;
}

QComboBox* NewFontSizeCombo(QWidget* parent, const char* objectName) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(QLatin1String(objectName));
  // Being editable lets the user type a size outside FontSizeItems, and the dialog stores that
  // text as typed.
  combo->setEditable(true);
  for (int size : FontSizeItems()) combo->addItem(QString::number(size));
  combo->setMaximumWidth(80);
  return combo;
}

void ShowFontName(QComboBox* combo, const std::string& name) {
  // findText returns -1 for a name the list lacks, and index -1 clears the selection.
  combo->setCurrentIndex(combo->findText(QString::fromStdString(name)));
}

void ReadFontName(const QComboBox* combo, std::string& name) {
  if (combo->currentIndex() >= 0) name = combo->currentText().toStdString();
}

TFontDialog::TFontDialog(QWidget* parent, TEnvironData& environ)
    : QDialog(parent), FEnviron(environ) {
  setObjectName(QStringLiteral("FontDialog"));
  setWindowTitle(QStringLiteral("フォント設定"));
  // Builds one labelled group and returns its two combos through the reference parameters, which
  // is how the four F... combo members get set.
  const auto group = [this](const QString& caption, const char* nameCombo, const char* sizeCombo,
                            QComboBox*& name, QComboBox*& size) {
    auto* box = new QGroupBox(caption, this);
    name = NewFontNameCombo(box, nameCombo);
    size = NewFontSizeCombo(box, sizeCombo);
    auto* nameLabel = new QLabel(QStringLiteral("フォント名"), box);
    nameLabel->setBuddy(name);
    auto* sizeLabel = new QLabel(QStringLiteral("サイズ"), box);
    sizeLabel->setBuddy(size);
    auto* grid = new QGridLayout(box);
    grid->addWidget(nameLabel, 0, 0);
    grid->addWidget(name, 0, 1);
    grid->addWidget(sizeLabel, 0, 2);
    grid->addWidget(size, 0, 3);
    return box;
  };
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group(QStringLiteral("ファイル選択リスト"), "OpenFileSelectViewFontNameCombo",
                          "OpenFileSelectViewFontSizeCombo", FFileSelectName, FFileSelectSize));
  layout->addWidget(group(QStringLiteral("使用機能リスト"), "BackupInfoNameCombo",
                          "BackupInfoSizeCombo", FBackupInfoName, FBackupInfoSize));
  layout->addWidget(CreateOkCancelButtons(this));

  const TOtherFontValues values = LoadOtherFonts(environ);
  ShowFontName(FFileSelectName, values.OpenFileSelectFontName);
  FFileSelectSize->setCurrentText(QString::fromStdString(values.OpenFileSelectFontSizeText));
  ShowFontName(FBackupInfoName, values.BackupInfoFontName);
  FBackupInfoSize->setCurrentText(QString::fromStdString(values.BackupInfoFontSizeText));
}

void TFontDialog::accept() {
  // Loading first gives ReadFontName a value to keep when a family combo has no selection.
  TOtherFontValues values = LoadOtherFonts(FEnviron);
  ReadFontName(FFileSelectName, values.OpenFileSelectFontName);
  values.OpenFileSelectFontSizeText = FFileSelectSize->currentText().toStdString();
  ReadFontName(FBackupInfoName, values.BackupInfoFontName);
  values.BackupInfoFontSizeText = FBackupInfoSize->currentText().toStdString();
  const std::vector<TEnvironCheckFailure> failures = CheckOtherFonts(values);
  if (!failures.empty()) {
    ShowErrorBox(this, JoinCheckMessages(failures));
    // When a check fails, the dialog stays open with the user's entries, and the environment is
    // left untouched.
    return;
  }
  StoreOtherFonts(values, FEnviron);
  QDialog::accept();
}

}  // namespace kiv
