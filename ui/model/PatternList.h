#pragma once
// The rules of the pattern lists of the details dialog: target files, excluded files and
// excluded folders. Adding splits the entered text at ";", names that differ only in the
// letter case of ASCII letters count as one (the file systems the backups land on often
// do), an edit may not hold ";", deleting moves the selection, the extension picker adds
// "*.EXT" patterns, and drops add file names or whole folder paths.
//
// Failures throw TKivError with the message the window shows.

#include <string>
#include <vector>

namespace kiv {

// "<pattern> はすでに登録されています".
std::string AlreadyRegisteredMessage(const std::string& pattern);
inline constexpr const char* kMsgEditHoldsSemicolon = "編集では\";\"を含むことはできません";
// The most patterns one add takes from the entered text.
inline constexpr int kMaxPatternsPerAdd = 1024;

class TPatternList {
 public:
  // File lists take file-name patterns (drops add the name part); folder lists take
  // folders (drops add the whole path, added folders are checked one at a time).
  enum TKind { pkFile, pkFolder };

  explicit TPatternList(TKind kind = pkFile) : FKind(kind) {}

  TKind Kind() const { return FKind; }
  void Assign(const std::vector<std::string>& rows) { FRows = rows; }
  const std::vector<std::string>& Rows() const { return FRows; }
  int Count() const { return static_cast<int>(FRows.size()); }

  // True when the list holds Text, ASCII letters compared without case.
  bool Contains(const std::string& text) const;

  // Adds the patterns of Text split at ";" (at most kMaxPatternsPerAdd; empty pieces are
  // skipped), in order. A pattern the list already holds stops adding with
  // AlreadyRegisteredMessage(pattern); the patterns added before it stay. Returns the
  // row of the last pattern added, -1 when none was.
  int Add(const std::string& text);

  // Replaces the row (no duplicate check); a text holding ";" throws
  // kMsgEditHoldsSemicolon and changes nothing. A row out of range throws.
  void Edit(int row, const std::string& text);

  // Removes the row; returns the row selected afterwards: the same index, or the new
  // last row, or -1 when the list is empty. A row out of range changes nothing and
  // returns -1.
  int Delete(int row);

  // Extensions from the picker (".txt" or "TXT"): each becomes "*" + the extension upper
  // case with its dot, added unless present (duplicates skipped without a message).
  // Returns how many were added.
  int AddExtensions(const std::vector<std::string>& extensions);

  // Folder lists: appends Folder; one already present throws AlreadyRegisteredMessage.
  void AddFolder(const std::string& folder);

  // Paths dropped from the file manager: file lists add each path's name part, folder
  // lists the whole path (without one trailing separator). A duplicate is skipped; the
  // messages of the skipped ones come back in order for the window to show.
  std::vector<std::string> Drop(const std::vector<std::string>& paths);

 private:
  TKind FKind;
  std::vector<std::string> FRows;
};

}  // namespace kiv
