#pragma once
// The drop-down history of the pattern dialog ("対象ファイル設定" / "除外ファイル設定"):
// the file "対象ファイル履歴.txt" (UTF-16 LE with mark, CR LF, most recent first) beside
// the program or, in application-data mode, in the per-user folder, where the
// environment file lives. The file is optional: a missing or unreadable one is an empty
// history and a failed write is ignored, since losing the drop-down never loses a setting.

#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/SystemInfo.h"

namespace kiv {

inline constexpr const char* kPatternHistoryFileName = "対象ファイル履歴.txt";
inline constexpr const char* kMsgPatternEmpty = "「ファイル名」が空欄です";
inline constexpr const char* kMsgFolderNameEmpty = "「フォルダ名」が空欄です";

class TPatternHistory {
 public:
  explicit TPatternHistory(TFileSystem& fileSystem = TFileSystem::Default(),
                           TSystemInfo& systemInfo = TSystemInfo::Default());

  // The history file for the storage mode.
  std::string FileName(bool isAppDataFolder) const;

  // Reads the history of the mode (Load) or of an explicit file (LoadFile); empty lines
  // are dropped. Never throws.
  void Load(bool isAppDataFolder);
  void LoadFile(const std::string& fileName);

  // Most recent first.
  const std::vector<std::string>& Items() const { return FItems; }

  // OK of the dialog: Text moves to the top (inserted when absent; exact comparison),
  // then the file is rewritten through a temporary renamed over it. Empty text changes
  // nothing. Write failures are ignored.
  void MoveToTop(const std::string& text);
  // Ctrl+Delete: Text leaves the list (the file is rewritten only on the next OK).
  void Remove(const std::string& text);

  // Writes the list to the file it was loaded from; false when that failed.
  bool Save();

 private:
  TFileSystem* FFileSystem;
  TSystemInfo* FSystemInfo;
  std::string FFileName;
  std::vector<std::string> FItems;
};

}  // namespace kiv
