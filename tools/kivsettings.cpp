// Prints the entries of a settings file as the programs of the suite read them: a quick
// way to see what a ".lbk" file holds. Secrets are never printed.

#include <iostream>

#include "platform/KivError.h"
#include "settings/BackupInfoListFile.h"

namespace {

// Turns a flag into the Japanese for "do" or "don't".
const char* YesNo(bool value) { return value ? "する" : "しない"; }

void Print(const kiv::TBackupInfo& info) {
  std::cout << "[" << info.Title << "]\n"
            << "  バックアップ元: " << info.InputSourceFolder << "\n"
            << "  バックアップ先: " << info.InputDestFolder << "\n"
            << "  サブフォルダ: " << YesNo(info.IsSubFolder)
            << "  ミラーリング: " << YesNo(info.BackupCondition.IsMirroring)
            << "  世代管理: " << YesNo(info.IsOverrideHistory)
            << "  圧縮: " << YesNo(info.IsArchiver) << "  暗号化: " << YesNo(info.IsCipher) << "\n";
  // Only the fact that a cipher key or a login password is set gets printed, never its value.
  if (!info.CipherKey.empty() || !info.NetworkLoginPassword.empty() ||
      !info.SourceNetworkLoginPassword.empty()) {
    std::cout << "  (暗号キー・パスワード設定済み)\n";
  }
  // Target and excluded file patterns, then excluded folder patterns, each on its own line.
  const auto& files = info.SubJectFileCondition;
  for (const auto& pattern : files.ConditionList) std::cout << "  対象ファイル: " << pattern << "\n";
  for (const auto& pattern : files.NoConditionList) std::cout << "  除外ファイル: " << pattern << "\n";
  for (const auto& pattern : info.SubJectFolderCondition.NoConditionList) {
    std::cout << "  除外フォルダ: " << pattern << "\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: kivsettings FILE.lbk\n";
    return 2;
  }
  kiv::TBackupInfoList list;
  kiv::TBackupInfoListFile file;
  file.FileName = argv[1];
  file.BackupInfoList = &list;
  // A file that cannot be read exits with 1 after its message, and a usage error exits with 2.
  try {
    file.Read();
  } catch (const kiv::TKivError& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
  // A header of the file name and the entry count, then one block per entry in list order.
  std::cout << file.FileName << ": " << list.Count() << " 件\n";
  for (int i = 0; i < list.Count(); ++i) {
    Print(list[i]);
  }
  return 0;
}
