// KivDecode: decodes files and folders that a backup encrypted. With paths on the command
// line it decodes them with the saved settings and ends, without any window when a key
// is saved (a server or a broken desktop may have no display); without paths it shows
// its window.

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "automation/CommandLine.h"
#include "automation/CommandLineRun.h"
#include "automation/TerminalProgress.h"
#include "decode/CipherKeyDlg.h"
#include "decode/MainWin.h"
#include "decode/job/AppData.h"
#include "decode/job/DecodeCommandLine.h"
#include "ui/app/KivApplication.h"
#include "ui/app/MessageBox.h"

namespace {

// Messages keep their CR LF for the message boxes; a terminal wants plain lines.
void PrintNotice(const std::string& text) {
  std::string line;
  for (const char c : text) {
    if (c != '\r') line += c;
  }
  std::cerr << line << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kiv;
  using namespace kiv::decode;
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const TDecodeCommandLine line = ParseDecodeCommandLine(arguments);

  TCommandLineOptions placeOptions;
  placeOptions.IsAppDataFolder = line.IsAppDataFolder;
  std::string notice;
  const TProgramPlaces places = ChooseProgramPlaces(placeOptions, &notice);
  if (!notice.empty()) PrintNotice(notice);

  TAppData settings(places.IsAppDataFolder);
  std::string readError;
  try {
    settings.Read();
  } catch (const std::exception& error) {
    readError = error.what();
  }

  if (line.IsDecodeAndEnd) {
    if (!readError.empty()) {
      PrintNotice("KivDecode: " + readError);
      return kDecodeExitCannotStart;
    }
    TDecodeFormModel model(settings);
    model.Start();
    // One progress line while it works, when standard error is a terminal.
    const std::unique_ptr<TTerminalProgress> progress = MakeTerminalProgress();
    TDecodeCommandLineServices services;
    services.Notice = PrintNotice;
    services.Progress = progress.get();
    services.EndProgress = [&progress] {
      if (progress) progress->Finish();
    };
    services.AskKey = [&]() -> std::optional<std::string> {
      if (!CanShowWindow()) {
        PrintNotice("KivDecode: 復号キーが保存されていません。画面のある環境で KivDecode を起動し、"
                    "「復号キー入力」でキーを保存してください");
        return std::nullopt;
      }
      TKivApplication application(argc, argv, QStringLiteral("KivDecode"));
      TCipherKeyDialog dialog(nullptr, &TDecodeFormModel::SavedKeyRefusal);
      if (dialog.exec() != QDialog::Accepted) {
        PrintNotice("KivDecode: 復号キーが入力されなかったため復号しません");
        return std::nullopt;
      }
      return dialog.Key();
    };
    return RunDecodeCommandLine(line, model, services);
  }

  TKivApplication application(argc, argv, QStringLiteral("KivDecode"));
  TMainForm form(settings);
  form.show();
  if (!readError.empty()) ShowErrorBox(&form, readError);
  return application.exec();
}
