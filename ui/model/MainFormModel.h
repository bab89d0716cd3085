#pragma once
// The rules of the backup program's main window, without any window library: the entry
// list of the open settings file and its name, the unsaved-changes flag, the run flag,
// the caption, new / open / save / save as / add from file, the "<INP>" questions, entry
// titles, duplicate, delete, reorder, path replace, drops, the feature panel, the closing
// rules, and the program-wide state it owns (window state, recent files, environment,
// file-selection list). The window binds its widgets to this object and forwards every
// command to it; every question goes through the TAsker it was given.
//
// Commands return true when they were carried out and false when the user stopped them
// (Cancel, a cancelled dialog) or a run works (Backuping: the run reads the entries, so
// nothing changes the list meanwhile). Failures throw TKivError (TSystemError for the
// operating system) with the Japanese message; the window shows it in the error box.
//
// Rows are positions in List(); the window's selection and focus stay in the window and
// are handed in.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/SystemInfo.h"
#include "settings/AppData.h"
#include "settings/BackupInfoList.h"
#include "settings/EnvironData.h"
#include "settings/HistoryMenu.h"
#include "ui/model/FileSelectList.h"
#include "ui/model/Asker.h"
#include "ui/model/MainFormCommands.h"

namespace kiv {

// Texts of the main window's questions, shared with the tests.
inline constexpr const char* kAskSaveChanges = "バックアップ設定の変更をファイルへ保存しますか？";
inline constexpr const char* kAskDeleteEntries = "選択されたバックアップ設定を削除します";
inline constexpr const char* kAskRemoveMissingRecent =
    "選択された設定ファイルがありません\r\n履歴から削除しますか？";
inline constexpr const char* kAskSourcePath = "バックアップ元のパス名を入力してください";
inline constexpr const char* kAskDestPath = "バックアップ先のパス名を入力してください";
inline constexpr const char* kAskDropDestFolder = "バックアップ先フォルダ選択";
inline constexpr const char* kInputPlaceholder = "<INP>";

// What closing the window does.
enum class TCloseDecision {
  cdClose,     // close (and end the program)
  cdMinimize,  // automatic backup is on: keep running, minimised
  cdStay,      // refused (a run works) or the user cancelled
};

class TMainFormModel {
 public:
  TMainFormModel(TAsker& asker, TSystemInfo& systemInfo = TSystemInfo::Default(),
                 TFileSystem& fileSystem = TFileSystem::Default());
  TMainFormModel(const TMainFormModel&) = delete;
  TMainFormModel& operator=(const TMainFormModel&) = delete;
  ~TMainFormModel();

  // Program-wide state owned here.
  TAppData& AppData() { return FAppData; }
  THistoryMenuList& History() { return FHistory; }
  TEnvironData& Environ() { return FEnviron; }
  TFileSelectList& FileSelect() { return FFileSelect; }

  // Start-up: chooses the storage (IsAppDataFolder for window state and environment),
  // reads the window state and the environment, loads the recent files (as many as the
  // environment allows), fills the file-selection list and chooses the stored category,
  // then opens the last used settings file with every error ignored (a damaged or
  // missing file leaves an empty, untitled list). Never throws: a state or environment
  // file that cannot be read leaves the defaults and its error is shown through the
  // asker, so the window still opens.
  void Start(bool isAppDataFolder);
  // Called by SaveState before the window state is written: the window puts its
  // geometry, column widths and view flags into the TAppData it is given.
  std::function<void(TAppData&)> OnGatherState;
  // Writes the window state (after OnGatherState; FileName, the file-selection lines and
  // category from here) and the recent-file list. Throws TSystemError on failure.
  void SaveState();

  // Notifications for the window's models; each may be empty.
  std::function<void()> OnListReset;         // rows added, removed or moved
  std::function<void(int row)> OnRowChanged; // the texts of one row changed
  std::function<void()> OnStateChanged;      // FileName, IsChange, Backuping or caption

  // The open list.
  const TBackupInfoList& List() const { return FList; }
  int Count() const { return FList.Count(); }
  const TBackupInfo& Entry(int row) const { return FList.Get(row); }
  // Full path of the open file; empty for a new, unsaved (or damaged) list.
  const std::string& FileName() const { return FFileName; }
  bool IsChange() const { return FIsChange; }
  bool Backuping() const { return FBackuping; }
  void SetBackuping(bool backuping);
  // "KivBackup [name]" (file name without folder and extension), "KivBackup" untitled.
  std::string Caption() const;

  // Check boxes of the entry list; they move with their rows.
  bool IsChecked(int row) const;
  void SetChecked(int row, bool checked);
  int CheckedCount() const;
  void UncheckAll();
  // The rows a selective run takes: the checked rows when check boxes are shown, else
  // the selected rows, in list order.
  std::vector<int> RunRows(bool isCheckBoxView, const std::vector<int>& selectedRows) const;

  // Enabling of a command for the current run flag, entry count, checks and feature
  // switches, and the selection the window hands in.
  TCommandState CommandState(std::string_view name, bool hasFocusedSelected,
                             int selectedCount, bool isCheckBoxView) const;

  // The unsaved-changes question: without changes true at once; else Yes saves (through
  // save as when untitled) and gives true only when the save succeeded (a cancelled save
  // as or a failed save cancels the command; the failure is shown through the asker); No
  // gives true; Cancel false.
  bool QuerySaveChanges();

