#pragma once
// The run log: one text file collecting a record per backup run (when, which settings
// file, how long, byte totals, the run-level error number and the copied, failed and
// deleted files). The file is UTF-16 LE with a byte-order mark, CR LF lines and TAB
// separated fields, so it travels between machines and older readers.
//
// Two record kinds share the file: the summary record that Write adds after a normal run,
// and the streamed record a memory-saving run appends line by line (TMemorySavingLog).
// TBackupLog cannot be made on its own: every reader and writer is a TMemorySavingLog, so
// that both kinds are understood wherever the log is read, counted or cut.
//
// How the existing log is kept safe: Write builds the whole new file in memory and hands
// it to SaveWholeFile (temporary file renamed over the log, or over the file a log kept
// behind a symbolic link points at, so the link stays), so a failed or interrupted write
// leaves the old log as it was. Streamed records are only ever appended.
// Write holds a lock on the log's folder from reading to replacing (TFolderLock), so runs
// that end at the same moment each keep their record.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/records/FileInfoList.h"
#include "platform/FileSystem.h"
#include "platform/KivError.h"
#include "settings/DateTime.h"

namespace kiv {

// Run-level error number; its ordinal is what a log record stores. Keep the order.
enum TErrorNoBeforBackup : uint8_t {
  beNoError = 0,
  beNotSourceFolder = 1,
  beNoAccessDenied = 2,
  beNoLogin = 3,
  beNoDestDrive = 4,
  beDiffVolumeLabel = 5,
  beDuplicateArchiverFileName = 6,
  beDuplicateDestFolder = 7,
  beOfflineFile = 8,
  beVolumeShadowCopy = 9,
  beMemorySavingBackup = 10,
  beWpdAndArchiver = 11,
  beWpdAndCipher = 12,
  beWpdDeviceOpen = 13,
  beInDirectParse = 14,
  beVolumeLock = 15,
  beArchiverFullAndGeneration = 16,
  beOverrideHistoryFolder = 17,
  beCipherAlgorithmDifferent = 18,
  // The checks passed but the engine ended the run (a damaged medium or archive, a history
  // marker or fast file-check database that cannot be read); the record carries the
  // message too.
  beBackupFailed = 19,
};

constexpr int kErrorNoBeforBackupCount = 20;

// The text of each run-level error number, as the result window and notices show it.
inline constexpr std::array<const char*, kErrorNoBeforBackupCount> ErrorNoBeforBackupMessage = {
    "エラーなし",
    "バックアップ元フォルダが存在しません",
    "バックアップ元フォルダにアクセス権がありません",
    "ネットワークにログインできません",
    "バックアップ先が存在しません",
    "ボリュームラベルが異なります",
    "圧縮ファイル名が重なっています",
    "バックアップ先フォルダが重なっています",
    "オフラインファイルでネットワークが切断されています",
    "ボリュームシャドウコピーエラー",
    "省メモリバックアップ時、圧縮・高速ファイルチェック機能は使用できません",
    "間接指定のWPD機能と圧縮機能は同時に使用できません",
    "間接指定のWPD機能と暗号化機能は同時に使用できません",
    "間接指定のWPD機能でデバイスが開けません",
    "間接指定の設定が正しくありません",
    "ボリュームがロックされています",
    "圧縮機能を使用していてフルバックアップモードの場合、世代管理機能は使用できません",
    "世代管理フォルダが正しくありません",
    "バックアップ先ファイルと暗号化アルゴリズムが異なる可能性があります",
    "バックアップ中にエラーが発生しました",
};

// The message of a number; empty for a number this version does not know (a log written
// by a later version may carry one, and a reader keeps it rather than failing).
std::string ErrorNoBeforBackupText(TErrorNoBeforBackup errorNo);

// Texts of the file format.
inline constexpr const char* kLogFileHeader = "KivBackupログファイル\tVer.\t1";
inline constexpr const char* kLogBrokenMessage = "ログファイルが壊れている可能性があります";

// A log whose structure cannot be followed (bad count, missing section, bad number).
class ELogFormatError : public TKivError {
 public:
  ELogFormatError() : TKivError(kLogBrokenMessage) {}
};

// A file name as it may stand in a log line: TAB, CR and LF would split the line or its
// fields, so they are written as "[09]", "[0D]" and "[0A]". Readers do not turn them
// back: the log shows the name, it never names a file to act on.
std::string EscapeLogFileName(std::string_view name);

// A message as it may stand in one field of a log line: its line breaks and TABs become
// blanks.
std::string LogMessageField(std::string_view message);

// True when a path read from a log may be trusted to name a file: absolute, and without
// "." or ".." components or NUL bytes. Code that would delete or write because of a log
// line refuses a path that fails this check (it could point outside the entry's folders).
bool IsTrustedLogFileName(std::string_view path);

// One row of the log list: a recorded run.
struct TLogListRow {
  std::string DateTime;  // record header's date-time, without the brackets
  std::string LBKName;   // settings file name (without folder)
  int CopyCount = 0;
  int DeleteCount = 0;
  int ErrorCount = 0;
};

// The lines of a loaded log. Lines are views into the decoded text or into lines made in
// memory (a header, a mended end line, a new record), so a log of a million lines costs
// one text buffer and one view per line. Neither copyable nor movable: the views point
// into the object itself.
class TLogLines {
 public:
  TLogLines() = default;
  TLogLines(const TLogLines&) = delete;
  TLogLines& operator=(const TLogLines&) = delete;

