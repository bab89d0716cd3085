#pragma once
// "復号化キー設定": the key of the files to decode, typed into a password field.

#include <QDialog>
#include <functional>
#include <string>

class QLineEdit;

namespace kiv::decode {

class TCipherKeyDialog : public QDialog {
  Q_OBJECT

 public:
  // Check (may be empty): gives the message that refuses a typed key, else empty; the
  // dialog then shows it and stays open.
  using TKeyCheck = std::function<std::string(const std::string& key)>;
  explicit TCipherKeyDialog(QWidget* parent, TKeyCheck check = {});

  std::string Key() const;
  void accept() override;

 private:
  QLineEdit* FKeyEdit;
  TKeyCheck FCheck;
};

}  // namespace kiv::decode
