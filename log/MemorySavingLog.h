#pragma once
// The log as every part of the suite uses it: summary records (TBackupLog) plus the
// streamed record of a memory-saving run, which is appended line by line while the run
// copies, so that a run over any number of files never holds its file lists in memory.
//
// A streamed record: the record header (date-time, settings file, "00:00:00", three
// zero totals, ErrorNo), "<START>" TAB date-time, any number of entry lines
//   "OK" TAB path TAB size | "ERR" TAB path TAB size TAB code | "DEL" TAB path TAB size
// and "<END>" TAB date-time; a run that an error ended adds TAB ErrorNo TAB message to the
// end line (ErrorMessage set before Close), which then overrides the header's number.
// Readers compute the elapsed time and byte totals from it.
//
// A record that a crash or kill left without "<END>" is closed by the next reader (in
// memory) and by the next Write (on disk): it ends before the following record header,
// a torn last line is dropped, and its end time is its start time. So one dead run never
// makes the log unreadable or every later write fail.
//
// Streamed writing only appends: the bytes already in the file are never rewritten
// (except once, when a file not in UTF-16 LE is converted before the first append,
// which goes through the whole-file replacement of TBackupLog).

#include <memory>
#include <string>

#include "log/BackupLog.h"

namespace kiv {

class TMemorySavingLog : public TBackupLog {
 public:
  explicit TMemorySavingLog(TFileSystem& fileSystem = TFileSystem::Default());
  // Closes an open record (writing its end line); errors are swallowed here.
  ~TMemorySavingLog() override;

  // Starts a streamed record: creates the log with its file header when it is missing
  // (or empty), opens it for appending and writes the record header and start line.
  // Set LogFileName (expanded), DataFileName and ErrorNo first. Throws TSystemError
  // when the file cannot be created, opened or written. An open record is closed first.
  void Open();
  // Appends one line (Value and CR LF) to the open record. A CR or LF inside Value is
  // written as "[0D]" / "[0A]" so it cannot break the record. Throws TSystemError when
  // the write fails; std::logic_error when no record is open.
  void WriteDataStr(const std::string& value);
  // The entry lines of one file, its name escaped (EscapeLogFileName): "OK" for a copied
  // file, "ERR" with the error code from Attr for a failed one, "DEL" for a deleted one.
  void WriteCopied(const TFileInfo& item);
  void WriteFailed(const TFileInfo& item);
  void WriteDeleted(const TFileInfo& item);
  // Writes "<END>" TAB the current date-time and closes the file. Nothing happens when
  // no record is open. Throws TSystemError when the write fails (the file is closed).
  void Close();
  bool IsOpen() const { return FStream != nullptr; }

 protected:
  TLogRecord SkipLogData(const TLogLines& lines, size_t header) override;
  void ReadLogData(const TLogLines& lines, const TLogRecord& record) override;

 private:
  void CreateLogFile();
  void OpenStream();
  // Makes the file ready for UTF-16 LE lines at its end: header in an empty file,
  // conversion of a file in another encoding, a torn last line finished.
  void PrepareForAppend();
  void WriteBytes(const std::string& bytes);
  void WriteLine(const std::string& utf8);

  // Opened through FileSystem(); an open record holds it.
  std::unique_ptr<TAppendFile> FStream;
};

}  // namespace kiv
