// How long the main window's model takes to open a settings file of many entries (the
// window shows the list right after; its target is 300 ms for 1,000 entries in all).
//
//   kivopen [entries] [repeats]     (defaults 1000 and 20)
//
// Writes the file into a temporary folder, opens it Repeats times and prints the fastest
// and the median open in milliseconds.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "settings/BackupInfoListFile.h"
#include "ui/model/MainFormModel.h"

namespace {

// Answers nothing: a file without "<INP>" asks no question.
class TSilentAsker : public kiv::TAsker {
 public:
  kiv::TAskAnswer AskYesNoCancel(const std::string&) override { return kiv::TAskAnswer::aaNo; }
  bool AskYesNo(const std::string&) override { return false; }
  bool AskOkCancel(const std::string&) override { return false; }
  bool InputPath(const std::string&, std::string&) override { return false; }
  bool ChooseOpenFile(const std::string&, std::string&) override { return false; }
  bool ChooseSaveFile(const std::string&, const std::string&, std::string&) override {
    return false;
  }
  bool ChooseFolder(const std::string&, std::string&) override { return false; }
  std::optional<std::string> AskCipherKey() override { return std::nullopt; }
  bool ChooseEntries(const kiv::TBackupInfoList&, std::vector<bool>&) override { return false; }
  void Tell(const std::string&) override {}
  void ShowWarning(const std::string&) override {}
  void ShowError(const std::string&) override {}
  void ShowInformation(const std::string&) override {}
  void ShowFailedFiles(const std::vector<std::string>&) override {}
};

}  // namespace

int main(int argc, char** argv) {
  const int entries = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int repeats = argc > 2 ? std::atoi(argv[2]) : 20;

  std::string folder = (std::filesystem::temp_directory_path() / "kivopen-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string file = folder + "/bench.lbk";
  {
    kiv::TBackupInfoList list;
    for (int i = 0; i < entries; ++i) {
      auto info = std::make_unique<kiv::TBackupInfo>();
      info->Title = "バックアップ" + std::to_string(i + 1);
      info->InputSourceFolder = "/home/user/書類/プロジェクト" + std::to_string(i);
      info->InputDestFolder = "/media/backup/プロジェクト" + std::to_string(i);
      info->SubJectFileCondition.ConditionList = {"*.doc", "*.xls"};
      info->SubJectFolderCondition.NoConditionList = {"tmp", "cache"};
      info->IsOverrideHistory = true;
      list.Add(std::move(info));
    }
    kiv::TBackupInfoListFile writer;
    writer.FileName = file;
    writer.BackupInfoList = &list;
    writer.Write();
  }

  TSilentAsker asker;
  kiv::TMainFormModel model(asker);
  std::vector<double> times;
  for (int i = 0; i < repeats; ++i) {
    const auto start = std::chrono::steady_clock::now();
    model.Open(file);
    const auto end = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::sort(times.begin(), times.end());
  std::printf("entries=%d file=%lld bytes rows=%d fastest=%.2f ms median=%.2f ms\n", entries,
              static_cast<long long>(std::filesystem::file_size(file)), model.Count(), times.front(),
              times[times.size() / 2]);
  std::filesystem::remove_all(folder);
  return 0;
}
