#include "ui/app/CipherKeyDlg.h"

#include <gtest/gtest.h>

#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "UiTestSupport.h"
#include "crypto/SuiteCipher.h"

namespace kiv {
namespace {

using test::TModalAnswers;

TEST(CipherKeyDlg, TypedKeyOrCancel) {
  {
    TModalAnswers answers;
    answers.Add(test::Type("Edit", "secret key"));
    EXPECT_EQ(AskCipherKey(nullptr), std::optional<std::string>("secret key"));
    EXPECT_EQ(answers.Seen(), std::vector<std::string>{"CipherKeyDialog 暗号キー入力"});
  }
  {
    TModalAnswers answers;
    answers.Add(test::Reject());
    EXPECT_EQ(AskCipherKey(nullptr), std::nullopt);
  }
}

// A key CP932 cannot hold is refused with the words the settings file uses for a stored
// one, and the dialog stays open for another.
TEST(CipherKeyDlg, KeyThatCp932CannotHoldIsRefusedAndTheDialogStaysOpen) {
  TModalAnswers answers;
  // OK pressed from the dialog's own loop: the refusal's box opens inside it, where it
  // can be answered.
  answers.Add([](QWidget* modal) {
    modal->findChild<QLineEdit*>("Edit")->setText(QStringLiteral("Łódź鍵🔑"));
    QMetaObject::invokeMethod(modal, "accept", Qt::QueuedConnection);
  });
  answers.Add([](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text().toStdString(), kKeyNotCp932Message);
    box->accept();
  });
  answers.Add(test::Type("Edit", "鍵"));
  EXPECT_EQ(AskCipherKey(nullptr), std::optional<std::string>("鍵"));
  EXPECT_EQ(answers.Seen(), (std::vector<std::string>{"CipherKeyDialog 暗号キー入力", "WarningBox 警告",
                                                      "CipherKeyDialog 暗号キー入力"}));
}

TEST(CipherKeyDlg, KeyIsMaskedLabelledAndThePlainBoxFillsIt) {
  TCipherKeyDialog dialog;
  auto* edit = dialog.findChild<QLineEdit*>("Edit");
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
  auto* label = dialog.findChild<QLabel*>("EditLabel");
  EXPECT_EQ(label->buddy(), edit);
  EXPECT_EQ(label->text(), QStringLiteral("暗号キー(&K)"));
  auto* plain = dialog.findChild<QToolButton*>("CipherKeyBtn");
  EXPECT_EQ(plain->toolTip(), QStringLiteral("確認入力"));

  edit->setText(QStringLiteral("old"));
  TModalAnswers answers;
  // An empty plain answer keeps the key; a typed one replaces it.
  answers.Add([](QWidget* modal) {
    qobject_cast<QInputDialog*>(modal)->setTextValue(QString());
    qobject_cast<QDialog*>(modal)->accept();
  });
  plain->click();
  EXPECT_EQ(dialog.Key(), "old");
  answers.Add([](QWidget* modal) {
    qobject_cast<QInputDialog*>(modal)->setTextValue(QStringLiteral("新しい"));
    qobject_cast<QDialog*>(modal)->accept();
  });
  plain->click();
  EXPECT_EQ(dialog.Key(), "新しい");
  EXPECT_EQ(answers.Seen(), (std::vector<std::string>{"CipherKeyInputBox 暗号化キー",
                                                      "CipherKeyInputBox 暗号化キー"}));
}

}  // namespace
}  // namespace kiv
