/*
 * Asks for a decode key in a masked line edit and runs the optional check when OK is pressed. A
 * non-empty message from the check is shown as a warning and keeps the dialog open. So a caller
 * that reads Key() after an accepted exec() gets only a key the check let through.
 */
#include "decode/CipherKeyDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "decode/model/DecodeFormModel.h"
#include "ui/app/DialogButtons.h"
#include "ui/app/MessageBox.h"

namespace kiv::decode {

TCipherKeyDialog::TCipherKeyDialog(QWidget* parent, TKeyCheck check)
    : QDialog(parent), FCheck(std::move(check)) {
  setObjectName(QStringLiteral("CipherKeyDialog"));
  setWindowTitle(QString::fromUtf8(kKeyDialogCaption));
  FKeyEdit = new QLineEdit(this);
  FKeyEdit->setObjectName(QStringLiteral("KeyEdit"));
  FKeyEdit->setEchoMode(QLineEdit::Password);
  // A key is typed as it is, never composed by an input method.
  FKeyEdit->setAttribute(Qt::WA_InputMethodEnabled, false);
  FKeyEdit->setMinimumWidth(280);
  auto* label = new QLabel(QString::fromUtf8(kKeyLabel), this);
  label->setObjectName(QStringLiteral("KeyLabel"));
  // setBuddy ties the label's mnemonic, if its text has one, to the key field.
  label->setBuddy(FKeyEdit);
  QDialogButtonBox* buttons = CreateOkCancelButtons(this);
  // OK is the default button, so Enter in the field also goes through accept() and the check.
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(FKeyEdit);
  layout->addWidget(buttons);
}

std::string TCipherKeyDialog::Key() const { return FKeyEdit->text().toStdString(); }

void TCipherKeyDialog::accept() {
  // With no check given, every key is accepted.
  if (FCheck) {
    if (const std::string message = FCheck(Key()); !message.empty()) {
      ShowWarningBox(this, message);
      return;
    }
  }
  QDialog::accept();
}

}  // namespace kiv::decode
