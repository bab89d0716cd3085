#pragma once
// A TAsker that answers from a script and records every question, so a test states
// what the user answers and checks what was asked, for the rules of any program's window.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "ui/model/Asker.h"

namespace kiv::test {

class TScriptedAsker : public TAsker {
 public:
  // Answers in the order the questions come; a question without a scripted answer is
  // answered Cancel / cancelled.
  std::deque<TAskAnswer> Answers;  // AskYesNoCancel; AskYesNo and AskOkCancel: aaYes = yes/OK
  std::deque<std::string> Paths;   // InputPath, ChooseOpenFile, ChooseSaveFile, ChooseFolder
  std::vector<std::string> Asked;  // every question's text or dialog, in order
  std::vector<std::string> Errors;
  std::vector<std::string> Warnings;
  // AskCipherKey: a key, or nothing for cancel; none left: cancel.
  std::deque<std::optional<std::string>> Keys;
  // ChooseEntries: the flags chosen, or nothing for cancel; none left: cancel.
  std::deque<std::optional<std::vector<bool>>> Choices;
  std::vector<std::vector<std::string>> FailedFiles;  // each ShowFailedFiles

  TAskAnswer AskYesNoCancel(const std::string& message) override {
    Asked.push_back(message);
    return Next();
  }
  bool AskYesNo(const std::string& message) override {
    Asked.push_back(message);
    return Next() == TAskAnswer::aaYes;
  }
  bool AskOkCancel(const std::string& message) override {
    Asked.push_back(message);
    return Next() == TAskAnswer::aaYes;
  }
  bool InputPath(const std::string& prompt, std::string& path) override {
    Asked.push_back(prompt);
    return NextPath(path);
  }
  bool ChooseOpenFile(const std::string& initialFolder, std::string& fileName) override {
    Asked.push_back("open:" + initialFolder);
    return NextPath(fileName);
  }
  bool ChooseSaveFile(const std::string& initialFolder, const std::string& initialName,
                      std::string& fileName) override {
    Asked.push_back("save:" + initialFolder + "|" + initialName);
    return NextPath(fileName);
  }
  bool ChooseFolder(const std::string& caption, std::string& folder) override {
    Asked.push_back(caption);
    return NextPath(folder);
  }
  std::optional<std::string> AskCipherKey() override {
    Asked.push_back("key");
    if (Keys.empty()) return std::nullopt;
    std::optional<std::string> key = Keys.front();
    Keys.pop_front();
    return key;
  }
  bool ChooseEntries(const TBackupInfoList& entries, std::vector<bool>& checked) override {
    Asked.push_back("entries");
    if (Choices.empty()) return false;
    const std::optional<std::vector<bool>> choice = Choices.front();
    Choices.pop_front();
    if (!choice) return false;
    checked = *choice;
    return true;
  }
  void Tell(const std::string& message) override { Asked.push_back(message); }
  void ShowFailedFiles(const std::vector<std::string>& files) override {
    FailedFiles.push_back(files);
  }
  void ShowWarning(const std::string& message) override { Warnings.push_back(message); }
  void ShowError(const std::string& message) override { Errors.push_back(message); }
  void ShowInformation(const std::string& message) override { Asked.push_back(message); }

 private:
  TAskAnswer Next() {
    if (Answers.empty()) return TAskAnswer::aaCancel;
    const TAskAnswer answer = Answers.front();
    Answers.pop_front();
    return answer;
  }
  // An empty scripted path cancels the dialog.
  bool NextPath(std::string& path) {
    if (Paths.empty()) return false;
    path = Paths.front();
    Paths.pop_front();
    return !path.empty();
  }
};

}  // namespace kiv::test
