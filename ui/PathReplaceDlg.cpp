/*
 * A dialog that asks whether a path replacement acts on the source or the destination side, and
 * which string replaces which. The caller fills it with its earlier values, and after the dialog
 * closes it reads the choices back through Kind, Find and Replacement.
 */
#include "ui/PathReplaceDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ui/app/DialogButtons.h"

namespace kiv {

// Kind 0 checks the source button, and any other value checks the destination.
TPathReplaceDialog::TPathReplaceDialog(QWidget* parent, int kind, const std::string& find,
                                 const std::string& replacement)
    : QDialog(parent) {
  setObjectName(QStringLiteral("PathReplaceDlg"));
  setWindowTitle(QStringLiteral("パス名置換"));
  // Both radio buttons share this group as their parent, so checking one unchecks the other.
  auto* group = new QGroupBox(QStringLiteral("置換対象"), this);
  FSourceButton = new QRadioButton(QStringLiteral("バックアップ元(&S)"), group);
  FSourceButton->setObjectName(QStringLiteral("SourceRadioButton"));
  FDestButton = new QRadioButton(QStringLiteral("バックアップ先(&D)"), group);
  FDestButton->setObjectName(QStringLiteral("DestRadioButton"));
  (kind == 0 ? FSourceButton : FDestButton)->setChecked(true);
  auto* groupLayout = new QHBoxLayout(group);
  groupLayout->addWidget(FSourceButton);
  groupLayout->addWidget(FDestButton);

  FFindEdit = new QLineEdit(QString::fromStdString(find), this);
  FFindEdit->setObjectName(QStringLiteral("FindEdit"));
  FFindEdit->setMinimumWidth(320);
  FReplaceEdit = new QLineEdit(QString::fromStdString(replacement), this);
  FReplaceEdit->setObjectName(QStringLiteral("ReplaceEdit"));
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("検索する文字列(&F):"), FFindEdit);
  form->addRow(QStringLiteral("置換後の文字列(&R):"), FReplaceEdit);

  QDialogButtonBox* buttons = CreateOkCancelButtons(this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

// A Kind other than 0 given to the constructor comes back as 1, for example 2 gives 1.
int TPathReplaceDialog::Kind() const { return FSourceButton->isChecked() ? 0 : 1; }
// The edited text is read after the dialog closes and returned as UTF-8 through toStdString.
std::string TPathReplaceDialog::Find() const { return FFindEdit->text().toStdString(); }
std::string TPathReplaceDialog::Replacement() const { return FReplaceEdit->text().toStdString(); }

}  // namespace kiv
