/*
 * Turns the argument list into a decode request and runs it without a window.
 * ParseDecodeCommandLine sorts each argument into the settings-folder flag, a path to decode, or
 * an ignored argument. RunDecodeCommandLine gets a key when the model has none, then runs one
 * decode job over all paths. It reports failures, kept files, skipped entries and a stop as
 * notices before giving the exit status.
 */
#include "decode/job/DecodeCommandLine.h"

#include <exception>

#include "automation/CommandLine.h"
#include "decode/job/DecodeOptions.h"

namespace kiv::decode {

TDecodeCommandLine ParseDecodeCommandLine(const std::vector<std::string>& arguments,
                                          TFileSystem& fileSystem) {
  TDecodeCommandLine line;
  // Adding any path switches the line to decode-and-end.
  const auto addPath = [&line](const std::string& path) {
    line.DecodePaths.push_back(path);
    line.IsDecodeAndEnd = true;
  };
  for (const std::string& argument : arguments) {
    if (IsCommandLineOption(argument)) {
      // The leading "-" or "/" is cut off before the option table is searched.
      const std::string_view option = std::string_view(argument).substr(1);
      std::size_t nameLength = 0;
      const TOptionRow* row = FindOptionRow(kDecodeOptions, option, &nameLength);
      // Rows are told apart by their place in kDecodeOptions. The first sets the settings-folder
      // flag; the second adds the text after its name as a path, or an empty path when there is
      // none.
      if (row == &kDecodeOptions[0]) {
        line.IsAppDataFolder = true;
      } else if (row == &kDecodeOptions[1]) {
        addPath(OptionValueAfter(option, nameLength).value_or(std::string()));
      } else if (argument.front() == '/' && fileSystem.Exists(argument)) {
        addPath(argument);  // a folder right below the root ("/backup") is a path
      } else {
        line.IgnoredArguments.push_back(argument);
      }
    } else if (!argument.empty() && fileSystem.Exists(argument)) {
      addPath(argument);
    } else {
      line.IgnoredArguments.push_back(argument);
    }
  }
  return line;
}

int RunDecodeCommandLine(const TDecodeCommandLine& line, TDecodeFormModel& model,
                         const TDecodeCommandLineServices& services, TFileSystem& fileSystem) {
  if (!model.HasKey()) {
    // With no asker, or no key from it, the run ends before any decoding.
    const std::optional<std::string> key = services.AskKey ? services.AskKey() : std::nullopt;
    if (!key) return kDecodeExitCannotStart;
    // A key the model refuses is reported and also ends the run.
    if (const std::string refusal = model.SetSessionKey(*key); !refusal.empty()) {
      services.Notice("KivDecode: " + refusal);
      return kDecodeExitCannotStart;
    }
  }
  TDecodeJob job(model.DecodeSettings(), services.Progress, fileSystem);
  TDecodeResult result;
  try {
    result = job.Run(line.DecodePaths);
  } catch (const std::exception& error) {
    // A thrown error still ends the progress display before its notice is printed.
    if (services.EndProgress) services.EndProgress();
    services.Notice(std::string("KivDecode: ") + error.what());
    return kDecodeExitCannotStart;
  }
  if (services.EndProgress) services.EndProgress();
  for (const TDecodeFailure& failure : result.Failures) {
    services.Notice("KivDecode: " + FailureLine(failure));
  }
  // Kept files mean the key was not proven; a general notice comes first, then each file.
  if (!result.KeptFiles.empty()) {
    services.Notice(std::string("KivDecode: ") + kKeyUnproven);
    for (const std::string& kept : result.KeptFiles) services.Notice("KivDecode: 置き換えなかったファイル: " + kept);
  }
  for (const std::string& skipped : result.Skipped) {
    services.Notice("KivDecode: リンクまたは特殊ファイルのため復号しません: " + skipped);
  }
  if (result.IsStopped) services.Notice("KivDecode: 中止しました");
  // IsSuccess decides between the two statuses; the notices above do not change it.
  return result.IsSuccess() ? kDecodeExitSuccess : kDecodeExitFailed;
}

}  // namespace kiv::decode
