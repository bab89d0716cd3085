#include "decode/MainWin.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <cstdlib>
#include <filesystem>

#include "../decode/DecodeTestSupport.h"
#include "UiTestSupport.h"
#include "crypto/SuiteCipher.h"
#include "settings/IniFile.h"

namespace kiv::decode {
namespace {

using test::kDecodeKey;
using test::Press;
using test::ReadTree;
using test::TModalAnswers;
using test::TTree;
using test::Type;

// Chooses Path in the file dialog.
TModalAnswers::TAnswer ChooseFile(const std::string& path) {
  return [path](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    // The whole path into the name field: selectFile() changes the folder asynchronously,
    // and an accept() that comes first looks for the name in the old folder, refuses it
    // and keeps the dialog open.
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    edit->setText(QString::fromStdString(path));
    QMetaObject::invokeMethod(dialog, "accept");
  };
}

class DecodeWinTest : public test::DecodeTest {
 protected:
  DecodeWinTest() {
    setenv("XDG_CONFIG_HOME", (FTemp / "config").c_str(), 1);
    FSettings.DecodeFolder = Dest();
    FForm = std::make_unique<TMainForm>(FSettings);
    FForm->show();
  }

  void Trigger(const char* name) {
    QAction* action = FForm->Action(name);
    ASSERT_NE(action, nullptr);
    action->trigger();
  }

  // Until the decode and its dialogs are over.
  void WaitForDecode(const TModalAnswers& answers) {
    QElapsedTimer timer;
    timer.start();
    while ((FForm->IsDecoding() || !answers.IsDone()) && timer.elapsed() < 20000) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    for (int i = 0; i < 10; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
  }

  TAppData FSettings{true};
  std::unique_ptr<TMainForm> FForm;
};

TEST_F(DecodeWinTest, OpenedFileIsDecodedAfterTheKeyIsAsked) {
  MakeEncrypted("", {{"opened.txt", "decoded through the window"}});
  EXPECT_EQ(FForm->findChild<QLabel*>("FolderLabel")->text().toStdString(), Dest());
  EXPECT_EQ(FForm->windowTitle().toStdString(), "KivDecode");

  TModalAnswers answers;
  answers.Add(ChooseFile(Source("opened.txt")));
  answers.Add(Type("KeyEdit", kDecodeKey));
  Trigger("DecodeFileOpenItem");
  WaitForDecode(answers);
  EXPECT_EQ(answers.Seen(), (std::vector<std::string>{"DecodeFileOpenDialog 暗号ファイル",
                                                      "CipherKeyDialog 復号化キー設定"}));
  EXPECT_EQ(ReadTree(Dest()), (TTree{{"opened.txt", "decoded through the window"}}));

  // The key typed at the prompt serves the rest of the session and is never saved.
  MakeEncrypted("", {{"second.txt", "no second question"}});
  FForm->DecodePaths({Source("second.txt")});
  WaitForDecode(answers);
  EXPECT_EQ(answers.Seen().size(), 2u);
  FForm->close();
  EXPECT_FALSE(TIniFile(FSettings.GetIniFileName()).ValueExists("Cipher", "Key"));
  EXPECT_EQ(TIniFile(FSettings.GetIniFileName()).ReadString("Folder", "Decode", ""), Dest());
}

TEST_F(DecodeWinTest, CancelledKeyDecodesNothingAndFailuresShowTheErrorBox) {
  MakeEncrypted("enc", {{"a.txt", "a"}});
  TModalAnswers answers;
  answers.Add(test::Reject());
  FForm->DecodePaths({Source("enc")});
  WaitForDecode(answers);
  EXPECT_EQ(ReadTree(Dest()), TTree());

  // A saved key is used without asking; the second decode of the folder fails.
  answers.Add(Type("KeyEdit", kDecodeKey));
  Trigger("KeySetItem");
  FForm->DecodePaths({Source("enc")});
  WaitForDecode(answers);
  EXPECT_EQ(ReadTree(Dest()), (TTree{{"enc/a.txt", "a"}}));
  answers.Add(Press(QMessageBox::Ok));
  FForm->DecodePaths({Source("enc")});
  WaitForDecode(answers);
  ASSERT_EQ(answers.Seen().size(), 3u);
  EXPECT_EQ(answers.Seen()[2], "ErrorBox エラー");

  FForm->close();
  TAppData saved(true);
  saved.Read();
  EXPECT_EQ(saved.CipherKey, kDecodeKey);
}

// A typed key CP932 cannot hold is refused and asked again; a file the decode could not
// prove the key against is left alone, and the window says so.
TEST_F(DecodeWinTest, KeyCp932CannotHoldIsAskedAgainAndKeptFilesAreShown) {
  MakeEncrypted("", {{"a.txt", "decoded"}});
  test::WriteBytes(Dest() + "/a.txt", "an older version");
  std::vector<std::string> texts;
  const auto pressOk = [&texts](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    texts.push_back(box->text().toStdString());
    box->accept();
  };
  TModalAnswers answers;
  // OK pressed from the dialog's own loop: the refusal's box opens inside it, where it
  // can be answered.
  answers.Add([](QWidget* modal) {
    modal->findChild<QLineEdit*>("KeyEdit")->setText(QStringLiteral("Łódź鍵🔑"));
    QMetaObject::invokeMethod(modal, "accept", Qt::QueuedConnection);
  });
  answers.Add(pressOk);
  answers.Add(Type("KeyEdit", kDecodeKey));
  answers.Add(pressOk);
  FForm->DecodePaths({Source("a.txt")});
  WaitForDecode(answers);
  EXPECT_EQ(answers.Seen(), (std::vector<std::string>{"CipherKeyDialog 復号化キー設定", "WarningBox 警告",
                                                      "CipherKeyDialog 復号化キー設定", "WarningBox 警告"}));
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], kKeyNotCp932Message);
  EXPECT_EQ(texts[1].substr(0, std::string(kKeyUnproven).size()), kKeyUnproven);
  EXPECT_EQ(test::ReadBytes(Dest() + "/a.txt"), "an older version");
}

}  // namespace
}  // namespace kiv::decode
