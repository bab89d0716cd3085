/*
 * Collects a key in a masked edit; a side button opens a plain input box whose text, when not
 * empty, replaces the edit's. The accept override checks the key with TypedKeyRefusal before
 * closing, so the dialog, and AskCipherKey's exec with it, ends accepted only with a key that was
 * not refused.
 */
#include "ui/app/CipherKeyDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "crypto/SuiteCipher.h"
#include "ui/app/DialogButtons.h"
#include "ui/app/MessageBox.h"

namespace kiv {

TCipherKeyDialog::TCipherKeyDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("CipherKeyDialog"));
  setWindowTitle(QStringLiteral("暗号キー入力"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  auto* label = new QLabel(QStringLiteral("暗号キー(&K)"), this);
  label->setObjectName(QStringLiteral("EditLabel"));
  FEdit = new QLineEdit(this);
  FEdit->setObjectName(QStringLiteral("Edit"));
  FEdit->setEchoMode(QLineEdit::Password);
  // Keys are entered as typed: no input method may compose them.
  FEdit->setAttribute(Qt::WA_InputMethodEnabled, false);
  FEdit->setMinimumWidth(240);
  // The buddy link lets the label's &K mnemonic move focus to the edit.
  label->setBuddy(FEdit);
  auto* plain = new QToolButton(this);
  plain->setObjectName(QStringLiteral("CipherKeyBtn"));
  plain->setText(QStringLiteral("..."));
  plain->setToolTip(QStringLiteral("確認入力"));
  connect(plain, &QToolButton::clicked, this, &TCipherKeyDialog::AskPlain);
  QDialogButtonBox* buttons = CreateOkCancelButtons(this);

  auto* row = new QHBoxLayout;
  row->addWidget(FEdit, 1);
  row->addWidget(plain);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addLayout(row);
  layout->addWidget(buttons);
}

std::string TCipherKeyDialog::Key() const { return FEdit->text().toStdString(); }

void TCipherKeyDialog::accept() {
  // A non-empty refusal text is the warning shown; an empty one lets the dialog close.
  if (const std::string refusal = TypedKeyRefusal(Key()); !refusal.empty()) {
    ShowWarningBox(this, refusal);
    return;  // the dialog stays open for another key
  }
  QDialog::accept();
}

void TCipherKeyDialog::AskPlain() {
  QInputDialog box(this);
  box.setObjectName(QStringLiteral("CipherKeyInputBox"));
  box.setWindowTitle(QStringLiteral("暗号化キー"));
  box.setLabelText(QStringLiteral("キー"));
  box.setInputMode(QInputDialog::TextInput);
  // Cancelling, or accepting an empty box, keeps what was already typed.
  if (box.exec() == QDialog::Accepted && !box.textValue().isEmpty()) {
    FEdit->setText(box.textValue());
  }
}

std::optional<std::string> AskCipherKey(QWidget* parent) {
  TCipherKeyDialog dialog(parent);
  // nullopt stands only for a cancel; any accepted key is passed back exactly as Key returns it.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Key();
}

}  // namespace kiv
