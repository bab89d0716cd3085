// KivDecode: decodes files and folders that a backup encrypted. With paths on the command
// line it decodes them with the saved settings and ends; this program holds no window
// code, so that works on a server or over SSH without a display. Without paths, or when
// a key must be typed first, it hands over to KivDecodeWindow beside it (same process,
// same arguments). Help, version and mistyped options are answered first, the same way
// in every program (automation/ProgramLauncher).

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "automation/ProgramLauncher.h"
#include "decode/job/DecodeOptions.h"
#include "decode/job/DecodeProgram.h"

int main(int argc, char** argv) {
  using namespace kiv;
  using namespace kiv::decode;
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const TProgramInfo program = KivDecodeProgramInfo(KIV_VERSION);
  if (const std::optional<int> status = HandleLaunchArguments(program, arguments, std::cout, std::cerr)) {
    return *status;
  }
  TDecodeStart start = StartDecode(arguments, std::cerr);
  if (!start.Line.IsDecodeAndEnd) return StartWindowProgram(program, "KivDecodeWindow", argc, argv, std::cerr);
  // No key saved: the window program asks for it in its dialog, then decodes the same way.
  if (start.ReadError.empty() && !HasSavedKey(start) && CanShowWindow()) {
    return StartWindowProgram(program, "KivDecodeWindow", argc, argv, std::cerr);
  }
  return DecodeAndEnd(start, [] () -> std::optional<std::string> {
    PrintDecodeNotice("KivDecode: 復号キーが保存されていません。画面のある環境で KivDecode を起動し、"
                      "「復号キー入力」でキーを保存してください", std::cerr);
    return std::nullopt;
  }, std::cerr);
}
