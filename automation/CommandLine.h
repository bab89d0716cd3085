#pragma once
// The command line of the backup program: options that run a settings file without the
// user (and end the program, optionally followed by a power action), switches that hold
// for every run of the process, and plain arguments naming settings files to open.
//
// Syntax. An argument beginning with "-" is an option. One beginning with "/" is an
// option only when the text before its first ":" holds no further "/": "/AUTO:/home/u/a.lbk"
// is an option, "/home/u/a.lbk" a settings file. Without its prefix the option is compared,
// without regard to case, by prefix with the names of kCommandLineOptions in that
// order; the first name it begins with wins, so "/BACKUPNOW" is "BACKUP" and "/AUTOMATIC"
// is "AUTO" without value. A value follows the name after ":" and keeps its case, since
// file names are case-sensitive here; an empty value counts as no value. Options that
// match no name are kept in UnknownOptions (the program refuses them before it parses,
// see automation/ProgramLauncher); plain arguments that name no existing file are ignored.
//
// Parsing only records what was asked; the main window carries the actions out afterwards
// in the fixed order of Actions(), so combined options add up ("BACKUP" with "WINEXIT"
// runs the file visibly, then silently, then powers off).

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "automation/ProgramLauncher.h"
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
  // Looked for with the others: no other name begins the same way, so its place in the
  // order changes nothing.
  coAppDataFolder,
};

// The options of the program, indexed by TCommandLineOption: the parser matches names in
// this order, and the usage text ("--help") prints one line per row.
inline constexpr std::array<TOptionRow, 27> kCommandLineOptions = {{
    {"AUTO", TOptionValue::ovOptional, "設定ファイル", "設定ファイルを画面なしで実行して終了します"},
    {"SILENTMEMSAVE", TOptionValue::ovNone, "", "画面なし・BACKUP・PREVIEW の実行を省メモリモードにします"},
    {"BACKUP", TOptionValue::ovOptional, "設定ファイル", "進捗と結果を表示して実行し、終了します (画面が必要)"},
    {"PREVIEW", TOptionValue::ovOptional, "設定ファイル", "BACKUP と同じく、先にプレビューを表示します (画面が必要)"},
    {"WINMIN", TOptionValue::ovNone, "", "ウィンドウを最小化して起動します"},
    {"TASKTRAY", TOptionValue::ovNone, "", "通知領域にアイコンを表示します"},
    {"WORKDIR", TOptionValue::ovOptional, "フォルダ", "作業フォルダを指定します"},
    {"ENV", TOptionValue::ovOptional, "環境設定ファイル", "環境設定をこのファイルから読み直します"},
    {"WINEXIT", TOptionValue::ovOptional, "設定ファイル", "画面なしで実行した後、電源を切ります"},
    {"WINSTAND", TOptionValue::ovOptional, "設定ファイル", "画面なしで実行した後、サスペンドします"},
    {"WINHIBER", TOptionValue::ovOptional, "設定ファイル", "画面なしで実行した後、休止状態にします"},
    {"WINREBOOT", TOptionValue::ovOptional, "設定ファイル", "画面なしで実行した後、再起動します"},
    {"WINLOGOFF", TOptionValue::ovOptional, "設定ファイル", "画面なしで実行した後、ログオフします"},
    {"FILELISTDB", TOptionValue::ovOptional, "データベース", "高速ファイルチェックのデータベースファイルを指定します"},
    {"DESTNOCHECK", TOptionValue::ovNone, "", "バックアップ先ドライブの存在を確認しません"},
    {"DESTDUPLICATENOCHECK", TOptionValue::ovNone, "", "複数のエントリが同じバックアップ先を使えるようにします"},
    {"ACLCOPY", TOptionValue::ovNone, "", "アクセス権をコピーします (この版では実行されません)"},
    {"CREATIONTIMECOPY", TOptionValue::ovNone, "", "ファイルの作成日時をコピーします"},
    {"FOLDERATTRIBUTECOPY", TOptionValue::ovNone, "", "フォルダの属性をコピーします"},
    {"MIRRORINGGENERATION", TOptionValue::ovNone, "", "ミラーリングで削除するファイルを世代管理フォルダに残します"},
    {"OFFLINEFILECHECK", TOptionValue::ovNone, "", "オフラインのバックアップ元・先を実行しません"},
    {"VOLUMELOCKCHECK", TOptionValue::ovNone, "", "ロックされたバックアップ元ドライブを実行しません"},
    {"RESETFILELISTDB", TOptionValue::ovOptional, "データベース", "高速ファイルチェックのデータベースを作り直して終了します"},
    {"NORESULT", TOptionValue::ovNone, "", "画面での実行の後に結果を表示しません"},
    {"SIMPLERESULT", TOptionValue::ovNone, "", "画面での実行の後に簡易結果を表示します"},
    {"ASSOCIATE", TOptionValue::ovNone, "", ".lbk ファイルをこのプログラムに関連付けて終了します"},
    {"APPDATAFOLDER", TOptionValue::ovNone, "", "設定ファイルなどをユーザーごとのフォルダに置きます"},
}};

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
  // "APPDATAFOLDER": files live in the per-user application-data folder (any option
  // whose name begins with it).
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
  // Plain arguments naming no file: they do nothing.
  std::vector<std::string> IgnoredArguments;
  // Options no row of kCommandLineOptions names.
  std::vector<std::string> UnknownOptions;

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

// KivBackup as its launcher and usage text know it (Version: the build's).
TProgramInfo KivBackupProgramInfo(std::string_view version);

// Reads the arguments (without the program name). Never throws; plain arguments are
// checked for existence through FileSystem.
TCommandLineOptions ParseCommandLine(const std::vector<std::string>& arguments,
                                     TFileSystem& fileSystem = TFileSystem::Default());

// The same for main()'s arguments; Argv[0] (the program) is skipped.
TCommandLineOptions ParseCommandLine(int argc, const char* const* argv,
                                     TFileSystem& fileSystem = TFileSystem::Default());

}  // namespace kiv
