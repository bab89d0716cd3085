#pragma once
// KivDecode's options as its parser, its launcher and its usage text know them.

#include <array>
#include <string_view>

#include "automation/ProgramLauncher.h"

namespace kiv::decode {

inline constexpr std::array<TOptionRow, 2> kDecodeOptions = {{
    {"APPDATAFOLDER", TOptionValue::ovNone, "", "設定をユーザーごとのフォルダに置きます"},
    {"DECODE", TOptionValue::ovRequired, "パス", "このファイルまたはフォルダを復号して終了します (保存したキーで、画面なしで)"},
}};

// KivDecode as its launcher and usage text know it (Version: the build's).
TProgramInfo KivDecodeProgramInfo(std::string_view version);

}  // namespace kiv::decode
