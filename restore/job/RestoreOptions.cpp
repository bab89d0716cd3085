/*
 * Describes KivRestore for its launcher and usage text from the shared option table, and reports
 * options meant only for a windowless restore that were given without one.
 */
#include "restore/job/RestoreOptions.h"

namespace kiv {

TProgramInfo KivRestoreProgramInfo(std::string_view version) {
  TProgramInfo program;
  program.Name = "KivRestore";
  program.Version = version;
  program.Synopsis = {"-RESTORE:設定ファイル.lbk [-TITLE:タイトル] [-ALWAYS] [-COPYHISTORY] [-ALLDELETE] [-KEYSTDIN]",
                      "-SOURCE:リストア元 -DEST:リストア先 [-LBK:設定ファイル.lbk] [-ALWAYS] [-COPYHISTORY] [-ALLDELETE] [-KEYSTDIN]",
                      "[-ACLCOPY]"};
  program.Description =
      "バックアップを元の場所に戻します。-RESTORE または -SOURCE があれば画面なしでリストアし、"
      "なければウィンドウを開きます (画面が必要)。終了状態: 0 成功、1 失敗したファイルあり、"
      "2 開始できない、3 画面がない";
  program.Options = kRestoreOptions;
  return program;
}

// The options are checked in a fixed order and only the first one found is named: -ALWAYS with
// -ALLDELETE and no -RESTORE or -SOURCE yields a message about -ALWAYS alone.
std::string RestoreCommandProblem(const TRestoreCommand& command) {
  if (command.IsCommandLine()) return std::string();
  const TRestoreConditions defaults;
  std::string option;
  if (command.Title) {
    option = "-TITLE";
  } else if (command.Conditions.IsNewOnly != defaults.IsNewOnly) {
    // -ALWAYS shows up as IsNewOnly turned off, since the default is true.
    option = "-ALWAYS";
  } else if (command.Conditions.IsCopyHistory != defaults.IsCopyHistory) {
    option = "-COPYHISTORY";
  } else if (command.Conditions.IsAllDelete != defaults.IsAllDelete) {
    option = "-ALLDELETE";
  } else if (command.IsKeyStdin) {
    option = "-KEYSTDIN";
  }
  if (option.empty()) return std::string();
  return option + " は -RESTORE または -SOURCE と -DEST と共に指定してください";
}

}  // namespace kiv
