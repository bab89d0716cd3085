#pragma once
// Reader and writer of the ".lbk" settings file. Every program of the suite reads and
// writes entries through this class, so a file written by one is read by the others
// unchanged. Written as UTF-16 LE with a mark and CR LF; read in any of the suite's
// encodings (a file without a mark is UTF-8 when valid, else CP932 as old files from
// Windows are), current format 3.0 and old format 1.0.

#include <string>
#include <vector>

#include "settings/BackupInfoList.h"

namespace kiv {

class TFileSystem;

class TBackupInfoListFile {
 public:
  TBackupInfoListFile();
  explicit TBackupInfoListFile(TFileSystem& fileSystem);

  std::string FileName;                       // full path of the settings file
  TBackupInfoList* BackupInfoList = nullptr;  // borrowed: the caller owns the list

  // Clears the list, then reads FileName into it.
  void Read();
  // Appends the entries of FileName after those already in the list.
  void AddRead();
  // Replaces FileName with the list in the current format. The old file stays whole
  // until the new one is complete; a FileName that is a symbolic link stays one (the file
  // it points at is replaced). Throws TKivError, writing nothing, when a text holds a line
  // break (or a tab where it shares a line), since that would corrupt the file, or when a
  // secret (cipher key, passwords) holds a character that CP932, its stored form, cannot
  // give back unchanged.
  void Write();

  void ClearBackupInfoList();
  void ReadBackupInfoList();

  // Parses the lines of a settings file and appends one entry per stored block. On a
  // format error throws TKivError; the entries completed before it stay in the list.
  static void FromStringList(TBackupInfoList& list, const std::vector<std::string>& lines);
  // Appends the current-format lines for every entry of the list. Checks every entry
  // first and throws TKivError, appending nothing, as Write does.
  static void ToStringList(const TBackupInfoList& list, std::vector<std::string>& lines);

 private:
  TBackupInfoList& List();
  TFileSystem& FFileSystem;
};

// Throws TKivError with the writer's message when the entry cannot be stored as it is: a
// text holding a line break (or a tab where it shares a line), or a secret that CP932 cannot
// give back unchanged. The dialogs check with it before they accept an entry.
void CheckStorableEntry(const TBackupInfo& info);

}  // namespace kiv
