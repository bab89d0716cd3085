#pragma once
// Every question the rules of a window put to the user, without any window library: the
// windows of every program implement it with the same real dialogs (ui/app/QtAsker),
// tests with a script of answers. Each call blocks until the user answered.

#include <optional>
#include <string>
#include <vector>

namespace kiv {

class TBackupInfoList;

enum class TAskAnswer { aaYes, aaNo, aaCancel };

class TAsker {
 public:
  virtual ~TAsker() = default;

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

  // The key dialog ("暗号キー"): the typed key, or nothing when cancelled.
  virtual std::optional<std::string> AskCipherKey() = 0;
  // "リストア選択": the entries with check boxes, all checked at first. False when
  // cancelled; else Checked holds one flag per entry, in list order.
  virtual bool ChooseEntries(const TBackupInfoList& entries, std::vector<bool>& checked) = 0;

  // "確認" with the message and OK alone.
  virtual void Tell(const std::string& message) = 0;
  // "警告" with the message and OK.
  virtual void ShowWarning(const std::string& message) = 0;
  // "エラー" with the message and OK.
  virtual void ShowError(const std::string& message) = 0;
  // "情報" with the message and OK.
  virtual void ShowInformation(const std::string& message) = 0;
  // The list of files that failed: "code<TAB>full name" each, with the explanation of
  // the Windows-numbered code.
  virtual void ShowFailedFiles(const std::vector<std::string>& files) = 0;
};

}  // namespace kiv
