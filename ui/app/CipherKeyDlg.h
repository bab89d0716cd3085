#pragma once
// "暗号キー入力": asks for the cipher key of a run (or a restore) whose encrypted entries
// store none. The key is typed masked; the "確認入力" button offers a plain input box for
// those who want to see what they type. OK refuses, with a warning, a key that CP932
// cannot hold unchanged (TypedKeyRefusal): it would decrypt as another key. An empty key
// is the caller's concern.

#include <QDialog>
#include <optional>
#include <string>

class QLineEdit;

namespace kiv {

class TCipherKeyDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TCipherKeyDialog(QWidget* parent = nullptr);

  std::string Key() const;
  void accept() override;

 private:
  void AskPlain();

  QLineEdit* FEdit;
};

// Shows the dialog; the typed key, or nothing when cancelled.
std::optional<std::string> AskCipherKey(QWidget* parent);

}  // namespace kiv
