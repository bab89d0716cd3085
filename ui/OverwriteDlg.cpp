/*
 * Builds the run's overwrite question as a message box and turns the button that closed it back
 * into the run's answer; the caller shows the box itself and passes the button it returns to
 * OverwriteAnswerOf.
 */
#include "ui/OverwriteDlg.h"

#include "ui/app/MessageBox.h"

namespace kiv {

std::unique_ptr<QMessageBox> NewOverwriteBox(QWidget* parent, const TOverwriteQuestion& question) {
  auto box = std::make_unique<QMessageBox>(
      QMessageBox::Warning, QString::fromUtf8(kCaptionWarning), MessageText(question.Text),
      QMessageBox::Yes | QMessageBox::No | QMessageBox::NoToAll | QMessageBox::YesToAll, parent);
  box->setObjectName(QStringLiteral("OverwriteBox"));
  // Plain text, so a file name in the question is shown exactly as written and never read as
  // markup.
  box->setTextFormat(Qt::PlainText);
  box->setDefaultButton(QMessageBox::Yes);
  return box;
}

TOverwriteAnswer OverwriteAnswerOf(QMessageBox::StandardButton button) {
  switch (button) {
    case QMessageBox::No:
      return TOverwriteAnswer::oaNo;
    case QMessageBox::NoToAll:
      return TOverwriteAnswer::oaNoToAll;
    case QMessageBox::YesToAll:
      return TOverwriteAnswer::oaYesToAll;
    // Yes lands here, and so does any other value, such as Escape or a closed window, which then
    // counts as overwrite.
    default:
      return TOverwriteAnswer::oaYes;
  }
}

}  // namespace kiv
