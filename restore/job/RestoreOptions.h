#pragma once
// KivRestore's options as its launcher, its usage text and its checks know them. The
// parser (RestoreCommandLine) takes the values; this table says which names exist.

#include <array>
#include <string>
#include <string_view>

#include "automation/ProgramLauncher.h"
#include "restore/job/RestoreCommandLine.h"

namespace kiv {

inline constexpr std::array<TOptionRow, 10> kRestoreOptions = {{
    {"RESTORE", TOptionValue::ovRequired, "設定ファイル.lbk", "設定ファイルのエントリを画面なしでリストアします", false},
    {"TITLE", TOptionValue::ovRequired, "タイトル", "-RESTORE のうち、このタイトルのエントリだけをリストアします", false},
    {"SOURCE", TOptionValue::ovRequired, "リストア元", "このフォルダ (バックアップ) を画面なしでリストアします (-DEST と共に)", false},
    {"DEST", TOptionValue::ovRequired, "リストア先", "-SOURCE のリストア先フォルダ", false},
    {"LBK", TOptionValue::ovRequired, "設定ファイル.lbk", "-SOURCE をバックアップ先とするエントリの設定ファイル (暗号キーを決めます)", false},
    {"ALWAYS", TOptionValue::ovNone, "", "リストア先の方が新しいファイルも上書きします", false},
    {"COPYHISTORY", TOptionValue::ovNone, "", "世代管理フォルダもリストアします", false},
    {"ALLDELETE", TOptionValue::ovNone, "", "リストア先をすべて削除してからリストアします", false},
    {"KEYSTDIN", TOptionValue::ovNone, "", "暗号キーを標準入力から 1 行で読みます", false},
    {"ACLCOPY", TOptionValue::ovNone, "", "アクセス権をコピーします (この版では実行されません)", true},
}};

// KivRestore as its launcher and usage text know it (Version: the build's).
TProgramInfo KivRestoreProgramInfo(std::string_view version);

// What makes Command no restore at all, as the user reads it, or empty: options that only a
// restore without a window reads (-TITLE, -ALWAYS, -KEYSTDIN, ...) given without -RESTORE,
// -SOURCE or -DEST would otherwise open the window and be dropped. The combinations of a
// restore that was asked for are RunRestoreCommandLine's to refuse.
std::string RestoreCommandProblem(const TRestoreCommand& command);

}  // namespace kiv