  // Replaces everything by the lines of Text (split at CR LF, CR or LF).
  void SetText(std::string text);
  // Keeps Line in the object and returns a view of it for Lines.
  std::string_view Keep(std::string line);
  void Add(std::string line) { Lines.push_back(Keep(std::move(line))); }

  size_t Size() const { return Lines.size(); }
  std::string_view operator[](size_t index) const { return Lines[index]; }

  std::vector<std::string_view> Lines;

 private:
  std::string FText;
  std::deque<std::string> FKept;
};

// Entry counts of one record.
struct TLogCounts {
  int Copy = 0;
  int Error = 0;
  int Mirroring = 0;
};

// A streamed record cut short by a crash or kill: lines [Header, KeepEnd) stay, a torn
// final line is dropped, and ClosingLine (empty for a bare header, which is dropped
// whole) ends the record.
struct TLogRepair {
  size_t KeepEnd = 0;
  std::string ClosingLine;
};

// Where one record lies among the lines, found by one walk over it.
struct TLogRecord {
  size_t Header = 0;  // the record header line
  size_t Next = 0;    // one past the record's last line
  bool IsStreamed = false;
  TLogCounts Counts;
  std::optional<TLogRepair> Repair;
};

class TBackupLog {
 public:
  virtual ~TBackupLog();
  TBackupLog(const TBackupLog&) = delete;
  TBackupLog& operator=(const TBackupLog&) = delete;

  // Settings the caller makes before use. The lists stay the caller's; the log fills
  // them when it reads and only reads them when it writes.
  void SetLogFileName(const std::string& value) { FLogFileName = value; }
  const std::string& LogFileName() const { return FLogFileName; }
  void SetDataFileName(const std::string& value) { FDataFileName = value; }
  const std::string& DataFileName() const { return FDataFileName; }
  void SetCopyFileList(TFileInfoList* list) { FCopyFileList = list; }
  TFileInfoList* CopyFileList() const { return FCopyFileList; }
  void SetErrorFileList(TFileInfoList* list) { FErrorFileList = list; }
  TFileInfoList* ErrorFileList() const { return FErrorFileList; }
  void SetMirroringFileList(TFileInfoList* list) { FMirroringFileList = list; }
  TFileInfoList* MirroringFileList() const { return FMirroringFileList; }
  // Most records kept; 0 (or less) keeps every record.
  void SetHistoryTimes(int32_t value) { FHistoryTimes = value; }
  int32_t HistoryTimes() const { return FHistoryTimes; }
  // Elapsed time of the run as a duration in days.
  void SetBackupTime(TDateTime value) { FBackupTime = value; }
  TDateTime BackupTime() const { return FBackupTime; }
  void SetErrorNo(TErrorNoBeforBackup value) { FErrorNo = value; }
  TErrorNoBeforBackup ErrorNo() const { return FErrorNo; }
  // The message of an error that ended the run (empty for none): written as field 8 of a
  // summary record's header and after the end time of a streamed record's end line, where
  // readers that know only seven fields pass over it. Read back with the record.
  void SetErrorMessage(const std::string& value) { FErrorMessage = value; }
  const std::string& ErrorMessage() const { return FErrorMessage; }
  // Byte totals of the record last read.
  int64_t CopyFileSize() const { return FCopyFileSize; }
  int64_t ErrorFileSize() const { return FErrorFileSize; }
  int64_t MirroringFileSize() const { return FMirroringFileSize; }
  // The clock that dates records (the current local time unless a test fixes it).
  void SetClock(TClock clock) { FClock = std::move(clock); }

  // Adds a summary record built from the settings, dropping the oldest records beyond
  // HistoryTimes, and saves the whole file. Throws TKivError (kLogBrokenMessage) when
  // the existing log cannot be followed, TSystemError when it cannot be read or saved;
  // the file on disk is then unchanged.
  void Write();

  // Loads record Times (0 = the oldest) among the records of settings file LBKName
  // (every record when empty) into the lists, BackupTime, the byte totals and ErrorNo.
  // Nothing is read when no record matches. Throws TKivError when the file is missing
  // ("<path>が開けません") or cannot be followed.
  void Read(int32_t times, const std::string& lbkName);

