/*
 * Builds KivDecode's description for its launcher and usage text from the build's version, with
 * kDecodeOptions supplying the options so that the usage text lists the same ones the parser
 * accepts.
 */
#include "decode/job/DecodeOptions.h"

namespace kiv::decode {

TProgramInfo KivDecodeProgramInfo(std::string_view version) {
  TProgramInfo program;
  program.Name = "KivDecode";
  program.Version = version;
  program.Synopsis = {"[-APPDATAFOLDER] [-DECODE:パス]... [パス]..."};
  program.Description =
      "バックアップで暗号化したファイルとフォルダを復号先フォルダに復号します。パスがあれば"
      "復号して終了し (キーが保存されていれば画面なしで)、なければウィンドウを開きます (画面が必要)。"
      "終了状態: 0 成功、1 失敗したファイルあり、2 開始できない、3 画面がない";
  program.Options = kDecodeOptions;
  return program;
}

}  // namespace kiv::decode
