#pragma once
// The command line of the backup program: options that run a settings file without the
// user (and end the program, optionally followed by a power action), switches that hold
// for every run of the process, and plain arguments naming settings files to open.
//
// Syntax. An argument beginning with "-" is an option. One beginning with "/" is an
// option only when the text before its first ":" holds no further "/": "/AUTO:/home/u/a.lbk"
// is an option, "/home/u/a.lbk" a settings file. Without its prefix the option is compared,
// without regard to case, by prefix with the names of kCommandLineOptionNames in that
// order; the first name it begins with wins, so "/BACKUPNOW" is "BACKUP" and "/AUTOMATIC"
// is "AUTO" without value. A value follows the name after ":" and keeps its case, since
// file names are case-sensitive here; an empty value counts as no value. Arguments that
// match no name are ignored, as are plain arguments that name no existing file.
//
// Parsing only records what was asked; the main window carries the actions out afterwards
// in the fixed order of Actions(), so combined options add up ("BACKUP" with "WINEXIT"
// runs the file visibly, then silently, then powers off).

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"

namespace kiv {

// The options, in the order in which an argument is tested against their names.
enum TCommandLineOption {
  coAuto,
  coSilentMemSave,
  coBackup,
  coPreview,
  coWinMin,
  coTaskTray,
  coWorkDir,
  coEnv,
  coWinExit,
  coWinStand,
  coWinHiber,
  coWinReboot,
  coWinLogoff,
  coFileListDB,
  coDestNoCheck,
  coDestDuplicateNoCheck,
  coACLCopy,
  coCreationTimeCopy,
  coFolderAttributeCopy,
  coMirroringGeneration,
  coOfflineFileCheck,
  coVolumeLockCheck,
  coResetFileListDB,
  coNoResult,
  coSimpleResult,
  coAssociate,
};

// Names of TCommandLineOption, indexed by it.
inline constexpr std::array<std::string_view, 26> kCommandLineOptionNames = {
    "AUTO",        "SILENTMEMSAVE",    "BACKUP",          "PREVIEW",
    "WINMIN",      "TASKTRAY",         "WORKDIR",         "ENV",
    "WINEXIT",     "WINSTAND",         "WINHIBER",        "WINREBOOT",
    "WINLOGOFF",   "FILELISTDB",       "DESTNOCHECK",     "DESTDUPLICATENOCHECK",
    "ACLCOPY",     "CREATIONTIMECOPY", "FOLDERATTRIBUTECOPY", "MIRRORINGGENERATION",
    "OFFLINEFILECHECK", "VOLUMELOCKCHECK", "RESETFILELISTDB", "NORESULT",
    "SIMPLERESULT", "ASSOCIATE"};

// The actions that options start once every argument has been read, in the order in
// which they run.
enum TCommandLineAction {
  caResetFileListDB,  // rebuild the fast file-check database silently, then end
  caTaskTray,         // show the notification-area icon for this process
  caWinMin,           // start minimised without a taskbar button
  caBackup,           // visible run with progress and result, then end
  caPreview,          // as caBackup, with the preview window first
  caAuto,             // unattended silent run, then end
  caWinExit,          // unattended run, wait, power off, end
  caWinStand,         // unattended run, wait, suspend, end
  caWinHiber,         // unattended run, wait, hibernate, end
  caWinReboot,        // unattended run, wait, restart, end
  caWinLogoff,        // unattended run, wait, log the user off, end
};

// Everything one command line asks for. All fields start false or empty.
struct TCommandLineOptions {
  // "APPDATAFOLDER": files live in the per-user application-data folder. Looked for on
  // its own before everything else (any option whose name begins with it); the option
  // table does not know it.
  bool IsAppDataFolder = false;

  // Options that start actions.
  bool IsAuto = false;
  bool IsBackup = false;
  bool IsPreview = false;
  bool IsWinExit = false;
  bool IsWinStand = false;
  bool IsWinHiber = false;
  bool IsWinReboot = false;
  bool IsWinLogoff = false;
  bool IsResetFileListDB = false;
  bool IsAssociate = false;  // acts at once while the command line is read
  bool IsWinMin = false;     // also makes the window state unremembered at exit
  bool IsTaskTray = false;