  // Rows of the records of LBKName (all when empty), oldest first.
  void GetLogListView(std::vector<TLogListRow>& rows, const std::string& lbkName);

  // "すべてを表示", then every settings file name in file order, each once (compared
  // without ASCII case), empty names left out.
  void GetLBKNameList(std::vector<std::string>& list);

  // Number of records in the file.
  int GetLogDataCount();

  // True when Item came from the record last read and its path failed
  // IsTrustedLogFileName. Valid until the next Read or GetLogListView.
  bool IsUntrusted(const TFileInfo* item) const { return FUntrusted.count(item) != 0; }
  int UntrustedCount() const { return static_cast<int>(FUntrusted.size()); }

 protected:
  explicit TBackupLog(TFileSystem& fileSystem);

  TFileSystem& FileSystem() { return FFileSystem; }
  TDateTime NowTime() const { return NowBy(FClock); }
  // The current time as the log writes it ("yyyy/mm/dd hh:nn:ss").
  std::string NowText() const;
  // The record header: date-time, settings file name, elapsed time, three byte totals,
  // ErrorNo and, when IsWithMessage and there is one, ErrorMessage; the two-field form
  // when the elapsed time cannot be written.
  std::string RecordHeader(const std::string& dateTime, TDateTime elapsed, int64_t copySize,
                           int64_t errorSize, int64_t mirroringSize,
                           bool isWithMessage = true) const;

  // Finds the end of the record whose header is line Header, counting its entries on the
  // way. A summary record is crossed by its section counts, without visiting its lines.
  // Throws ELogFormatError when the record cannot be followed.
  virtual TLogRecord SkipLogData(const TLogLines& lines, size_t header);
  // Reads the record into the lists and the read-back values.
  virtual void ReadLogData(const TLogLines& lines, const TLogRecord& record);

  // Reads the whole file into Lines (nothing when it does not exist and MustExist is
  // false), brings an old layout up to date and inserts a missing file header.
  void LoadLog(TLogLines& lines, bool mustExist);
  // Walks every record once and mends streamed records cut short by a crash (in memory).
  std::vector<TLogRecord> ScanRecords(TLogLines& lines);
  // Drops the oldest records so that one more leaves HistoryTimes records.
  void CutHistory(TLogLines& lines, const std::vector<TLogRecord>& records) const;
  // Saves Lines in UTF-16 LE with a byte-order mark, every line ended by CR LF.
  void SaveLog(const TLogLines& lines);

  // Frees the items of the three lists and forgets the untrusted marks.
  void ClearFileLists();
  // Makes an item for a path read from a log and appends it to List (when set).
  TBackupFileInfo* AddItem(TFileInfoList* list, std::string_view path, int64_t size);
  void SetReadBack(TDateTime backupTime, int64_t copySize, int64_t errorSize,
                   int64_t mirroringSize);
  void SetReadErrorNo(TErrorNoBeforBackup value) { FErrorNo = value; }
  void SetReadErrorMessage(std::string_view value) { FErrorMessage.assign(value); }

 private:
  void CheckLogVersion(TLogLines& lines);
  void ConvertOldLog(TLogLines& lines);

  TFileSystem& FFileSystem;
  TClock FClock;
  std::string FLogFileName;
  std::string FDataFileName;
  TFileInfoList* FCopyFileList = nullptr;
  TFileInfoList* FErrorFileList = nullptr;
  TFileInfoList* FMirroringFileList = nullptr;
  int32_t FHistoryTimes = 0;
  TDateTime FBackupTime = 0;
  TErrorNoBeforBackup FErrorNo = beNoError;
  std::string FErrorMessage;
  int64_t FCopyFileSize = 0;
  int64_t FErrorFileSize = 0;
  int64_t FMirroringFileSize = 0;
  std::unordered_set<const TFileInfo*> FUntrusted;
  // Folder of the last item read: consecutive log lines mostly share their folder.
  TFolderRef FLastFolder;
};

// Helpers the record readers share.
namespace logtext {

// Field Index (0-based) of a TAB-separated line; empty when the line has fewer.
std::string_view Field(std::string_view line, size_t index);
size_t FieldCount(std::string_view line);
// True when the line's first field is exactly Word.
bool FirstFieldIs(std::string_view line, std::string_view word);
// Whole decimal numbers (an optional sign, nothing else); false when malformed.
bool TryInt64(std::string_view text, int64_t& value);
bool TryInt32(std::string_view text, int32_t& value);
int32_t Int32(std::string_view text);  // throws ELogFormatError
int64_t Int64(std::string_view text);  // throws ELogFormatError
// True when the line is a record header ("【date-time】" first field).
bool IsRecordHeader(std::string_view line);

}  // namespace logtext

}  // namespace kiv
