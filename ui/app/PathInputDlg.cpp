/*
 * Builds the path-input dialog: the constructor lays out prompt, field and browse button above the
 * shared OK/Cancel buttons, Browse fills the field from a folder chooser, and Path reads the field
 * back after the dialog was accepted.
 */
#include "ui/app/PathInputDlg.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/app/DialogButtons.h"

namespace kiv {

TPathInputDialog::TPathInputDialog(QWidget* parent, const std::string& prompt, const std::string& path)
    : QDialog(parent) {
  setObjectName(QStringLiteral("PathInputDlg"));
  setWindowTitle(QStringLiteral("パス名入力"));
  auto* label = new QLabel(QString::fromStdString(prompt), this);
  label->setObjectName(QStringLiteral("PromptLabel"));
  FPathEdit = new QLineEdit(QString::fromStdString(path), this);
  FPathEdit->setObjectName(QStringLiteral("PathEdit"));
  FPathEdit->setMinimumWidth(360);
  // The buddy lets the prompt's mnemonic move focus to the path field.
  label->setBuddy(FPathEdit);
  auto* browse = new QPushButton(QStringLiteral("参照(&R)..."), this);
  browse->setObjectName(QStringLiteral("BrowseButton"));
  connect(browse, &QPushButton::clicked, this, &TPathInputDialog::Browse);
  QDialogButtonBox* buttons = CreateOkCancelButtons(this);

  auto* row = new QHBoxLayout;
  // Stretch 1 gives the field all spare width; the browse button keeps its own size.
  row->addWidget(FPathEdit, 1);
  row->addWidget(browse);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addLayout(row);
  layout->addWidget(buttons);
}

std::string TPathInputDialog::Path() const { return FPathEdit->text().toStdString(); }

void TPathInputDialog::Browse() {
  // The chooser opens at the typed text; cancelling returns an empty string, which leaves the
  // field as it was.
  const QString folder = QFileDialog::getExistingDirectory(this, windowTitle(), FPathEdit->text());
  if (!folder.isEmpty()) FPathEdit->setText(folder);
}

}  // namespace kiv