  // The settings file of "AUTO", "BACKUP", "PREVIEW" and the five power options: one
  // shared value, the last one given wins; an option without value leaves it as it is.
  // Empty: the runs use the last used settings file.
  std::optional<std::string> RunFileName;

  // "ENV": the environment settings are read again from EnvFileName, or from the default
  // environment file when it is empty.
  bool IsEnv = false;
  std::string EnvFileName;

  // "WORKDIR" with a value; without one the work folder stays as it was.
  std::optional<std::string> WorkDir;

  // Set by "FILELISTDB" (empty without value: the default database file is used again)
  // and by "RESETFILELISTDB" with a value; unset: the database file stays as it was.
  std::optional<std::string> FileListDBFileName;

  // Switches that hold for every run of the process.
  bool IsSilentMemorySavingBackup = false;  // "SILENTMEMSAVE"
  bool IsDestDriveExistNoCheck = false;     // "DESTNOCHECK"
  bool IsDestDuplicateNoCheck = false;      // "DESTDUPLICATENOCHECK"
  bool IsACLCopy = false;                   // "ACLCOPY"
  bool IsFileCreationTimeCopy = false;      // "CREATIONTIMECOPY"
  bool IsFolderAttributeCopy = false;       // "FOLDERATTRIBUTECOPY"
  bool IsMirroringOverrideHistory = false;  // "MIRRORINGGENERATION"
  bool IsOfflineFileCheck = false;          // "OFFLINEFILECHECK"
  bool IsVolumeLockCheck = false;           // "VOLUMELOCKCHECK"
  bool IsNoResult = false;                  // "NORESULT"
  bool IsSimpleResult = false;              // "SIMPLERESULT"

  // Plain arguments that name an existing file, in command-line order; each is opened
  // as if chosen in the Open dialog, so the last one stays open.
  std::vector<std::string> SettingsFiles;
  // Arguments that did nothing: unknown options and plain arguments naming no file.
  std::vector<std::string> IgnoredArguments;

  bool operator==(const TCommandLineOptions&) const = default;

  // The actions to run after parsing, in their fixed order. "BACKUP" and "PREVIEW"
  // together give one run, with preview.
  std::vector<TCommandLineAction> Actions() const;

  // True when the program ends after its actions instead of staying open for the user.
  bool EndsProgram() const;

  // True when the actions need no window at all: "AUTO", a power option or
  // "RESETFILELISTDB" (a silent rebuild), without "BACKUP" or "PREVIEW" (visible runs).
  bool IsUnattended() const;

  // The settings file the actions run: RunFileName when given, else the last plain
  // settings-file argument (the file the command line opened, as "a.lbk -AUTO" means),
  // else LastUsedFileName. Empty when that file does not exist: the run is then skipped,
  // but the program still ends and power options still carry out their power action.
  std::string RunSettingsFile(const std::string& lastUsedFileName,
                              TFileSystem& fileSystem = TFileSystem::Default()) const;
};

// The option an argument names, if any: Argument has its "-" or "/" prefix removed
// already and is compared without regard to case. NameLength receives the length of the
// matched name, so that Argument[NameLength] == ':' starts the value.
std::optional<TCommandLineOption> MatchCommandLineOption(std::string_view argument,
                                                         std::size_t* nameLength = nullptr);

// True when Argument is an option rather than a settings file (see the syntax above).
bool IsCommandLineOption(std::string_view argument);

// Reads the arguments (without the program name). Never throws; plain arguments are
// checked for existence through FileSystem.
TCommandLineOptions ParseCommandLine(const std::vector<std::string>& arguments,
                                     TFileSystem& fileSystem = TFileSystem::Default());

// The same for main()'s arguments; Argv[0] (the program) is skipped.
TCommandLineOptions ParseCommandLine(int argc, const char* const* argv,
                                     TFileSystem& fileSystem = TFileSystem::Default());

}  // namespace kiv
