/*
 * Turns argument strings into a TCommandLineOptions record and answers questions about that
 * record. ParseCommandLine sorts each argument. A plain argument goes to SettingsFiles when the
 * file system shows an existing non-directory, and to IgnoredArguments otherwise. An option goes
 * through MatchCommandLineOption, which maps the matched row of kCommandLineOptions back to its
 * enum by position. The record's methods then derive the action order, whether the program ends,
 * whether a window is needed and which settings file runs. Parsing itself only sets fields.
 */
#include "automation/CommandLine.h"

namespace kiv {

namespace {

bool IsExistingFile(TFileSystem& fileSystem, const std::string& path) {
  // An empty path is rejected before the file system is asked, and a directory never counts as a
  // settings file.
  return !path.empty() && fileSystem.Exists(path) && !fileSystem.IsDirectory(path);
}

}  // namespace

std::optional<TCommandLineOption> MatchCommandLineOption(std::string_view argument,
                                                         std::size_t* nameLength) {
  const TOptionRow* row = FindOptionRow(kCommandLineOptions, argument, nameLength);
  if (row == nullptr) return std::nullopt;
  // The pointer difference is the row's index, so the table's rows must stay in the same order as
  // TCommandLineOption.
  return static_cast<TCommandLineOption>(row - kCommandLineOptions.data());
}

TProgramInfo KivBackupProgramInfo(std::string_view version) {
  TProgramInfo program;
  program.Name = "KivBackup";
  program.Version = version;
  program.Synopsis = {"[オプション]... [設定ファイル.lbk]..."};
  program.Description =
      "フォルダをバックアップします。-AUTO などでは画面なしで実行して終了し、"
      "それ以外はウィンドウを開きます (画面が必要)。";
  program.Options = kCommandLineOptions;
  return program;
}

bool IsCommandLineOption(std::string_view argument) {
  if (argument.empty()) return false;
  // Any argument starting with "-" is an option, even one holding a path after its name.
  if (argument.front() == '-') return true;
  if (argument.front() != '/') return false;
  // "/AUTO:/home/u/a.lbk" is an option, "/home/u/a.lbk" an absolute path: an option's
  // name never holds a "/", a path below the root always does.
  std::string_view beforeValue = argument.substr(0, argument.find(':'));
  // The search starts at 1 to skip the leading "/". Example: "/AUTO:/home/u/a.lbk" cuts to
  // "/AUTO", which has no further "/", so it is an option. "/home/u/a.lbk" has no ":", so the
  // whole text is searched and the "/" at index 5 makes it a path. A file directly under the root,
  // such as "/a.lbk", counts as an option.
  return beforeValue.find('/', 1) == std::string_view::npos;
}

TCommandLineOptions ParseCommandLine(const std::vector<std::string>& arguments,
                                     TFileSystem& fileSystem) {
  TCommandLineOptions options;
  for (const std::string& argument : arguments) {
    if (!IsCommandLineOption(argument)) {
      if (IsExistingFile(fileSystem, argument)) {
        options.SettingsFiles.push_back(argument);
      } else {
        options.IgnoredArguments.push_back(argument);
      }
      continue;
    }

    // Drops exactly one prefix character; the rest is matched against the names.
    const std::string_view body = std::string_view(argument).substr(1);
    std::size_t nameLength = 0;
    const std::optional<TCommandLineOption> option = MatchCommandLineOption(body, &nameLength);
    if (!option) {
      options.UnknownOptions.push_back(argument);
      continue;
    }
    const std::optional<std::string> value = OptionValueAfter(body, nameLength);
    // The options that run a settings file share one file name; the last given wins.
    auto takeRunFile = [&options, &value] {
      // A run option without a value keeps the earlier file: with "-AUTO:a.lbk -WINEXIT", both
      // actions use a.lbk.
      if (value) options.RunFileName = *value;
    };

    switch (*option) {
      case coAuto: options.IsAuto = true; takeRunFile(); break;
      case coSilentMemSave: options.IsSilentMemorySavingBackup = true; break;
      case coBackup: options.IsBackup = true; takeRunFile(); break;
      case coPreview: options.IsPreview = true; takeRunFile(); break;
      case coWinMin: options.IsWinMin = true; break;
      case coTaskTray: options.IsTaskTray = true; break;
      case coWorkDir:
        if (value) options.WorkDir = *value;
        break;
      case coEnv:
        options.IsEnv = true;
        // Without a value the name becomes empty, which selects the default environment file.
        options.EnvFileName = value.value_or(std::string());
        break;
      case coWinExit: options.IsWinExit = true; takeRunFile(); break;
      case coWinStand: options.IsWinStand = true; takeRunFile(); break;
      case coWinHiber: options.IsWinHiber = true; takeRunFile(); break;
      case coWinReboot: options.IsWinReboot = true; takeRunFile(); break;
      case coWinLogoff: options.IsWinLogoff = true; takeRunFile(); break;
      case coFileListDB: options.FileListDBFileName = value.value_or(std::string()); break;
      case coDestNoCheck: options.IsDestDriveExistNoCheck = true; break;
      case coDestDuplicateNoCheck: options.IsDestDuplicateNoCheck = true; break;
      case coACLCopy: options.IsACLCopy = true; break;
      case coCreationTimeCopy: options.IsFileCreationTimeCopy = true; break;
      case coFolderAttributeCopy: options.IsFolderAttributeCopy = true; break;
      case coMirroringGeneration: options.IsMirroringOverrideHistory = true; break;
      case coOfflineFileCheck: options.IsOfflineFileCheck = true; break;
      case coVolumeLockCheck: options.IsVolumeLockCheck = true; break;
      case coResetFileListDB:
        options.IsResetFileListDB = true;
        // Without a value, a file name set earlier by "FILELISTDB" is kept.
        if (value) options.FileListDBFileName = *value;
        break;
      case coNoResult: options.IsNoResult = true; break;
      case coSimpleResult: options.IsSimpleResult = true; break;
      case coAssociate: options.IsAssociate = true; break;
      case coAppDataFolder: options.IsAppDataFolder = true; break;
    }
  }
  return options;
}

TCommandLineOptions ParseCommandLine(int argc, const char* const* argv,
                                     TFileSystem& fileSystem) {
  std::vector<std::string> arguments;
  // Starts at 1 to skip the program name; an argc of 0 or 1 gives an empty list.
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return ParseCommandLine(arguments, fileSystem);
}

std::vector<TCommandLineAction> TCommandLineOptions::Actions() const {
  std::vector<TCommandLineAction> actions;
  // The order of these checks is the order in which the actions run, so the database rebuild comes
  // first and the power actions come last.
  if (IsResetFileListDB) actions.push_back(caResetFileListDB);
  if (IsTaskTray) actions.push_back(caTaskTray);
  if (IsWinMin) actions.push_back(caWinMin);
  // "BACKUP" and "PREVIEW" together give one caPreview, never two runs.
  if (IsPreview) {
    actions.push_back(caPreview);
  } else if (IsBackup) {
    actions.push_back(caBackup);
  }
  if (IsAuto) actions.push_back(caAuto);
  if (IsWinExit) actions.push_back(caWinExit);
  if (IsWinStand) actions.push_back(caWinStand);
  if (IsWinHiber) actions.push_back(caWinHiber);
  if (IsWinReboot) actions.push_back(caWinReboot);
  if (IsWinLogoff) actions.push_back(caWinLogoff);
  return actions;
}

bool TCommandLineOptions::EndsProgram() const {
  return IsAuto || IsBackup || IsPreview || IsResetFileListDB || IsAssociate || IsWinExit ||
         IsWinStand || IsWinHiber || IsWinReboot || IsWinLogoff;
}

bool TCommandLineOptions::IsUnattended() const {
  const bool isPowerOption = IsWinExit || IsWinStand || IsWinHiber || IsWinReboot || IsWinLogoff;
  // A visible run always needs a window: "-AUTO -BACKUP" is not unattended, although "-AUTO" alone
  // is.
  return (IsAuto || isPowerOption || IsResetFileListDB) && !IsBackup && !IsPreview;
}

std::string TCommandLineOptions::RunSettingsFile(const std::string& lastUsedFileName,
                                                 TFileSystem& fileSystem) const {
  // A RunFileName that is given but empty counts as absent. Example: with RunFileName unset and
  // SettingsFiles {a.lbk, b.lbk}, b.lbk is chosen.
  const std::string fileName = RunFileName && !RunFileName->empty() ? *RunFileName
                               : !SettingsFiles.empty()              ? SettingsFiles.back()
                                                                     : lastUsedFileName;
  // Gives an empty string when the chosen name is empty, missing or a directory.
  return IsExistingFile(fileSystem, fileName) ? fileName : std::string();
}

}  // namespace kiv
