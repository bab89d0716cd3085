/*
 * Edits three fields of a backup entry: a title line and two folder rows, each of which pairs a
 * line edit with a browse button that opens a directory picker. The edits start from the entry's
 * current values. Only accept copies the texts back into the referenced entry, so Cancel leaves
 * the entry unchanged.
 */
#include "ui/EntryEditDlg.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "settings/BackupInfo.h"
#include "ui/app/DialogButtons.h"

namespace kiv {

TEntryEditDlg::TEntryEditDlg(QWidget* parent, TBackupInfo& entry)
    : QDialog(parent), FEntry(entry) {
  setObjectName(QStringLiteral("EntryEditDlg"));
  setWindowTitle(QStringLiteral("バックアップ設定"));
  auto* form = new QFormLayout;
  FTitleEdit = new QLineEdit(QString::fromStdString(entry.Title), this);
  FTitleEdit->setObjectName(QStringLiteral("TitleEdit"));
  FTitleEdit->setMinimumWidth(360);
  form->addRow(QStringLiteral("タイトル(&T):"), FTitleEdit);
  // AddFolderRow derives the browse button's name from this one, giving "SourceBrowseButton"; the
  // destination row gets "DestBrowseButton" the same way.
  FSourceEdit = AddFolderRow(form, QStringLiteral("バックアップ元(&S):"), "SourceEdit",
                             entry.InputSourceFolder);
  FDestEdit = AddFolderRow(form, QStringLiteral("バックアップ先(&D):"), "DestEdit",
                           entry.InputDestFolder);
  QDialogButtonBox* buttons = CreateOkCancelButtons(this);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

QLineEdit* TEntryEditDlg::AddFolderRow(QFormLayout* form, const QString& label, const char* name,
                                       const std::string& text) {
  auto* edit = new QLineEdit(QString::fromStdString(text), this);
  edit->setObjectName(QLatin1String(name));
  auto* browse = new QPushButton(QStringLiteral("参照..."), this);
  // Each "Edit" in the name is replaced, so "SourceEdit" becomes "SourceBrowseButton".
  browse->setObjectName(QString::fromLatin1(name).replace(QLatin1String("Edit"),
                                                          QLatin1String("BrowseButton")));
  connect(browse, &QPushButton::clicked, this, [this, edit] {
    // The picker opens at the folder currently typed; a cancelled picker returns an empty string
    // and leaves the text as it was.
    const QString folder = QFileDialog::getExistingDirectory(this, windowTitle(), edit->text());
    if (!folder.isEmpty()) edit->setText(folder);
  });
  auto* row = new QHBoxLayout;
  row->addWidget(edit, 1);
  row->addWidget(browse);
  auto* labelWidget = new QLabel(label, this);
  // The buddy makes the label's & mnemonic move focus to the edit.
  labelWidget->setBuddy(edit);
  // addRow with a text label sets a buddy only when the field is a widget, so the label is built
  // here to point at the edit inside the row layout.
  form->addRow(labelWidget, row);
  return edit;
}

// Texts are stored through toStdString, which gives UTF-8.
void TEntryEditDlg::accept() {
  FEntry.Title = FTitleEdit->text().toStdString();
  FEntry.InputSourceFolder = FSourceEdit->text().toStdString();
  FEntry.InputDestFolder = FDestEdit->text().toStdString();
  // The base accept runs last, so the entry already holds the new texts when exec returns
  // Accepted.
  QDialog::accept();
}

}  // namespace kiv
