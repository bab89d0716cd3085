#pragma once
// The copy step of a run: one destination file for each planned copy record of every entry
// that is not a zip archive, written as a plain copy or through the entry's cipher, and
// recorded as either a success or an error record of the run. A failing file never ends
// the step; a stop ends it between files or inside the file being copied.
//
// Every copy is written to a new temporary file created exclusively in the destination's
// folder ("KivBackup" + a unique number) and renamed over the destination only when it is
// complete. So a stop, a failure or a crash never leaves a partly written file under the
// real name and never destroys the old version, and two runs writing into the same folder
// never share a temporary name. An entry's "protect the destination file" option is thus
// always in effect.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/history/OverrideHistory.h"
#include "engine/records/FileInfo.h"
#include "engine/records/FileInfoList.h"
#include "engine/records/Progress.h"
#include "engine/records/TemporaryNames.h"
#include "engine/run/BackupPlan.h"
#include "platform/FileSystem.h"
#include "settings/DateTime.h"

namespace kiv {

class TCipherManager;
class TFolderWriteAccess;

// Error code recorded for an existing destination file of an entry that keeps history when
// the run has no history object: the file is neither overwritten nor deleted.
inline constexpr int kErrorHistoryUnavailable = 50;  // "the request is not supported"

// oaStop: the person stopped the run while the question was open; the file stays and the
// step ends as on any stop.
enum class TOverwriteAnswer { oaYes, oaNo, oaNoToAll, oaYesToAll, oaStop };

// The "to all" answers of the overwrite question, which hold for the rest of a step: the
// copy step and the zip step keep them the same way.
class TOverwriteAnswers {
 public:
  // True once "yes to all" or "no to all" was answered: nothing more is asked.
  bool IsDecided() const { return FIsYesToAll || FIsNoToAll; }
  bool IsYesToAll() const { return FIsYesToAll; }
  bool IsNoToAll() const { return FIsNoToAll; }
  // Remembers a "to all" answer; true when Answer lets the file be overwritten.
  bool Take(TOverwriteAnswer answer) {
    FIsYesToAll = FIsYesToAll || answer == TOverwriteAnswer::oaYesToAll;
    FIsNoToAll = FIsNoToAll || answer == TOverwriteAnswer::oaNoToAll;
    return answer == TOverwriteAnswer::oaYes || answer == TOverwriteAnswer::oaYesToAll;
  }
  void Reset() { *this = TOverwriteAnswers(); }

 private:
  bool FIsYesToAll = false;
  bool FIsNoToAll = false;
};

struct TOverwriteQuestion {
  std::string DestPath;
  TDateTime SourceTime = 0;
  TDateTime DestTime = 0;  // 0 when the destination's time cannot be read
  std::string Text;        // the whole question as it is shown
};

// Asks the person at the screen whether an existing destination file may be overwritten.
using TAskOverwrite = std::function<TOverwriteAnswer(const TOverwriteQuestion&)>;

// The question text: DestPath + " を上書きしてもいいですか?", an empty line, then the
// source's and the destination's times (the destination's empty when unknown).
std::string OverwriteQuestionText(const std::string& destPath, TDateTime sourceTime,
                                  TDateTime destTime);

// An error record for Record: a copy bound to the same entry with Attr = Code. For code
// 123 (invalid name) TAB, CR and LF in the file name are written as [09], [0D] and [0A],
// and the record then holds the rewritten full name (empty base path), so that the
// tab-separated result files stay readable.
std::unique_ptr<TBackupFileInfo> MakeErrorRecord(const TBackupFileInfo& record, int code);

// The files of a run whose data were copied but whose permission bits, last-write time or
// extended attributes the destination's file system refused (FAT and exFAT refuse many
// modes). They count as copied; the run reports them once, not file by file.
struct TMetadataMisses {
  int Count = 0;
  std::string FirstFile;  // the destination file of the first one
  int FirstCode = 0;      // its Windows-numbered code

  void Add(const std::string& file, int code);
  void Add(const TMetadataMisses& other);
};

// The one line that tells the person who started the run about Misses (Count > 0).
std::string MetadataMissesNotice(const TMetadataMisses& misses);

class TCopyFiles {
 public:
  // The plan gives the entries and the stop flag; success and error records are appended
  // to the two lists. All are borrowed for the life of this object.
  TCopyFiles(TBackupPlan& plan, TFileInfoList& successList, TFileInfoList& errorList,
             TFileSystem& fs = TFileSystem::Default());
  TCopyFiles(const TCopyFiles&) = delete;
  TCopyFiles& operator=(const TCopyFiles&) = delete;

  // A silent run shows nothing and cannot ask: the overwrite question is answered "no"
  // for an existing file, which is recorded as an error (code 80).
  void SetIsSilent(bool value) { FIsSilent = value; }
  // Display and stop; null: nothing shown, never stops.
  void SetProgress(TProgress* progress) { FProgress = progress; }
  // Where replaced files go for entries that keep history; null: see kErrorHistoryUnavailable.
  void SetOverrideHistory(TOverrideHistory* history) { FHistory = history; }
  // The overwrite question of a visible run; empty: behave as a silent run.
  void SetAskOverwrite(TAskOverwrite ask) { FAskOverwrite = std::move(ask); }

