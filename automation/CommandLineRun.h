#pragma once
// What the backup program does with its command line when it shows no window: where it
// keeps its files, then the actions of the options in their fixed order (TCommandLineOptions
// ::Actions), each on the one settings file the command line runs. Combined options add
// up: "-RESETFILELISTDB:db -AUTO:a.lbk" rebuilds the database, then runs a.lbk, and
// "-AUTO -WINEXIT" runs the file twice before powering off. Every power action waits
// three seconds first and acts even when its run could not start: the machine was meant
// to go down after the scheduled backup, and leaving it up is the surprise.
//
// The services (the run, the rebuild, the wait, the power action) are handed in, so that
// a test sees what a command line runs without running backups or touching the machine.

#include <functional>
#include <string>
#include <vector>

#include "automation/CommandLine.h"
#include "automation/ExecuteBackup.h"
#include "automation/PowerActions.h"
#include "automation/ProgramLauncher.h"
#include "platform/FileSystem.h"
#include "platform/SystemInfo.h"

namespace kiv {

// Exit statuses of the program, for cron and systemd. Several actions give the worst.
inline constexpr int kExitSuccess = 0;
// A run recorded failed files or refused entries, an error ended it, its log record or
// database could not be written, or a power action was refused.
inline constexpr int kExitFilesFailed = 1;
inline constexpr int kExitCannotRun = 2;  // no settings file, or it cannot be read
inline constexpr int kExitNoWindow = kExitNoDisplay;  // a window asked for, none can be shown

// The wait before a power action, so that the run's last writes and the log settle.
inline constexpr int kPowerActionWaitMilliseconds = 3000;

// Where the program keeps its files, decided once at start-up.
struct TProgramPlaces {
  bool IsAppDataFolder = false;  // settings, environment and database in AppDataFolder
  std::string AppDataFolder;     // the per-user folder (created); empty in normal mode
  std::string WorkDir;           // work folder of every run; empty: the program's folder
};

// IsAppDataWanted: "APPDATAFOLDER" was given or the program's folder is not writable (an
// installed program). The per-user folder ($XDG_CONFIG_HOME/Trellmoor/KivBackup) is then
// created with its parents and becomes the work folder too; when it cannot be created the
// program keeps its files beside itself, and Notice (when given) receives why. A
// "WORKDIR" value names the work folder in either mode.
TProgramPlaces ChooseProgramPlaces(const TCommandLineOptions& options, bool isAppDataWanted,
                                   TFileSystem& fileSystem, TSystemInfo& systemInfo,
                                   std::string* notice = nullptr);

// True when the files belong in the per-user application-data folder: "APPDATAFOLDER" was
// given, or the program's folder is not writable (an installed program); a portable copy
// keeps them beside itself.
bool IsAppDataWanted(const TCommandLineOptions& options,
                     TSystemInfo& systemInfo = TSystemInfo::Default(),
                     TFileSystem& fileSystem = TFileSystem::Default());

// ChooseProgramPlaces for the running program with IsAppDataWanted: what both the
// unattended program and the window program decide first.
TProgramPlaces ChooseProgramPlaces(const TCommandLineOptions& options, std::string* notice);

// What the command line asks of every run.
TRunOptions RunOptionsOf(const TCommandLineOptions& options, const TProgramPlaces& places);

// The options this build takes but cannot carry out yet, by name ("ACLCOPY" ...): the
// user is told instead of the option being dropped in silence.
std::vector<std::string> NotCarriedOutOptions(const TCommandLineOptions& options);

// The visible run a command line asks the window program for ("BACKUP", "PREVIEW"), and
// how the window starts and ends.
struct TWindowRun {
  bool IsRun = false;      // "BACKUP" or "PREVIEW": run the file visibly, then end
  bool IsPreview = false;  // "PREVIEW": the preview first
  // The settings file to run (RunSettingsFile); empty when it does not exist: the run is
  // skipped and the program still ends.
  std::string SettingsFile;
  TRunSwitches Switches;     // not silent; memory-saving with "SILENTMEMSAVE"
  bool IsSimpleResult = false;  // "SIMPLERESULT": the short result dialog
  bool IsWinMin = false;        // "WINMIN": start minimised, window state not remembered
  bool IsTaskTray = false;      // "TASKTRAY": the notification-area icon for this process
  // How the run ends (ResultDisplayOf without failed files; a preview run shows the result
  // window only when files failed).
  bool IsResultView() const { return Switches.IsResultView; }
};

// What Options ask of the window program; LastUsedFileName is the window state's last file.
TWindowRun WindowRunOf(const TCommandLineOptions& options, const std::string& lastUsedFileName,
                       TFileSystem& fileSystem = TFileSystem::Default());

struct TCommandLineServices {
  // Rebuilds the fast file-check database for the entries of the settings file; gives
  // an exit status.
  std::function<int(const std::string& settingsFile)> RebuildFileListDB;
  // One unattended silent run of the settings file; gives an exit status.
  std::function<int(const std::string& settingsFile)> Run;
  std::function<void(int milliseconds)> Wait;
  // Throws TKivError when the system refuses.
  std::function<void(TPowerAction action)> PowerAction;
  // A line for standard error.
  std::function<void(const std::string& line)> Notice;
};

// Carries out the actions of Options and gives the exit status. Nothing runs (status
// kExitNoWindow) unless Options.IsUnattended(): a window was asked for ("BACKUP",
// "PREVIEW") or nothing that ends the program (interactive use). The settings file is the
// one RunSettingsFile gives; when there is none, every run and rebuild is skipped with
// kExitCannotRun.
int ExecuteCommandLine(const TCommandLineOptions& options, const TCommandLineServices& services,
                       TFileSystem& fileSystem = TFileSystem::Default());

}  // namespace kiv
