// KivDecodeWindow: the window half of KivDecode, started by it in its own place for the
// window, or for a command-line decode whose key must be typed first.

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "automation/ProgramLauncher.h"
#include "decode/CipherKeyDlg.h"
#include "decode/MainWin.h"
#include "decode/job/DecodeOptions.h"
#include "decode/job/DecodeProgram.h"
#include "decode/model/DecodeFormModel.h"
#include "ui/app/KivApplication.h"
#include "ui/app/MessageBox.h"

// Entry point of the window half. It answers help, version and bad options first, then reads the
// command line and the settings. A decode-and-end line is decoded with a key callback that opens a
// key dialog. Otherwise the main window opens and runs the event loop until it closes.
int main(int argc, char** argv) {
  using namespace kiv;
  using namespace kiv::decode;
  // Drops argv[0] when it exists; an argc of zero gives an empty list.
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (const std::optional<int> status = HandleLaunchArguments(KivDecodeProgramInfo(KIV_VERSION),
                                                               arguments, std::cout, std::cerr)) {
    return *status;
  }
  TDecodeStart start = StartDecode(arguments, std::cerr);
  if (start.Line.IsDecodeAndEnd) {
    // The application object is created only inside this callback, so no Qt application exists
    // unless the decode asks for a key.
    return DecodeAndEnd(start, [&]() -> std::optional<std::string> {
      TKivApplication application(argc, argv, QStringLiteral("KivDecode"));
      TCipherKeyDialog dialog(nullptr, &TDecodeFormModel::SavedKeyRefusal);
      // Cancel prints a notice and gives no key, which DecodeAndEnd receives as nullopt.
      if (dialog.exec() != QDialog::Accepted) {
        PrintDecodeNotice("KivDecode: 復号キーが入力されなかったため復号しません", std::cerr);
        return std::nullopt;
      }
      return dialog.Key();
    }, std::cerr);
  }

  // The window is built from the settings StartDecode read.
  TKivApplication application(argc, argv, QStringLiteral("KivDecode"));
  TMainForm form(*start.Settings);
  form.show();
  // A settings read error is shown only after show(), so the box appears over the visible window
  // while the window still opens with whatever was read.
  if (!start.ReadError.empty()) ShowErrorBox(&form, start.ReadError);
  return application.exec();
}
