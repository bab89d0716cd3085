#include "log/MemorySavingLog.h"

#include <cerrno>
#include <stdexcept>

#include "platform/ErrorCode.h"
#include "platform/TextCodec.h"

namespace kiv {

namespace {

constexpr std::string_view kStartWord = "<START>";
constexpr std::string_view kEndWord = "<END>";
const std::string kByteOrderMark = "\xFF\xFE";
const std::string kLineEnd16("\r\0\n\0", 4);

enum class TEntryKind { ekNone, ekCopy, ekError, ekDelete };

TEntryKind EntryKind(std::string_view line) {
  if (logtext::FirstFieldIs(line, "OK")) {
    return TEntryKind::ekCopy;
  }
  if (logtext::FirstFieldIs(line, "ERR")) {
    return TEntryKind::ekError;
  }
  if (logtext::FirstFieldIs(line, "DEL")) {
    return TEntryKind::ekDelete;
  }
  return TEntryKind::ekNone;
}

// True when an entry line is whole: its size (and an error code, when there is one)
// are numbers. Only the last line of a record cut short is checked, to find a torn one.
bool IsWholeEntryLine(std::string_view line) {
  const TEntryKind kind = EntryKind(line);
  if (kind == TEntryKind::ekNone || logtext::FieldCount(line) < 3) {
    return false;
  }
  int64_t size = 0;
  int32_t code = 0;
  return logtext::TryInt64(logtext::Field(line, 2), size) &&
         (kind != TEntryKind::ekError || logtext::FieldCount(line) < 4 ||
          logtext::TryInt32(logtext::Field(line, 3), code));
}

std::string EntryLine(const char* kind, const TFileInfo& item) {
  return std::string(kind) + "\t" + EscapeLogFileName(item.FileName()) + "\t" +
         std::to_string(item.Size);
}

}  // namespace

TMemorySavingLog::TMemorySavingLog(TFileSystem& fileSystem) : TBackupLog(fileSystem) {}

TMemorySavingLog::~TMemorySavingLog() {
  try {
    Close();
  } catch (...) {
    // A destructor cannot report; the next reader closes the record instead.
  }
}

// ---------------------------------------------------------------------------------------
// Streamed writing

void TMemorySavingLog::Open() {
  Close();
  if (!FileSystem().Exists(LogFileName())) {
    CreateLogFile();
  }
  PrepareForAppend();
  try {
    const std::string now = NowText();
    // The error that may end the run is not known yet: it goes on the end line.
    WriteBytes(Utf8ToUtf16LE(RecordHeader(now, 0, 0, 0, 0, false) + "\r\n" + std::string(kStartWord) +
                             "\t" + now + "\r\n"));
  } catch (...) {
    FStream.reset();
    throw;
  }
}

void TMemorySavingLog::WriteDataStr(const std::string& value) {
  std::string line;
  line.reserve(value.size() + 2);
  for (char c : value) {
    if (c == '\r') {
      line += "[0D]";
    } else if (c == '\n') {
      line += "[0A]";
    } else {
      line += c;
    }
  }
  WriteLine(line);
}

void TMemorySavingLog::WriteCopied(const TFileInfo& item) { WriteDataStr(EntryLine("OK", item)); }

void TMemorySavingLog::WriteFailed(const TFileInfo& item) {
  WriteDataStr(EntryLine("ERR", item) + "\t" + std::to_string(item.Attr));
}

void TMemorySavingLog::WriteDeleted(const TFileInfo& item) {
  WriteDataStr(EntryLine("DEL", item));
}

void TMemorySavingLog::Close() {
  if (!FStream) {
    return;
  }
  std::string endLine = std::string(kEndWord) + "\t" + NowText();
  if (!ErrorMessage().empty()) {
    endLine += "\t" + std::to_string(static_cast<int>(ErrorNo())) + "\t" +
               LogMessageField(ErrorMessage());
  }
  try {
    WriteLine(endLine);
  } catch (...) {
    FStream.reset();
    throw;
  }
  const std::unique_ptr<TAppendFile> stream = std::move(FStream);
  if (const int code = stream->Close(); code != 0) {
    throw MakeSystemError("ログファイルに書き込めません", LogFileName(), code);
  }
}

void TMemorySavingLog::CreateLogFile() {
  SaveWholeFile(FileSystem(), LogFileName(),
                              kByteOrderMark + Utf8ToUtf16LE(std::string(kLogFileHeader) + "\r\n"));
}

void TMemorySavingLog::OpenStream() {
  // Append mode: every write lands at the end, whatever was read before it.
  if (const int code = FileSystem().OpenAppendFile(LogFileName(), FStream); code != 0) {
    throw MakeSystemError("ログファイルが開けません", LogFileName(), code);
  }
}

void TMemorySavingLog::PrepareForAppend() {
  const auto fileSize = [this]() -> long {
    uint64_t size = 0;
    if (const int code = FStream->Size(size); code != 0) {
      throw MakeSystemError("ログファイルが開けません", LogFileName(), code);
    }
    return static_cast<long>(size);
  };
  const auto readAt = [this](long offset, size_t count) {
    std::string bytes(count, '\0');
    size_t done = 0;
    int code = FStream->ReadAt(static_cast<uint64_t>(offset), bytes.data(), count, done);
    if (code == 0 && done != count) code = kErrorHandleEof;
    if (code != 0) throw MakeSystemError("ログファイルが開けません", LogFileName(), code);
    return bytes;
  };

  // The file header's first field and its TAB, as the file holds them after the mark.
  const std::string_view header = kLogFileHeader;
  const std::string headerWord = Utf8ToUtf16LE(std::string(header.substr(0, header.find('\t') + 1)));
  const auto hasHeader = [&](long size) {
    return size >= static_cast<long>(2 + headerWord.size()) &&
           readAt(2, headerWord.size()) == headerWord;
  };

  OpenStream();
  long size = fileSize();
  if (size > 0 &&
      (size < 2 || readAt(0, 2) != kByteOrderMark || (size > 2 && !hasHeader(size)))) {
    // Lines in UTF-16 appended to a file in another encoding (an old CP932 log, a UTF-8
    // one) would be unreadable, and so would a streamed record after records of the old
    // layout, which has no file header: bring the file to the current form once, through
    // the safe whole-file replacement, and append to that.
    FStream.reset();
    TLogLines lines;
    LoadLog(lines, true);
    SaveLog(lines);
    OpenStream();
    size = fileSize();
  }
  if (size <= 2) {
    // An empty file gets its file header, as a new one would.
    WriteBytes((size == 0 ? kByteOrderMark : std::string()) +
               Utf8ToUtf16LE(std::string(kLogFileHeader) + "\r\n"));
    return;
  }
  // A run killed in the middle of a line leaves the file without its final CR LF, maybe
  // with half a UTF-16 unit: finish that line so the new record starts on its own one.
  std::string finish;
  if (size % 2 != 0) {
    finish += '\0';
  } else if (readAt(size - 4, 4) == kLineEnd16) {
    return;
  }
  finish += kLineEnd16;
  WriteBytes(finish);
}

void TMemorySavingLog::WriteBytes(const std::string& bytes) {
  if (!FStream) {
    throw std::logic_error("the log has no open record");
  }
  // Written at once, unbuffered: lines of a run that is killed later are already in the
  // file.
  if (const int code = FStream->Write(bytes); code != 0) {
    throw MakeSystemError("ログファイルに書き込めません", LogFileName(), code);
  }
}

void TMemorySavingLog::WriteLine(const std::string& utf8) {
  WriteBytes(Utf8ToUtf16LE(utf8 + "\r\n"));
}

// ---------------------------------------------------------------------------------------
// Streamed records in the readers

TLogRecord TMemorySavingLog::SkipLogData(const TLogLines& lines, size_t header) {
  const size_t start = header + 1;
  if (logtext::IsRecordHeader(lines[header])) {
    // The run died while starting its record (Open writes the header and the start line
    // at once): the header stands alone, or with a torn start line, at the end of the
    // file or before the record of the next run, which appends after it. Such a record
    // holds nothing and is dropped; no summary record has a header followed by a header.
    // A line end torn between its CR and LF leaves a blank line when the next run
    // finishes it.
    const auto skipBlank = [&lines](size_t i) {
      while (i < lines.Size() && lines[i].empty()) ++i;
      return i;
    };
    size_t after = skipBlank(start);
    if (after < lines.Size() && lines[after].size() < kStartWord.size() &&
        kStartWord.substr(0, lines[after].size()) == lines[after]) {
      after = skipBlank(after + 1);
    }
    if (after >= lines.Size() || logtext::IsRecordHeader(lines[after])) {
      TLogRecord record;
      record.Header = header;
      record.Next = after;
      record.IsStreamed = true;
      record.Repair = TLogRepair{header, std::string()};
      return record;
    }
  }
  if (start >= lines.Size() || !logtext::FirstFieldIs(lines[start], kStartWord)) {
    return TBackupLog::SkipLogData(lines, header);
  }

  TLogRecord record;
  record.Header = header;
  record.IsStreamed = true;
  size_t j = start + 1;
  for (; j < lines.Size(); ++j) {
    const std::string_view line = lines[j];
    switch (EntryKind(line)) {
      case TEntryKind::ekCopy:
        ++record.Counts.Copy;
        continue;
      case TEntryKind::ekError:
        ++record.Counts.Error;
        continue;
      case TEntryKind::ekDelete:
        ++record.Counts.Mirroring;
        continue;
      case TEntryKind::ekNone:
        break;
    }
    if (logtext::FirstFieldIs(line, kEndWord)) {
      record.Next = j + 1;
      return record;
    }
    if (logtext::IsRecordHeader(line)) {
      break;
    }
    // Anything else carries no entry; readers pass over it.
  }

  // No end line before the next record (or the end of the file): the run that wrote
  // this record died. Close it where its last whole line is; it ends when it started,
  // as nothing tells when it really stopped.
  TLogRepair repair;
  repair.KeepEnd = j;
  while (repair.KeepEnd > start + 1 && lines[repair.KeepEnd - 1].empty()) {
    --repair.KeepEnd;
  }
  if (repair.KeepEnd > start + 1 && !IsWholeEntryLine(lines[repair.KeepEnd - 1])) {
    switch (EntryKind(lines[repair.KeepEnd - 1])) {
      case TEntryKind::ekCopy:
        --record.Counts.Copy;
        break;
      case TEntryKind::ekError:
        --record.Counts.Error;
        break;
      case TEntryKind::ekDelete:
        --record.Counts.Mirroring;
        break;
      case TEntryKind::ekNone:
        break;
    }
    --repair.KeepEnd;
  }
  repair.ClosingLine = std::string(kEndWord) + "\t" + std::string(logtext::Field(lines[start], 1));
  record.Next = j;
  record.Repair = std::move(repair);
  return record;
}

void TMemorySavingLog::ReadLogData(const TLogLines& lines, const TLogRecord& record) {
  if (!record.IsStreamed) {
    TBackupLog::ReadLogData(lines, record);
    return;
  }
  const std::string_view header = lines[record.Header];
  TErrorNoBeforBackup errorNo = beNoError;
  int32_t number = 0;
  if (logtext::FieldCount(header) >= 7 && logtext::TryInt32(logtext::Field(header, 6), number) &&
      number >= 0 && number <= 255) {
    errorNo = static_cast<TErrorNoBeforBackup>(number);
  }

  int64_t sizes[3] = {0, 0, 0};
  const std::string_view startText = logtext::Field(lines[record.Header + 1], 1);
  std::string_view endText;
  std::string_view errorMessage;
  for (size_t j = record.Header + 2; j < record.Next; ++j) {
    const std::string_view line = lines[j];
    const TEntryKind kind = EntryKind(line);
    if (kind == TEntryKind::ekNone) {
      if (logtext::FirstFieldIs(line, kEndWord)) {
        endText = logtext::Field(line, 1);
        // An error that ended the run: its number and message follow the end time.
        if (logtext::FieldCount(line) >= 4 && logtext::TryInt32(logtext::Field(line, 2), number) &&
            number >= 0 && number <= 255) {
          errorNo = static_cast<TErrorNoBeforBackup>(number);
          errorMessage = logtext::Field(line, 3);
        }
      }
      continue;
    }
    const int64_t size = logtext::Int64(logtext::Field(line, 2));
    const std::string_view path = logtext::Field(line, 1);
    switch (kind) {
      case TEntryKind::ekCopy:
        AddItem(CopyFileList(), path, size);
        sizes[0] += size;
        break;
      case TEntryKind::ekError: {
        TBackupFileInfo* item = AddItem(ErrorFileList(), path, size);
        // An error line written without its code reads as code 0.
        if (logtext::FieldCount(line) >= 4) {
          const int32_t code = logtext::Int32(logtext::Field(line, 3));
          if (item != nullptr) {
            item->Attr = code;
          }
        }
        sizes[1] += size;
        break;
      }
      case TEntryKind::ekDelete:
        AddItem(MirroringFileList(), path, size);
        sizes[2] += size;
        break;
      case TEntryKind::ekNone:
        break;
    }
  }
  // Start and end times are written by this log itself; one that does not read back
  // (a hand-edited file) leaves the elapsed time at 0 rather than hiding the record.
  TDateTime started = 0;
  TDateTime ended = 0;
  TDateTime elapsed = 0;
  if (TryStrToDateTime(startText, started) && TryStrToDateTime(endText, ended) &&
      ended > started) {
    elapsed = ended - started;
  }
  SetReadBack(elapsed, sizes[0], sizes[1], sizes[2]);
  SetReadErrorNo(errorNo);
  SetReadErrorMessage(errorMessage);
}

}  // namespace kiv
