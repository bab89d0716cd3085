/*
 * Builds the about box: three labels stacked top to bottom (program caption, version, description
 * line) above a single OK button that closes the dialog as accepted.
 */
#include "decode/AboutDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include "decode/model/DecodeFormModel.h"

namespace kiv::decode {

TAboutDialog::TAboutDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("AboutDialog"));
  setWindowTitle(QString::fromUtf8(kAboutCaption));
  auto* layout = new QVBoxLayout(this);
  // Each text is a UTF-8 constant from the form model, shown in this order.
  for (const char* line : {kMainFormCaption, kAboutVersion, kAboutLine}) {
    layout->addWidget(new QLabel(QString::fromUtf8(line), this));
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
}

}  // namespace kiv::decode
