/*
 * Builds a dialog that asks for a category and a file path, and hands both back as std::string
 * through Category and Path once it has closed. The category combo is editable and filled with the
 * offered names, so the text it returns may be a name that is not in the list. The path field can
 * be typed into or filled by Browse, which opens a file picker that starts from the current text.
 * Nothing here checks either value, and OK and Cancel come from the shared button helper.
 */
#include "ui/FileNameRegisterDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/app/DialogButtons.h"
#include "ui/app/QtAsker.h"

namespace kiv {

TFileSelectViewAddDialog::TFileSelectViewAddDialog(QWidget* parent,
                                           const std::vector<std::string>& categories,
                                           const std::string& category, const std::string& path)
    : QDialog(parent) {
  setObjectName(QStringLiteral("FileNameRegisterDlg"));
  setWindowTitle(QStringLiteral("ファイル名登録"));
  FCategoryCombo = new QComboBox(this);
  FCategoryCombo->setObjectName(QStringLiteral("CategoryComboBox"));
  FCategoryCombo->setEditable(true);
  for (const std::string& name : categories) FCategoryCombo->addItem(QString::fromStdString(name));
  // On an editable combo, setCurrentText shows the given category even when it is not one of the
  // offered items.
  FCategoryCombo->setCurrentText(QString::fromStdString(category));
  FFileNameEdit = new QLineEdit(QString::fromStdString(path), this);
  FFileNameEdit->setObjectName(QStringLiteral("FileNameEdit"));
  FFileNameEdit->setMinimumWidth(360);
  auto* browse = new QPushButton(QStringLiteral("参照(&R)..."), this);
  browse->setObjectName(QStringLiteral("BrowseButton"));
  connect(browse, &QPushButton::clicked, this, &TFileSelectViewAddDialog::Browse);
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(FFileNameEdit, 1);
  fileRow->addWidget(browse);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("分類(&C):"), FCategoryCombo);
  form->addRow(QStringLiteral("ファイル名(&F):"), fileRow);
  // A row given as a layout gets no buddy from the form; set it so the label reaches the
  // field.
  if (auto* label = qobject_cast<QLabel*>(form->labelForField(fileRow))) {
    label->setBuddy(FFileNameEdit);
  }
  QDialogButtonBox* buttons = CreateOkCancelButtons(this);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

std::string TFileSelectViewAddDialog::Category() const {
  // This reads the edit text rather than the selected item, so a category the user has just typed
  // is returned as well.
  return FCategoryCombo->currentText().toStdString();
}

std::string TFileSelectViewAddDialog::Path() const { return FFileNameEdit->text().toStdString(); }

void TFileSelectViewAddDialog::Browse() {
  const QString file = QFileDialog::getOpenFileName(this, windowTitle(), FFileNameEdit->text(),
                                                    QString::fromUtf8(kSettingsFileFilter));
  // A cancelled picker returns an empty string, and the path already in the field is then kept.
  if (!file.isEmpty()) FFileNameEdit->setText(file);
}

}  // namespace kiv
