#pragma once
// The one procedure every backup run goes through, whatever starts it: check the entries
// of the settings file, resolve their folders, hand the accepted ones to a TBackup, let it
// plan and copy, write the log record. This is the part that needs no window; a visible
// run adds its questions, preview and result display around the same steps.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/run/Backup.h"
#include "log/BackupLog.h"
#include "platform/FileSystem.h"
#include "platform/Volumes.h"
#include "settings/BackupInfoList.h"
#include "settings/EnvironData.h"
#include "settings/Func.h"

namespace kiv {

// A preview shows the whole plan before anything is copied; a memory-saving run plans
// one folder at a time and copies as it goes, so it has no plan to show.
inline constexpr const char* kPreviewMemorySavingMessage =
    "省メモリバックアップ時プレビュー機能は使用できません";

// Folders that lead nowhere the user chose: a relative folder counts from whatever folder
// the program was started in (a launcher's, cron's), and an archive name that is a path
// writes beside or above the destination. The entry dialogs refuse them with the same
// texts the run leaves such an entry out with.
inline constexpr const char* kMsgSourceNotAbsolute =
    "バックアップ元フォルダは「/」から始まる絶対パスで指定してください";
inline constexpr const char* kMsgDestNotAbsolute =
    "バックアップ先フォルダは「/」から始まる絶対パスで指定してください";
inline constexpr const char* kMsgHistoryFolderNotAbsolute =
    "世代管理フォルダは「/」から始まる絶対パスで指定してください";
inline constexpr const char* kMsgArchiverNameInvalid =
    "圧縮ファイル名にはフォルダ(「/」「..」)や制御文字を含むことはできません";

// True for a folder (tokens already expanded) that starts at the root.
bool IsAbsoluteFolder(std::string_view folder);
// True for a name that is one file name: not empty, no "/", not "." or "..", no control
// character (below 0x20, and DEL).
bool IsArchiverFileName(std::string_view name);

class TRunInteraction;
class TRunOutcome;

// Switches of one run.
struct TRunSwitches {
  bool IsPreview = false;
  bool IsSelectOnly = false;
  bool IsMemorySaving = false;
  bool IsSilent = true;
  bool IsResultView = false;
};

// Process-wide switches of the command line that change how runs check and copy.
struct TRunOptions {
  bool IsDestDriveExistNoCheck = false;
  bool IsDestDuplicateNoCheck = false;
  bool IsMirroringOverrideHistory = false;
  bool IsFolderAttributeCopy = false;
  bool IsFileCreationTimeCopy = false;
  std::string WorkDir;
  // The fast file-check database: the file named on the command line (tokens allowed),
  // else "FileList.his" in the application-data folder (IsAppDataFolder) or beside the
  // program.
  std::string FileListDBFileName;
  bool IsAppDataFolder = false;
};

// What a run did: the run error number (the last failing check), the counts, and the
// messages of the failed checks and the run's notices, such as the one line about
// metadata a destination refused (a silent run shows none; the unattended program prints
// them to standard error).
struct TRunResult {
  TErrorNoBeforBackup ErrorNo = beNoError;
  bool IsStop = false;
  bool IsRun = false;  // the engine ran (the run-wide checks passed)
  int CopyCount = 0;
  int ErrorCount = 0;
  int DeleteCount = 0;
  int64_t CopyBytes = 0;
  std::vector<std::string> Messages;
  std::vector<std::string> ErrorFiles;  // "code<TAB>file" of each failed file
  bool LogWriteFailed = false;
  bool DatabaseSaveFailed = false;  // the fast file-check database could not be saved

  // Success for cron and systemd: nothing failed, nothing was refused, nothing stopped,
  // and the log record and the database say what happened.
  bool IsSuccess() const {
    return ErrorNo == beNoError && ErrorCount == 0 && !IsStop && IsRun && !LogWriteFailed &&
           !DatabaseSaveFailed;
  }
};

class TBackupRunner {
 public:
  TBackupRunner(TBackupInfoList& entries, TEnvironData& environ,
                TFileSystem& fs = TFileSystem::Default(), TVolumes& volumes = TVolumes::Default());
  TBackupRunner(const TBackupRunner&) = delete;
  TBackupRunner& operator=(const TBackupRunner&) = delete;