  // File commands.
  bool NewFile();
  // Question, open dialog in DataFilePath, then OpenFile's work.
  bool OpenCommand();
  // Question, then Open(Path); on success the folder becomes DataFilePath, the file goes
  // to the top of the recent files and the window state is saved. The recent-file, file-
  // selection click and dropped-settings-file paths come here.
  bool OpenFile(const std::string& path);
  // A recent file chosen: a missing file offers its removal from the list (OK removes
  // it) and gives false; else OpenFile.
  bool OpenRecent(const std::string& path);
  // Reads Path into the list (no question), fills "<INP>" placeholders, and makes it the
  // open file unchanged. When the file cannot be read or is damaged part-way the entries
  // read so far stay shown but the list is untitled, so a later save cannot overwrite the
  // good file with them; the error is thrown.
  void Open(const std::string& path);
  // Saves to FileName; untitled: as SaveAs. False when save as was cancelled.
  bool Save();
  // Save dialog (initial name FileName, folder DataFilePath), then saves, remembers the
  // folder and the recent file, saves the window state. False when cancelled.
  bool SaveAs();
  // Open dialog, then AddFromFile.
  bool AddFromFileCommand();
  // Appends the entries of Path (entries before a damage stay added; the error is thrown).
  bool AddFromFile(const std::string& path);

  // Closing the window. While a run works: cdStay. Else the unsaved-changes question
  // (Cancel: cdStay); then cdMinimize when automatic backup is on, else cdClose.
  TCloseDecision QueryClose(bool isAutoBackupOn);
  // End of the session (log-off, shutdown): false while a run works (the session must
  // wait); else unsaved changes are saved without asking, to FileName or, untitled, to
  // DocumentsFolder (empty: the home folder) + "/$$Backup$$.lbk", then the window state
  // (also when the list could not be saved). Errors are thrown.
  bool QueryEndSession();
  void EndSession(const std::string& documentsFolder);

  // Entries.
  // "バックアップN" with the smallest N from 1 that no title uses.
  std::string NextFreeTitle() const;
  // "コピー ～ " + Title when no entry has that title, else "コピー(N) ～ " + Title with
  // the smallest free N from 2.
  std::string DuplicateTitle(const std::string& title) const;
  // A working copy for the entry dialog: a new entry titled NextFreeTitle(), or a copy of
  // a row (Assign).
  std::unique_ptr<TBackupInfo> NewEntryDraft() const;
  std::unique_ptr<TBackupInfo> EntryDraft(int row) const;
  // Appends a copy of Entry; its row, or -1 while a run works.
  int AddEntry(const TBackupInfo& entry);
  // The row takes Entry's values. False while a run works.
  bool ReplaceEntry(int row, const TBackupInfo& entry);
  // Deletes the rows (any order, duplicates ignored); more than one asks first (Yes,
  // No). False when nothing was deleted.
  bool DeleteRows(const std::vector<int>& rows);
  // Appends a copy of the row titled DuplicateTitle; its row, or -1.
  int DuplicateRow(int row);
  // Moves the row before row Before (Before == Count() moves it to the end); gives the
  // row it now has, or -1 when nothing moved.
  int MoveRow(int from, int before);
  // Ctrl+Up / Ctrl+Down: one place; -1 at the top / bottom or while a run works.
  int MoveUp(int row);
  int MoveDown(int row);
  // Replaces Find by Replacement (ASCII letters without regard to case) in every entry's
  // InputSourceFolder (kind 0) or InputDestFolder (kind 1); remembers the three values
  // in the window state. Gives the number of entries changed (-1 while a run works).
  int ReplacePaths(int kind, const std::string& find, const std::string& replacement);
  // Dropped paths. One dropped settings file (".lbk") is opened (OpenFile). Otherwise the
  // destination folder is asked once, and each dropped folder gives an entry titled by
  // its name from that folder into Destination/name, and each dropped file an entry
  // "バックアップN" from its folder with the file's name as the only target pattern.
  // Gives the number of entries added (0 when cancelled or nothing was dropped).
  int DropPaths(const std::vector<std::string>& paths);

  // The feature panel lines of a row ("サブフォルダ", "ミラーリング", ...), in panel order.
  std::vector<std::string> FeatureLines(int row) const;

 private:
  // Not while a run works, and only after the unsaved-changes question let it go on.
  bool MayReplaceList();
  // The open dialog in the folder of the last settings file.
  bool ChooseSettingsFile(std::string& path);
  void OpenAndRemember(const std::string& path);
  void SetChanged(bool changed);
  void ListReset();
  void RememberFile(const std::string& path);
  void WriteTo(const std::string& path);
  void FillPlaceholders();

  TAsker& FAsker;
  TSystemInfo& FSystemInfo;
  TFileSystem& FFileSystem;
  TAppData FAppData;
  THistoryMenuList FHistory;
  TEnvironData FEnviron;
  TFileSelectList FFileSelect;
  TBackupInfoList FList;
  std::vector<bool> FChecked;  // parallel to FList
  std::string FFileName;
  bool FIsChange = false;
  bool FBackuping = false;
};

}  // namespace kiv
