#pragma once
// The main window's questions as real dialogs: message boxes with the suite's captions,
// the path-input dialog and Qt's own file dialogs (not the desktop's, so that they behave
// the same everywhere and tests can answer them).

#include <QPointer>
#include <QWidget>

#include "ui/model/MainFormAsker.h"

namespace kiv {

class TQtMainFormAsker : public TMainFormAsker {
 public:
  // Parent: the window the dialogs belong to; may be set later (the window is made after
  // its model).
  explicit TQtMainFormAsker(QWidget* parent = nullptr) : FParent(parent) {}
  void SetParent(QWidget* parent) { FParent = parent; }

  TAskAnswer AskYesNoCancel(const std::string& message) override;
  bool AskYesNo(const std::string& message) override;
  bool AskOkCancel(const std::string& message) override;
  bool InputPath(const std::string& prompt, std::string& path) override;
  bool ChooseOpenFile(const std::string& initialFolder, std::string& fileName) override;
  bool ChooseSaveFile(const std::string& initialFolder, const std::string& initialName,
                      std::string& fileName) override;
  bool ChooseFolder(const std::string& caption, std::string& folder) override;
  void ShowError(const std::string& message) override;
  void ShowInformation(const std::string& message) override;

 private:
  QPointer<QWidget> FParent;
};

// The filter of the open and save dialogs for settings files.
inline constexpr const char* kSettingsFileFilter = "バックアップファイル(*.lbk)";

}  // namespace kiv
