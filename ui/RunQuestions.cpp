/*
 * Answers one run question at a time: Poll takes a posted question only while none is being asked,
 * and Ask shows the matching modal dialog, writes the answer into the question and posts it back.
 * FQuestion and FDialog are set only for the length of Ask, so Poll calls made from inside a
 * dialog's event loop see them and can close that dialog instead of opening another.
 */
#include "ui/RunQuestions.h"

#include <QMessageBox>

#include "automation/RunInteraction.h"
#include "ui/OverwriteDlg.h"
#include "ui/app/CipherKeyDlg.h"
#include "ui/app/MessageBox.h"

namespace kiv {

TRunQuestions::TRunQuestions(QWidget* parent) : QObject(parent), FParent(parent) {}

void TRunQuestions::Poll(TRunMailbox& mailbox) {
  if (FQuestion != nullptr) {
    // A stop closed the question while its dialog is open: the run no longer waits.
    if (FQuestion->IsClosed() && FDialog != nullptr) FDialog->reject();
    return;
  }
  std::shared_ptr<TRunQuestion> question = mailbox.Take();
  if (question != nullptr) Ask(mailbox, question);
}

void TRunQuestions::Ask(TRunMailbox& mailbox, const std::shared_ptr<TRunQuestion>& question) {
  FQuestion = question;
  switch (question->Kind) {
    case TRunQuestion::rqError: {
      QMessageBox box(QMessageBox::Critical, QString::fromUtf8(kCaptionError),
                      MessageText(question->Message), QMessageBox::Ok, FParent);
      box.setObjectName(QStringLiteral("ErrorBox"));
      box.setTextFormat(Qt::PlainText);
      // FDialog points at a dialog on the stack only while exec runs; being a QPointer, it reads
      // as null once that dialog is destroyed.
      FDialog = &box;
      box.exec();
      break;
    }
    case TRunQuestion::rqCipherKey: {
      TCipherKeyDialog dialog(FParent);
      FDialog = &dialog;
      question->IsAccepted = dialog.exec() == QDialog::Accepted;
      question->Key = question->IsAccepted ? dialog.Key() : std::string();
      break;
    }
    case TRunQuestion::rqOverwrite: {
      std::unique_ptr<QMessageBox> box = NewOverwriteBox(FParent, question->Overwrite);
      FDialog = box.get();
      box->exec();
      // Closing the box without a button leaves clickedButton null, which is passed on as
      // NoButton.
      const auto button = box->clickedButton() != nullptr
                              ? box->standardButton(box->clickedButton())
                              : QMessageBox::NoButton;
      question->OverwriteAnswer = OverwriteAnswerOf(button);
      break;
    }
    case TRunQuestion::rqPreview:
      question->IsAccepted = OnPreview ? OnPreview(*question) : true;
      break;
  }
  // Both are cleared before Answer, so the next Poll may take a new question.
  FDialog = nullptr;
  FQuestion = nullptr;
  mailbox.Answer(question);
}

}  // namespace kiv
