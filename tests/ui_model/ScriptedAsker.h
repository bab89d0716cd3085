#pragma once
// A TMainFormAsker that answers from a script and records every question, so a test
// states what the user answers and checks what was asked.

#include <deque>
#include <string>
#include <vector>

#include "ui/model/MainFormAsker.h"

namespace kiv::test {

class TScriptedAsker : public TMainFormAsker {
 public:
  // Answers in the order the questions come; a question without a scripted answer is
  // answered Cancel / cancelled.
  std::deque<TAskAnswer> Answers;  // AskYesNoCancel; AskYesNo and AskOkCancel: aaYes = yes/OK
  std::deque<std::string> Paths;   // InputPath, ChooseOpenFile, ChooseSaveFile, ChooseFolder
  std::vector<std::string> Asked;  // every question's text or dialog, in order
  std::vector<std::string> Errors;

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
