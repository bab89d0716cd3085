#pragma once
// The questions of every window's rules as real dialogs: message boxes with the suite's captions,
// the path-input dialog and Qt's own file dialogs (not the desktop's, so that they behave
// the same everywhere and tests can answer them).

#include <QPointer>
#include <QWidget>

#include "ui/model/Asker.h"

namespace kiv {

class TQtAsker : public TAsker {
 public:
  // Parent: the window the dialogs belong to; may be set later (the window is made after
  // its model).
  explicit TQtAsker(QWidget* parent = nullptr) : FParent(parent) {}
  void SetParent(QWidget* parent) { FParent = parent; }
  QWidget* Parent() const { return FParent; }

  TAskAnswer AskYesNoCancel(const std::string& message) override;
  bool AskYesNo(const std::string& message) override;
  bool AskOkCancel(const std::string& message) override;
  bool InputPath(const std::string& prompt, std::string& path) override;
  bool ChooseOpenFile(const std::string& initialFolder, std::string& fileName) override;
  bool ChooseSaveFile(const std::string& initialFolder, const std::string& initialName,
                      std::string& fileName) override;
  bool ChooseFolder(const std::string& caption, std::string& folder) override;
  std::optional<std::string> AskCipherKey() override;
  bool ChooseEntries(const TBackupInfoList& entries, std::vector<bool>& checked) override;
  void Tell(const std::string& message) override;
  void ShowWarning(const std::string& message) override;
  void ShowError(const std::string& message) override;
  void ShowInformation(const std::string& message) override;
  void ShowFailedFiles(const std::vector<std::string>& files) override;

 private:
  QPointer<QWidget> FParent;
};

// The filter of the open and save dialogs for settings files.
inline constexpr const char* kSettingsFileFilter = "バックアップファイル(*.lbk)";

}  // namespace kiv