  // The open settings file (its name goes into the log record and "<LBK>").
  void SetSettingsFileName(std::string name) { FSettingsFileName = std::move(name); }
  void SetOptions(const TRunOptions& options) { FOptions = options; }
  // Expansion of indirect tokens; the default uses the real machine.
  void SetInDirectContext(const TInDirectContext& context) { FContext = context; }
  void SetProgress(TProgress* progress) { FProgress = progress; }
  // The clock of the log record (tests fix it).
  void SetClock(TClock clock) { FClock = std::move(clock); }
  // The person at the screen of a visible run (not owned). Without one a run asks
  // nothing, as a silent one.
  void SetInteraction(TRunInteraction* interaction) { FInteraction = interaction; }
  // Receives the file lists and the elapsed time of the run (not owned; may be null). Its
  // entries should be the ones this runner works on, since the records point at them.
  void SetOutcome(TRunOutcome* outcome) { FOutcome = outcome; }

  // Runs the entries. A silent run never shows or asks anything; check failures leave the
  // entry out (or, for the run-wide checks, the whole run) and set the error number.
  // A visible run (Switches.IsSilent false with an interaction set) ends at the first
  // failed check with its message shown and no log record; it asks for the cipher key
  // once when an encrypted entry stores none, asks the overwrite question and shows the
  // preview through the interaction. A stop while preparing (or a cancelled preview)
  // leaves no log record; a stop while copying writes the record of what was done.
  // An error of the engine itself (a broken medium or archive, an unreadable history
  // marker or database) ends the run: the result and the log record carry
  // beBackupFailed and its message.
  TRunResult ExecuteBackup(const TRunSwitches& switches);

 private:
  // Run-wide checks over all entries; false when the run must not start.
  bool CheckEntries(const TRunSwitches& switches, TRunResult& result);
  // Checks Info, whose folders are resolved; false (with the error number and message in
  // Result) when it must be left out.
  bool CheckEntry(TBackupInfo& info, const TRunSwitches& switches, TRunResult& result);
  // False (with the error) when the destinations of two resolved entries nest so that one
  // entry would delete or expire what the other writes.
  bool CheckNestedDestinations(const std::vector<const TBackupInfo*>& entries,
                               TRunResult& result);
  // Resolves the folders of every entry, checks the destinations against each other, then
  // checks each entry in list order. False when the run must not start (nothing has been
  // written then); otherwise Accepted holds the entries that passed.
  bool ResolveEntries(const TRunSwitches& switches, TRunResult& result,
                      std::vector<TBackupInfo*>& accepted);
  void Fail(TRunResult& result, TErrorNoBeforBackup errorNo, const std::string& message,
            const std::string& subject);
  // Writes the summary record; Failure is the message of an error that ended the run.
  void WriteLog(TRunResult& result, TBackup* backup, TDateTime elapsed,
                const std::string& failure = std::string());
  // Records an error that ended the run in Result.
  static void FailRun(TRunResult& result, const std::string& message);
  // Visible runs: shows the first message of Result (the failed check).
  void ShowFailure(const TRunResult& result);
  // Visible runs: asks for the key when an encrypted entry stores none; false (with the
  // message in Result) when the question was cancelled.
  bool AskCipherKey(TRunResult& result);
  // Hands the file lists of the finished engine to the outcome, if one is set.
  void KeepLists(TBackup& backup, TDateTime elapsed);
  // The folder-by-folder run: its record streams into the log while it proceeds, and
  // only the counts come back.
  TRunResult ExecuteMemorySavingBackup(const TRunSwitches& switches, TRunResult& result);

  TBackupInfoList& FEntries;
  TEnvironData& FEnviron;
  TFileSystem& FFs;
  TVolumes& FVolumes;
  TInDirectContext FContext;
  TRunOptions FOptions;
  std::string FSettingsFileName;
  TProgress* FProgress = nullptr;
  TClock FClock;
  TRunInteraction* FInteraction = nullptr;
  TRunOutcome* FOutcome = nullptr;
  bool FIsVisible = false;  // the run in progress asks through FInteraction
  std::string FTypedKey;    // the key typed for the run in progress
};

// The database file of the fast file check for Options: the named file (its tokens
// expanded with Context), else the default one.
std::string FileListDBFileName(const TRunOptions& options, const TInDirectContext& context);

// True when one of the two folders is the other or lies inside it, after resolving
// symbolic links of the parts that exist. Mirroring between nested folders would delete
// the user's own files. The links are read through Fs.
bool FoldersOverlap(const std::string& a, const std::string& b, TFileSystem& fs);

}  // namespace kiv
