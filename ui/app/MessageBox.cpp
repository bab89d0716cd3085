/*
 * Builds every suite message box through one modal helper, ShowBox; the public Show* calls and
 * AskConfirm differ only in icon, caption, object name and buttons. ShowBox converts the core's
 * text with MessageText, fixes which button Escape and a window-manager close give, runs the box
 * and maps the pressed button back to a standard button.
 */
#include "ui/app/MessageBox.h"

namespace kiv {

namespace {

QMessageBox::StandardButton ShowBox(QWidget* parent, QMessageBox::Icon icon,
                                    const char* caption, const char* objectName,
                                    const std::string& text,
                                    QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton defaultButton) {
  QMessageBox box(icon, QString::fromUtf8(caption), MessageText(text), buttons, parent);
  box.setObjectName(QLatin1String(objectName));
  // Paths in messages are shown as typed, never as markup.
  box.setTextFormat(Qt::PlainText);
  // NoButton leaves the choice of default to QMessageBox itself; AskConfirm passes it when its
  // caller named none.
  if (defaultButton != QMessageBox::NoButton) box.setDefaultButton(defaultButton);
  // Escape prefers Cancel over No: with Yes, No and Cancel offered, Escape answers Cancel.
  if (buttons.testFlag(QMessageBox::Cancel)) {
    box.setEscapeButton(QMessageBox::Cancel);
  } else if (buttons.testFlag(QMessageBox::No)) {
    box.setEscapeButton(QMessageBox::No);
  }
  const int result = box.exec();
  // A box closed by the window manager gives its escape button.
  if (result == 0 || box.clickedButton() == nullptr) {
    // Same preference as the escape button above, so Escape and closing the window give one
    // answer.
    if (buttons.testFlag(QMessageBox::Cancel)) return QMessageBox::Cancel;
    if (buttons.testFlag(QMessageBox::No)) return QMessageBox::No;
  }
  return static_cast<QMessageBox::StandardButton>(box.standardButton(box.clickedButton()));
}

}  // namespace

QString MessageText(const std::string& text) {
  // The size is passed, so the whole std::string is converted. Only CR LF pairs become LF:
  // "a\r\nb" becomes "a\nb", while a lone CR stays.
  QString result = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  result.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  return result;
}

void ShowErrorBox(QWidget* parent, const std::string& text) {
  ShowBox(parent, QMessageBox::Critical, kCaptionError, "ErrorBox", text, QMessageBox::Ok,
          QMessageBox::Ok);
}

void ShowWarningBox(QWidget* parent, const std::string& text) {
  ShowBox(parent, QMessageBox::Warning, kCaptionWarning, "WarningBox", text, QMessageBox::Ok,
          QMessageBox::Ok);
}

void ShowInformationBox(QWidget* parent, const std::string& text) {
  ShowBox(parent, QMessageBox::Information, kCaptionInformation, "InformationBox", text,
          QMessageBox::Ok, QMessageBox::Ok);
}

QMessageBox::StandardButton AskConfirm(QWidget* parent, const std::string& text,
                                       QMessageBox::StandardButtons buttons,
                                       QMessageBox::StandardButton defaultButton) {
  return ShowBox(parent, QMessageBox::Question, kCaptionConfirm, "ConfirmBox", text, buttons,
                 defaultButton);
}

}  // namespace kiv
