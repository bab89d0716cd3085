#pragma once
// The rules of the entry dialog "バックアップ設定" without any window library: the entry
// being edited (a working copy the caller takes back after OK), the three edit texts,
// swapping source and destination, the folders remembered by the browse buttons, drops on
// the two folder edits, the free-space notice and the OK check table, which stops at the
// first failure. The details dialog edits Entry() through TBackupDetailsModel.

#include <cstdint>
#include <string>
#include <vector>

#include "settings/BackupInfo.h"
#include "settings/Func.h"
#include "ui/model/FieldMessage.h"

namespace kiv {

// Messages of the entry check, shared with the tests and the window.
inline constexpr const char* kMsgTitleEmpty = "タイトルを入力してください";
inline constexpr const char* kMsgSourceEmpty = "バックアップ元フォルダを入力してください";
inline constexpr const char* kMsgDestEmpty = "バックアップ先フォルダを入力してください";
inline constexpr const char* kMsgSameFolder = "バックアップ元とバックアップ先が同じフォルダです";
// The text the run procedure refuses nested folders with.
inline constexpr const char* kMsgFoldersOverlap = "バックアップ元とバックアップ先のフォルダが重なっています";
inline constexpr const char* kMsgIndirectAndFastCheck =
    "バックアップ先の間接指定と高速ファイルチェックは同時に使うことができません";

// Captions and hints of the dialog.
inline constexpr const char* kBackupSetCaption = "バックアップ設定";
inline constexpr const char* kSourceBrowseCaption = "バックアップ元フォルダ選択";
inline constexpr const char* kDestBrowseCaption = "バックアップ先フォルダ選択";
inline constexpr const char* kFreeSpaceCaption = " 空き容量";

// Which of the two folder edits.
enum class TFolderSide { fsSource, fsDest };

// The folder of an entered text: tokens expanded; empty when a token cannot be expanded
// now (the user is asked for "<INP>" when the file opens, a volume may be absent) or the
// folder lies on a portable device, which has no local path.
std::string ExpandedFolderText(const std::string& text, const TInDirectContext& context);

// Path without one trailing separator; "/" stays "/" (a root never becomes empty).
std::string RemoveTrailingSeparator(const std::string& path);

// A size as the free-space notice shows it: up to 1,024 bytes the number and "B"; up to
// 1 MiB kibibytes, up to 1 GiB mebibytes, beyond that gibibytes, with 2 decimals below 10
// units, 1 below 100, none above, thousands separated by ",", then " KB ", " MB " or
// " GB " ("1.50 KB " for 1,536 bytes, "5.00 GB ", "200 GB "). Negative sizes give "0B".
std::string FreeSpaceText(int64_t bytes);

// The last folders chosen with each browse button, for this run of the program: the
// browser starts there when the edit is empty. One object for the process.
class TRememberedFolders {
 public:
  static TRememberedFolders& Default();
  std::string Source;
  std::string Dest;
};

class TBackupSetModel {
 public:
  // Context expands tokens for the overlap check, "フォルダを開く" and the free space
  // (its Volumes and FileSystem answer for mounts and links).
  explicit TBackupSetModel(const TInDirectContext& context = TInDirectContext(),
                           TRememberedFolders& remembered = TRememberedFolders::Default());
  TBackupSetModel(const TBackupSetModel&) = delete;
  TBackupSetModel& operator=(const TBackupSetModel&) = delete;

  // A working copy of Entry (Assign); the edits get its title and entered folders.
  void Load(const TBackupInfo& entry);
  // The working copy. The details dialog edits it in place; after a successful Accept the
  // caller copies it back with Assign.
  TBackupInfo& Entry() { return FEntry; }
  const TBackupInfo& Entry() const { return FEntry; }

  // The texts of TitleEdit, SourceEdit and DestEdit; the window reads and writes them.
  std::string Title;
  std::string SourceText;
  std::string DestText;

  std::string& Text(TFolderSide side) { return side == TFolderSide::fsSource ? SourceText : DestText; }

  // "バックアップ元とバックアップ先を入れ替える".
  void Swap();

  // Where the folder browser of Side starts: the edit's text, else the folder last chosen
  // with that button during this run of the program.
  std::string BrowseStart(TFolderSide side) const;
  // The browser chose Folder: it replaces the edit's text without one trailing separator
  // and is remembered for Side.
  void BrowseChosen(TFolderSide side, const std::string& folder);

  // Paths dropped on the edit of Side: the first replaces its text. False (nothing
  // changes) for an empty list.
  bool Drop(TFolderSide side, const std::vector<std::string>& paths);

  // The edit's text with tokens expanded ("フォルダを開く"); empty when it cannot be expanded.
  std::string ExpandedFolder(TFolderSide side) const;

  // "空き容量": the notice for the destination's drive (" 空き容量", CR LF, its mount
  // point, CR LF, FreeSpaceText of the bytes free to the user). False when the
  // destination cannot be expanded or its free space cannot be read: nothing is shown.
  bool FreeSpaceMessage(std::string& message) const;

  // OK: stores Title, InputSourceFolder and InputDestFolder from the edits into Entry()
  // (folders without one trailing separator), then checks, stopping at the first failure:
  // empty title, empty source, empty destination, the two texts equal as typed, the two
  // folders equal or one inside the other after tokens are expanded and links resolved
  // (a folder whose tokens cannot be expanded now, such as "<INP>" or an absent volume,
  // is left to the run's own check), a destination with tokens while the entry uses the
  // fast file check, and texts the settings file cannot store (line breaks). Empty when
  // everything passes; otherwise the one failure.
  TFieldMessages Accept();

 private:
  TBackupInfo FEntry;
  TInDirectContext FContext;
  TRememberedFolders& FRemembered;
};

}  // namespace kiv
