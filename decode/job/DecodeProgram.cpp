/*
 * Start-up that both KivDecode programs share. StartDecode parses the arguments, picks where the
 * settings live and reads them, keeping a read failure as text instead of throwing. DecodeAndEnd
 * refuses to work on that failure, builds the form model from the settings and hands the parsed
 * line to RunDecodeCommandLine with plain-line notices and terminal progress. HasSavedKey builds
 * its own model so that it answers the key question the same way.
 */
#include "decode/job/DecodeProgram.h"

#include <exception>
#include <ostream>

#include "automation/CommandLineRun.h"
#include "automation/TerminalProgress.h"
#include "decode/model/DecodeFormModel.h"

namespace kiv::decode {

TDecodeStart StartDecode(const std::vector<std::string>& arguments, std::ostream& err) {
  TDecodeStart start;
  start.Line = ParseDecodeCommandLine(arguments);
  TCommandLineOptions placeOptions;
  placeOptions.IsAppDataFolder = start.Line.IsAppDataFolder;
  std::string notice;
  const TProgramPlaces places = ChooseProgramPlaces(placeOptions, &notice);
  if (!notice.empty()) PrintDecodeNotice(notice, err);
  start.Settings = std::make_unique<TAppData>(places.IsAppDataFolder);
  // A failed read leaves Settings as constructed; DecodeAndEnd reports the failure and returns the
  // cannot-start status.
  try {
    start.Settings->Read();
  } catch (const std::exception& error) {
    start.ReadError = error.what();
  }
  return start;
}

bool HasSavedKey(const TDecodeStart& start) {
  TDecodeFormModel model(*start.Settings);
  model.Start();
  return model.HasKey();
}

void PrintDecodeNotice(const std::string& text, std::ostream& err) {
  std::string line;
  // Drops every CR, so "a\r\nb" prints as "a\nb".
  for (const char c : text) {
    if (c != '\r') line += c;
  }
  err << line << "\n";
  err.flush();
}

int DecodeAndEnd(TDecodeStart& start, const std::function<std::optional<std::string>()>& askKey,
                 std::ostream& err) {
  if (!start.ReadError.empty()) {
    PrintDecodeNotice("KivDecode: " + start.ReadError, err);
    return kDecodeExitCannotStart;
  }
  TDecodeFormModel model(*start.Settings);
  model.Start();
  // One progress line while it works, when standard error is a terminal.
  const std::unique_ptr<TTerminalProgress> progress = MakeTerminalProgress();
  TDecodeCommandLineServices services;
  services.Notice = [&err](const std::string& line) { PrintDecodeNotice(line, err); };
  services.Progress = progress.get();
  // Progress is captured by reference and may be null, which is why it is checked before Finish.
  services.EndProgress = [&progress] {
    if (progress) progress->Finish();
  };
  services.AskKey = askKey;
  return RunDecodeCommandLine(start.Line, model, services);
}

}  // namespace kiv::decode
