#pragma once
// Every question the main window's rules put to the user, without any window library: the
// window implements it with real dialogs, tests with a script of answers. Each call
// blocks until the user answered.

#include <string>

namespace kiv {

enum class TAskAnswer { aaYes, aaNo, aaCancel };

class TMainFormAsker {
 public:
  virtual ~TMainFormAsker() = default;

  // "確認" with Yes, No and Cancel (closing the box is Cancel).
  virtual TAskAnswer AskYesNoCancel(const std::string& message) = 0;
  // "確認" with Yes and No; true for Yes.
  virtual bool AskYesNo(const std::string& message) = 0;
  // "確認" with OK and Cancel; true for OK.
  virtual bool AskOkCancel(const std::string& message) = 0;

  // The path-input dialog with Prompt; Path holds the proposal on entry and the answer on
  // return. False when cancelled.
  virtual bool InputPath(const std::string& prompt, std::string& path) = 0;
  // The open dialog for settings files ("バックアップファイル(*.lbk)"), starting in
  // InitialFolder. False when cancelled; else FileName is the chosen file.
  virtual bool ChooseOpenFile(const std::string& initialFolder, std::string& fileName) = 0;
  // The save dialog for settings files (default extension "lbk", asking before it
  // overwrites), starting in InitialFolder with InitialName. False when cancelled.
  virtual bool ChooseSaveFile(const std::string& initialFolder, const std::string& initialName,
                              std::string& fileName) = 0;
  // A folder choice with Caption ("バックアップ先フォルダ選択"). False when cancelled.
  virtual bool ChooseFolder(const std::string& caption, std::string& folder) = 0;

  // "エラー" with the message and OK.
  virtual void ShowError(const std::string& message) = 0;
  // "情報" with the message and OK.
  virtual void ShowInformation(const std::string& message) = 0;
};

}  // namespace kiv
