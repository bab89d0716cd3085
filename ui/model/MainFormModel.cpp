/*
 * Holds the main window's state without any widget. That state is the entry list FList with one
 * check flag per row in FChecked, the open file name, the changed flag and the run flag, plus the
 * application state, environment, file history and file-selection list read at start. Commands
 * test FBackuping first, and those that would drop the list ask through QuerySaveChanges. Every
 * change to the list ends in ListReset or OnRowChanged plus SetChanged, so the window redraws
 * through its callbacks. Files are read into a separate list before they replace FList, and the
 * state file is written again each time an opened or saved file is remembered. All questions and
 * errors go through FAsker, so the same rules run with a scripted asker.
 */
#include "ui/model/MainFormModel.h"

#include <algorithm>
#include <exception>
#include <set>

#include "platform/KivError.h"
#include "settings/BackupInfoListFile.h"
#include "settings/Func.h"

namespace kiv {
namespace {

// Prefix of generated titles: NextFreeTitle appends a number, giving バックアップ1, バックアップ2 and so on;
// kCopyPrefix and kCopySeparator build duplicate titles the same way.
constexpr const char* kTitleFormat = "バックアップ";
constexpr const char* kCopyPrefix = "コピー";
constexpr const char* kCopySeparator = " ～ ";
// File name used when the session ends with unsaved changes in a list that has no name yet.
constexpr const char* kSessionFileName = "$$Backup$$.lbk";

// Replaces every occurrence; false when there was none.
bool ReplaceIgnoreCase(std::string& text, const std::string& find, const std::string& replacement) {
  // Returning false when nothing matches lets ReplacePaths count only rows that really changed.
  if (FindNoCase(text, find, 0) == std::string::npos) {
    return false;
  }
  text = ReplaceAllNoCase(text, find, replacement);
  return true;
}

// Examples: "/a/b" gives "/a"; "/a" gives "/", so the root is kept; a bare "b" gives an empty
// folder.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    return {};
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A path ending in '/' gives an empty name, which is why DropPaths strips trailing slashes before
// calling this.
std::string NameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Adds a separator only when needed: ("/a", "x") and ("/a/", "x") both give "/a/x", and an empty
// folder leaves "x" as it is. An empty name gives the folder with a trailing slash, which
// RememberFile relies on.
std::string JoinPath(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// "/a/b/" -> "/a/b"; the root stays "/".
std::string WithoutTrailingSlash(std::string path) {
  // Stops at one character so "/" survives; "/a//" becomes "/a".
  while (path.size() > 1 && path.back() == '/') {
    path.pop_back();
  }
  return path;
}

bool HasSettingsExtension(const std::string& path) {
  const std::string name = NameOf(path);
  // The size check rejects a bare ".lbk". Searching from size - 4 can only match at the very end,
  // in any letter case, so "List.LBK" counts and "a.lbk.bak" does not.
  return name.size() > 4 && FindNoCase(name, ".lbk", name.size() - 4) != std::string::npos;
}

}  // namespace

// FAppData and FEnviron get the same system info and file system as the model; nothing is read
// until Start.
TMainFormModel::TMainFormModel(TAsker& asker, TSystemInfo& systemInfo,
                               TFileSystem& fileSystem)
    : FAsker(asker),
      FSystemInfo(systemInfo),
      FFileSystem(fileSystem),
      FAppData(systemInfo, fileSystem),
      FEnviron(systemInfo, fileSystem) {}

TMainFormModel::~TMainFormModel() = default;

// --- state -------------------------------------------------------------------------

void TMainFormModel::Start(bool isAppDataFolder) {
  // Both readers get the flag before any of the reads below runs.
  FAppData.IsAppDataFolder = isAppDataFolder;
  FEnviron.IsAppDataFolder = isAppDataFolder;
  FAppData.ReadIsRegistry();
  // A state or environment file that cannot be read must not keep the window from
  // opening: what could not be read keeps its defaults, and the user is told once.
  std::string failure;
  // Each step runs even when an earlier one threw, and only the first message is kept, so several
  // unreadable files lead to a single error box.
  auto attempt = [&failure](const std::function<void()>& step) {
    try {
      step();
    } catch (const std::exception& error) {
      if (failure.empty()) failure = error.what();
    }
  };
  attempt([&] { FAppData.Read(); });
  attempt([&] { FEnviron.Read(); });
  // The history limit comes from the environment, so it is set after FEnviron.Read and before the
  // history loads.
  FHistory.SetMax(FEnviron.FileHistoryMenuNumber);
  attempt([&] { FHistory.Load(FAppData.GetIniFileName(), FFileSystem); });
  FFileSelect.Assign(FAppData.FileSelectViewList);
  FFileSelect.SetCategory(FAppData.FileSelectCategory);
  if (!failure.empty()) {
    FAsker.ShowError(failure);
  }
  if (!FAppData.FileName.empty()) {
    // The last file may be gone or damaged since; the program starts all the same.
    try {
      // When Open throws, it leaves a partly read list on screen under no name, so after the error
      // is swallowed here the window starts with whatever could be read.
      Open(FAppData.FileName);
    } catch (const std::exception&) {
    }
  }
}

void TMainFormModel::SaveState() {
  // Lets the window copy its own state into FAppData before it is written; without a handler only
  // the fields below are updated.
  if (OnGatherState) {
    OnGatherState(FAppData);
  }
  FAppData.FileName = FFileName;
  FAppData.FileSelectViewList = FFileSelect.Lines();
  FAppData.FileSelectCategory = FFileSelect.Category();
  // The history goes into the same file name as the state, after the state has been written.
  FAppData.Write();
  FHistory.Save(FAppData.GetIniFileName(), FFileSystem);
}

void TMainFormModel::SetBackuping(bool backuping) {
  FBackuping = backuping;
  if (OnStateChanged) OnStateChanged();
}

void TMainFormModel::SetChanged(bool changed) {
  FIsChange = changed;
  if (OnStateChanged) OnStateChanged();
}

void TMainFormModel::ListReset() {
  // resize keeps the flags of existing rows and adds unchecked flags for new rows. A shrink drops
  // flags from the end, so callers that remove rows from the middle erase those flags themselves
  // first.
  FChecked.resize(FList.Count(), false);
  if (OnListReset) OnListReset();
}

std::string TMainFormModel::Caption() const {
  return FFileName.empty() ? "KivBackup"
                           : "KivBackup [" + TFileSelectList::DisplayName(FFileName) + "]";
}

// --- check boxes ---------------------------------------------------------------------

bool TMainFormModel::IsChecked(int row) const { return FChecked.at(row); }

// at throws std::out_of_range for a row outside the list.
void TMainFormModel::SetChecked(int row, bool checked) { FChecked.at(row) = checked; }

int TMainFormModel::CheckedCount() const {
  return static_cast<int>(std::count(FChecked.begin(), FChecked.end(), true));
}

void TMainFormModel::UncheckAll() { std::fill(FChecked.begin(), FChecked.end(), false); }

// In check-box view, the checked rows come back in ascending order and selectedRows is ignored.
// Otherwise the selection is sorted, deduplicated and clipped to the list: {3, 1, 3, 9} with 5
// rows gives {1, 3}.
std::vector<int> TMainFormModel::RunRows(bool isCheckBoxView,
                                         const std::vector<int>& selectedRows) const {
  std::vector<int> rows;
  if (isCheckBoxView) {
    for (int row = 0; row < Count(); ++row) {
      if (FChecked[row]) rows.push_back(row);
    }
    return rows;
  }
  for (const int row : std::set<int>(selectedRows.begin(), selectedRows.end())) {
    if (row >= 0 && row < Count()) rows.push_back(row);
  }
  return rows;
}

TCommandState TMainFormModel::CommandState(std::string_view name, bool hasFocusedSelected,
                                           int selectedCount, bool isCheckBoxView) const {
  TCommandContext context;
  context.Backuping = FBackuping;
  context.HasFocusedSelected = hasFocusedSelected;
  context.SelectedCount = selectedCount;
  context.CheckedCount = CheckedCount();
  context.EntryCount = Count();
  context.IsCheckBoxView = isCheckBoxView;
  // Whether the file-selection panel shows is taken from the application state, not from the
  // caller.
  context.IsFileSelectView = FAppData.IsMenuViewFileSelect;
  context.Environ = &FEnviron;
  return kiv::CommandState(name, context);
}

// --- files -----------------------------------------------------------------------------

bool TMainFormModel::QuerySaveChanges() {
  // With no pending change there is nothing to ask, and the caller may go on.
  if (!FIsChange) {
    return true;
  }
  switch (FAsker.AskYesNoCancel(kAskSaveChanges)) {
    case TAskAnswer::aaYes:
      // The user asked to keep the changes: when they cannot be saved, the command that
      // would discard them does not go on.
      try {
        // Save falls back to SaveAs for an unnamed list, and a cancelled save dialog also returns
        // false here, which stops the caller.
        return Save();
      } catch (const std::exception& error) {
        FAsker.ShowError(error.what());
        return false;
      }
    // No drops the changes and lets the caller go on.
    case TAskAnswer::aaNo:
      return true;
    case TAskAnswer::aaCancel:
      // Cancel, which also covers closing the box, falls to the false below.
      break;
  }
  return false;
}

bool TMainFormModel::NewFile() {
  if (!MayReplaceList()) {
    return false;
  }
  // FChecked is cleared as well, so the ListReset below starts from an empty flag list.
  FList.Clear();
  FChecked.clear();
  FFileName.clear();
  ListReset();
  SetChanged(false);
  return true;
}

void TMainFormModel::Open(const std::string& path) {
  // While a run works, this returns without reading anything and without throwing.
  if (FBackuping) {
    return;
  }
  // Reading into a separate list keeps FList untouched until the read has finished or failed.
  TBackupInfoList read;
  TBackupInfoListFile file(FFileSystem);
  file.FileName = path;
  file.BackupInfoList = &read;
  try {
    file.Read();
  } catch (...) {
    // What was read is shown, but under no name: saving it over the file would destroy
    // the entries after the damage.
    FList = std::move(read);
    FChecked.assign(FList.Count(), false);
    FFileName.clear();
    ListReset();
    SetChanged(false);
    throw;
  }
  FList = std::move(read);
  FChecked.assign(FList.Count(), false);
  FFileName = path;
  // Cleared before FillPlaceholders, which sets it again if it filled any placeholder, so a list
  // with filled placeholders opens as changed.
  FIsChange = false;
  FillPlaceholders();
  ListReset();
  SetChanged(FIsChange);
}

// Walks the rows and replaces the input placeholder in the source and destination folders, asking
// for a path only at the first placeholder found. The empty answer string is the dialog's first
// proposal.
void TMainFormModel::FillPlaceholders() {
  // One answer serves every placeholder of the file, source or destination.
  std::string answer;
  bool answered = false;
  auto fill = [&](std::string& folder, const char* prompt) {
    if (FindNoCase(folder, kInputPlaceholder, 0) == std::string::npos) {
      return true;
    }
    if (!answered) {
      if (!FAsker.InputPath(prompt, answer)) {
        return false;
      }
      answered = true;
    }
    // Every occurrence in the folder is replaced, in any letter case, and the list counts as
    // changed.
    ReplaceIgnoreCase(folder, kInputPlaceholder, answer);
    FIsChange = true;
    return true;
  };
  // A cancel at a row's source also leaves that row's destination untouched; rows filled before
  // the cancel keep their new paths.
  for (int row = 0; row < FList.Count(); ++row) {
    TBackupInfo& entry = FList.Get(row);
    if (!fill(entry.InputSourceFolder, kAskSourcePath) ||
        !fill(entry.InputDestFolder, kAskDestPath)) {
      return;  // cancelled: the rest keep their placeholders
    }
  }
}

void TMainFormModel::RememberFile(const std::string& path) {
  // Stores the file's folder with a trailing slash ("/d/list.lbk" gives "/d/") as the next start
  // folder of the file dialogs, which strip the slash again.
  FAppData.DataFilePath = JoinPath(FolderOf(path), "");
  FHistory.Append(path);
  if (OnStateChanged) OnStateChanged();
  // The state file is written at once, so the history and the folder are on disk without waiting
  // for the window to close.
  SaveState();
}

// A run blocks replacing the list outright; otherwise the user still decides whether pending
// changes are saved or dropped.
bool TMainFormModel::MayReplaceList() { return !FBackuping && QuerySaveChanges(); }

bool TMainFormModel::ChooseSettingsFile(std::string& path) {
  return FAsker.ChooseOpenFile(WithoutTrailingSlash(FAppData.DataFilePath), path);
}

void TMainFormModel::OpenAndRemember(const std::string& path) {
  // When Open throws, RememberFile is skipped, so a file that failed to read neither enters the
  // history nor becomes the start folder.
  Open(path);
  RememberFile(path);
}

bool TMainFormModel::OpenCommand() {
  std::string path;
  if (!MayReplaceList() || !ChooseSettingsFile(path)) {
    return false;
  }
  OpenAndRemember(path);
  return true;
}

bool TMainFormModel::OpenFile(const std::string& path) {
  if (!MayReplaceList()) {
    return false;
  }
  OpenAndRemember(path);
  return true;
}

bool TMainFormModel::OpenRecent(const std::string& path) {
  if (!MayReplaceList()) {
    return false;
  }
  // A missing recent file is not opened; the command reports false whether or not the user lets it
  // be removed from the history.
  if (!FFileSystem.Exists(path)) {
    if (FAsker.AskOkCancel(kAskRemoveMissingRecent)) {
      FHistory.Remove(path);
      if (OnStateChanged) OnStateChanged();
    }
    return false;
  }
  OpenAndRemember(path);
  return true;
}

// Writes FList as it stands; write errors propagate, so callers clear the changed flag only after
// this returns.
void TMainFormModel::WriteTo(const std::string& path) {
  TBackupInfoListFile file(FFileSystem);
  file.FileName = path;
  file.BackupInfoList = &FList;
  file.Write();
}

bool TMainFormModel::Save() {
  // An unnamed list goes through the save dialog instead.
  if (FFileName.empty()) {
    return SaveAs();
  }
  WriteTo(FFileName);
  SetChanged(false);
  return true;
}

bool TMainFormModel::SaveAs() {
  if (FBackuping) {
    return false;
  }
  std::string path;
  // The current file name is offered as the initial name; cancelling leaves the file name and the
  // changed flag as they were.
  if (!FAsker.ChooseSaveFile(WithoutTrailingSlash(FAppData.DataFilePath), FFileName, path)) {
    return false;
  }
  // The settings file type is known by its extension; a name typed without one gets it.
  if (NameOf(path).find('.') == std::string::npos) {
    // Only a name with no dot at all gets the extension: "list" becomes "list.lbk", while
    // "list.txt" is kept as typed.
    path += ".lbk";
  }
  WriteTo(path);
  // The name is switched only after the write succeeded.
  FFileName = path;
  SetChanged(false);
  RememberFile(path);
  return true;
}

bool TMainFormModel::AddFromFileCommand() {
  if (FBackuping) {
    return false;
  }
  std::string path;
  return ChooseSettingsFile(path) && AddFromFile(path);
}

bool TMainFormModel::AddFromFile(const std::string& path) {
  if (FBackuping) {
    return false;
  }
  // The count taken before reading shows whether AddRead added anything, even if it fails midway.
  const int before = FList.Count();
  TBackupInfoListFile file(FFileSystem);
  file.FileName = path;
  file.BackupInfoList = &FList;
  try {
    // Appends straight into FList, so entries read before a failure stay in the list.
    file.AddRead();
  } catch (...) {
    // Rows added before the failure get check flags and show as unsaved changes before the error
    // is passed on.
    if (FList.Count() != before) {
      ListReset();
      SetChanged(true);
    }
    throw;
  }
  // ListReset runs even when nothing was added; only a longer list counts as a change.
  ListReset();
  if (FList.Count() != before) {
    SetChanged(true);
  }
  return true;
}

TCloseDecision TMainFormModel::QueryClose(bool isAutoBackupOn) {
  // The run reads these entries and reports into this window.
  if (FBackuping || !QuerySaveChanges()) {
    return TCloseDecision::cdStay;
  }
  // With automatic backup on, the window is told to minimize instead of closing.
  return isAutoBackupOn ? TCloseDecision::cdMinimize : TCloseDecision::cdClose;
}

// Refuses the end of the session only while a run works; unsaved changes are saved by EndSession
// without a question.
bool TMainFormModel::QueryEndSession() { return !FBackuping; }

void TMainFormModel::EndSession(const std::string& documentsFolder) {
  // A failure to write the list is held here rather than thrown, so that SaveState below still
  // runs.
  std::exception_ptr failure;
  if (FIsChange) {
    try {
      // An unnamed list is written to "$$Backup$$.lbk" in the documents folder, or in the home
      // folder when no documents folder is given; a named list is written over its own file.
      const std::string folder =
          documentsFolder.empty() ? FSystemInfo.HomeFolder() : documentsFolder;
      WriteTo(FFileName.empty() ? JoinPath(folder, kSessionFileName) : FFileName);
      SetChanged(false);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  // The window state is worth keeping even when the list could not be saved.
  SaveState();
  if (failure) {
    std::rethrow_exception(failure);
  }
}

// --- entries ---------------------------------------------------------------------------

std::string TMainFormModel::NextFreeTitle() const {
  std::set<std::string> titles;
  for (int row = 0; row < Count(); ++row) {
    titles.insert(FList.Get(row).Title);
  }
  // Takes the lowest number not in use: with バックアップ1 and バックアップ3 present, the result is バックアップ2.
  // The loop ends because the list holds only a finite number of titles.
  for (int number = 1;; ++number) {
    std::string title = kTitleFormat + std::to_string(number);
    if (!titles.contains(title)) {
      return title;
    }
  }
}

std::string TMainFormModel::DuplicateTitle(const std::string& title) const {
  std::set<std::string> titles;
  for (int row = 0; row < Count(); ++row) {
    titles.insert(FList.Get(row).Title);
  }
  // The first candidate has no number, and numbering starts at 2 on a clash: "A" gives "コピー ～ A",
  // then "コピー(2) ～ A", then "コピー(3) ～ A".
  std::string candidate = std::string(kCopyPrefix) + kCopySeparator + title;
  for (int number = 2; titles.contains(candidate); ++number) {
    candidate = std::string(kCopyPrefix) + "(" + std::to_string(number) + ")" + kCopySeparator +
                title;
  }
  return candidate;
}

// A fresh entry for the add dialog, titled so that it clashes with no row; the caller owns it, and
// it is not in the list.
std::unique_ptr<TBackupInfo> TMainFormModel::NewEntryDraft() const {
  auto entry = std::make_unique<TBackupInfo>();
  entry->Title = NextFreeTitle();
  return entry;
}

// A copy made through Assign, so the edit dialog can change it without touching the list;
// ReplaceEntry writes it back.
std::unique_ptr<TBackupInfo> TMainFormModel::EntryDraft(int row) const {
  auto entry = std::make_unique<TBackupInfo>();
  entry->Assign(FList.Get(row));
  return entry;
}

// Returns -1 during a run; otherwise the list stores its own copy, made through Assign.
int TMainFormModel::AddEntry(const TBackupInfo& entry) {
  if (FBackuping) {
    return -1;
  }
  auto copy = std::make_unique<TBackupInfo>();
  copy->Assign(entry);
  const int row = FList.Add(std::move(copy));
  // ListReset gives the new row an unchecked flag before the window redraws.
  ListReset();
  SetChanged(true);
  return row;
}

bool TMainFormModel::ReplaceEntry(int row, const TBackupInfo& entry) {
  if (FBackuping) {
    return false;
  }
  // Assigns in place, so the row keeps its position and check flag, and only that row is redrawn.
  FList.Get(row).Assign(entry);
  if (OnRowChanged) OnRowChanged(row);
  SetChanged(true);
  return true;
}

bool TMainFormModel::DeleteRows(const std::vector<int>& rows) {
  if (FBackuping) {
    return false;
  }
  // Rows outside the list are dropped and duplicates merged before anything is counted.
  std::set<int> unique;
  for (const int row : rows) {
    if (row >= 0 && row < Count()) unique.insert(row);
  }
  // Returns false when there is nothing valid to delete. A single row is deleted without a
  // question; two or more are deleted only after the user answers yes.
  if (unique.empty() || (unique.size() > 1 && !FAsker.AskYesNo(kAskDeleteEntries))) {
    return false;
  }
  // From the end, so the rows still to delete keep their positions.
  for (auto row = unique.rbegin(); row != unique.rend(); ++row) {
    FList.Extract(*row);
    FChecked.erase(FChecked.begin() + *row);
  }
  ListReset();
  SetChanged(true);
  return true;
}

int TMainFormModel::DuplicateRow(int row) {
  // Copies the row through EntryDraft, gives it a copy title, and adds it like a new entry,
  // returning its row or -1.
  if (FBackuping || row < 0 || row >= Count()) {
    return -1;
  }
  auto copy = EntryDraft(row);
  copy->Title = DuplicateTitle(copy->Title);
  return AddEntry(*copy);
}

// Before is an insertion position in the list as it was, from 0 to count. Positions equal to from
// or from + 1 would leave the row where it is, so they return -1.
int TMainFormModel::MoveRow(int from, int before) {
  const int count = Count();
  if (FBackuping || from < 0 || from >= count || before < 0 || before > count ||
      before == from || before == from + 1) {
    return -1;
  }
  // Removing the row first shifts later positions down by one. In 5 rows, moving row 1 before 4
  // lands it at 3, and moving row 3 before 0 lands it at 0.
  const int to = before > from ? before - 1 : before;
  auto entry = FList.Extract(from);
  FList.Insert(to, std::move(entry));
  // The check flag moves with its entry, so each check stays with the same entry.
  const bool checked = FChecked[from];
  FChecked.erase(FChecked.begin() + from);
  FChecked.insert(FChecked.begin() + to, checked);
  ListReset();
  SetChanged(true);
  return to;
}

// Moves up by inserting before the row above; row 0 cannot move up.
int TMainFormModel::MoveUp(int row) { return row <= 0 ? -1 : MoveRow(row, row - 1); }

int TMainFormModel::MoveDown(int row) {
  // Inserting before row + 2 places the row after its lower neighbour: row 2 goes before 4 and
  // ends at 3. The last row cannot move down.
  return row < 0 || row >= Count() - 1 ? -1 : MoveRow(row, row + 2);
}

int TMainFormModel::ReplacePaths(int kind, const std::string& find,
                                 const std::string& replacement) {
  if (FBackuping) {
    return -1;
  }
  // The search is kept in the application state, which is saved with it later.
  FAppData.ReplaceType = kind;
  FAppData.ReplaceFindStr = find;
  FAppData.ReplaceAfterStr = replacement;
  int changed = 0;
  for (int row = 0; row < Count(); ++row) {
    TBackupInfo& entry = FList.Get(row);
    // Kind 0 works on source folders, and any other value on destination folders.
    std::string& folder = kind == 0 ? entry.InputSourceFolder : entry.InputDestFolder;
    // Only rows whose folder held Find are counted and redrawn. Every occurrence is replaced in
    // any letter case: "/OLD/a" with find "old" and replacement "new" becomes "/new/a".
    if (ReplaceIgnoreCase(folder, find, replacement)) {
      ++changed;
      if (OnRowChanged) OnRowChanged(row);
    }
  }
  // The changed flag is raised only when at least one row changed.
  if (changed > 0) {
    SetChanged(true);
  }
  return changed;
}

int TMainFormModel::DropPaths(const std::vector<std::string>& paths) {
  if (FBackuping || paths.empty()) {
    return 0;
  }
  // A single dropped path that has the settings extension and is not a folder is opened through
  // OpenFile, which asks about unsaved changes first; nothing is added in that case.
  if (paths.size() == 1 && HasSettingsExtension(paths[0]) && !FFileSystem.IsDirectory(paths[0])) {
    OpenFile(paths[0]);
    return 0;
  }
  std::string destination;
  // One destination is asked for all dropped paths; cancelling adds nothing.
  if (!FAsker.ChooseFolder(kAskDropDestFolder, destination)) {
    return 0;
  }
  destination = WithoutTrailingSlash(destination);
  int added = 0;
  for (const std::string& dropped : paths) {
    const std::string path = WithoutTrailingSlash(dropped);
    TBackupInfo entry;
    // A folder becomes an entry of its own. "/h/Photos/" dropped with destination "/mnt/b" gives
    // title "Photos", source "/h/Photos" and destination "/mnt/b/Photos". The root "/" keeps its
    // path as the title and uses the chosen destination unchanged.
    if (FFileSystem.IsDirectory(path)) {
      const std::string name = NameOf(path);
      entry.Title = name.empty() ? path : name;
      entry.InputSourceFolder = path;
      entry.InputDestFolder = name.empty() ? destination : JoinPath(destination, name);
    } else {
      // A file becomes an entry for its folder, limited to that file name by the file condition
      // list, and copies straight into the destination.
      entry.Title = NextFreeTitle();
      entry.InputSourceFolder = FolderOf(path);
      entry.InputDestFolder = destination;
      entry.SubJectFileCondition.ConditionList = {NameOf(path)};
    }
    // Counts only the entries AddEntry accepted.
    if (AddEntry(entry) >= 0) {
      ++added;
    }
  }
  return added;
}

std::vector<std::string> TMainFormModel::FeatureLines(int row) const {
  const TBackupInfo& e = FList.Get(row);
  // The order of this table is the order of the lines. The login line shows when either the
  // destination or the source logs in.
  const std::pair<bool, const char*> features[] = {
      {e.IsSubFolder, "サブフォルダ"},
      {e.BackupCondition.IsMirroring, "ミラーリング"},
      {!e.SubJectFileCondition.ConditionList.empty(), "対象ファイル"},
      {!e.SubJectFileCondition.NoConditionList.empty(), "除外ファイル"},
      {e.IsVolumeLabelCheck, "ボリュームラベル"},
      {e.IsNetworkLogin || e.IsSourceNetworkLogin, "ログイン"},
      {e.IsOverrideHistory, "世代管理"},
      {e.IsOverrideWarning, "上書き警告"},
      {e.IsHighSpeedFileCheck, "高速チェック"},
      {!e.SubJectFolderCondition.NoConditionList.empty(), "除外フォルダ"},
      {e.IsArchiver, "圧縮"},
      {e.IsCipher, "暗号化"},
      {e.IsDestFileProtection, "ファイル保護"},
      {e.IsVolumeShadowCopy, "VSS"},
  };
  std::vector<std::string> lines;
  for (const auto& [used, line] : features) {
    if (used) lines.emplace_back(line);
  }
  return lines;
}

}  // namespace kiv