  // The whole step over every entry of the plan, in run order. Clears and then may set
  // the plan's IsStop; clears the "all" answers of the overwrite question first.
  void CopyFiles();

  // Plain copy of Record's file to Dest (contents, permission bits, last-write time with
  // nanoseconds, user.* extended attributes; holes of a sparse file stay holes). Appends
  // the success or the error record; true on success. On failure Dest is as it was.
  // A source that changes while it is read is read once more; when it changes again, the
  // file becomes an error record with 32 (sharing violation) and Dest keeps its old
  // version, so that no copy ever mixes two versions under the time of the older one.
  // Metadata the destination refuses do not fail the copy: see MetadataMisses.
  bool CopyFileItem(const TBackupFileInfo& record, const std::string& dest);

  // Encrypts Record's file into Dest with Cipher (decrypts it when the entry's CipherKind
  // is ctCipherDecode); Dest gets the source's permission bits and its last-write time cut
  // to 2 seconds. Records, retries and returns as CopyFileItem.
  bool CopyCipherFileItem(TCipherManager& cipher, const TBackupFileInfo& record,
                          const std::string& dest);

  // The copied files whose metadata the destination refused, so far.
  const TMetadataMisses& MetadataMisses() const { return FMetadataMisses; }

  // Whether Dest may be written for Record: yes when it does not exist or an "all" answer
  // says so; otherwise asks (see SetAskOverwrite and SetIsSilent).
  bool AskOverwrite(const std::string& dest, const TBackupFileInfo& record);

  bool IsOverrideYesToAll() const { return FAnswers.IsYesToAll(); }
  bool IsOverrideNoToAll() const { return FAnswers.IsNoToAll(); }

 private:
  // Creates a new temporary file in Folder whose name starts with Prefix, fills it and
  // gives its path in TempPath; returns 0 or the error code.
  using TWriter = std::function<int(const std::string& folder, const std::string& prefix,
                                    std::string& tempPath)>;

  // Lets Writer create and fill the temporary file beside Dest, and renames it over
  // Dest; when MayOpenFolder, a read-only folder is opened for this and gets its mode
  // back (one thread only: it changes the folder). A source that changed while Writer
  // read it (32) is written once more. Returns 0 or the error code; on failure the
  // temporary is gone and Dest is unchanged.
  int WriteThroughTemp(const std::string& dest, const TWriter& writer, bool mayOpenFolder);
  // Renames the complete temporary over Dest, opening a read-only folder for it (Access,
  // may be null) when the folder refuses. Returns 0 or the error code; Dest is then
  // unchanged.
  int FinishProtectedCopy(const std::string& tempPath, const std::string& dest,
                          TFolderWriteAccess* access);
  // Writes Record's file to Dest, copied or (Cipher not null) through the cipher, as
  // WriteThroughTemp does. MetadataError gets the code of a refused metadata step. Safe
  // on several threads when MayOpenFolder is false and each thread has its own cipher.
  int WriteCopy(const TBackupFileInfo& record, const std::string& dest, TCipherManager* cipher,
                bool mayOpenFolder, int& metadataError);
  // The entry's cipher manager, its progress reporting here and stopping on a stop.
  std::unique_ptr<TCipherManager> NewCipherManager(const TBackupInfoAndFile& entry);
  // Appends the success or the error record of a finished WriteCopy; true on success.
  bool AddRecord(const TBackupFileInfo& record, int code, int metadataError);
  void AddSuccessRecord(const TBackupFileInfo& record, int metadataError);
  void AddErrorRecord(const TBackupFileInfo& record, int code);
  void CopyEntry(TBackupInfoAndFile& entry, int64_t& position, bool& isWindowShown);
  // The records of an entry that needs no history or question, copied (or encrypted) on
  // several threads; the success and error records are then added in list order.
  void CopyEntryInParallel(TBackupInfoAndFile& entry, int64_t& position);
  // True when Dest exists only as a name of another spelling: a destination that folds
  // case found the case twin's file under it.
  bool IsHeldByOtherSpelling(const std::string& dest);
  // Sets the plan's IsStop and returns true when the progress asks to stop.
  bool StopCheck();
  // True when a progress is set and the run is not silent.
  bool IsShown() const;

  TBackupPlan& FPlan;
  TFileInfoList& FSuccessList;
  TFileInfoList& FErrorList;
  TFileSystem& FFs;
  TProgress* FProgress = nullptr;
  TOverrideHistory* FHistory = nullptr;
  TAskOverwrite FAskOverwrite;
  bool FIsSilent = false;
  TOverwriteAnswers FAnswers;
  int FLastErrorCode = 0;
  TMetadataMisses FMetadataMisses;

  // Success records of one destination folder share one folder object, as scan records do.
  TFolderRef FLastSourceFolder;  // held, so its address is never reused meanwhile
  const TBackupInfo* FLastEntry = nullptr;
  std::shared_ptr<const std::string> FLastDestBase;
  TFolderRef FLastDestFolder;
};

}  // namespace kiv
