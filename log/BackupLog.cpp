#include "log/BackupLog.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <set>

#include "platform/AsciiCase.h"
#include "platform/TextCodec.h"

namespace kiv {

namespace {

// The header word is the first field of the file header line; the three section words start the
// heads that SectionCount and FirstFieldIs look for.
constexpr std::string_view kHeaderWord = "KivBackupログファイル";
constexpr std::string_view kCopyHead = "コピーファイル";
constexpr std::string_view kErrorHead = "エラーファイル";
constexpr std::string_view kDeleteHead = "削除ファイル";
// The first entry GetLBKNameList returns, ahead of the real settings names.
constexpr std::string_view kAllNames = "すべてを表示";
// A record header's first field is the date enclosed in these two brackets.
constexpr std::string_view kRecordOpen = "【";
constexpr std::string_view kRecordClose = "】";
constexpr std::string_view kDateTimeFormat = "yyyy/mm/dd hh:nn:ss";

// The count of a section head ("コピーファイル" TAB n) at line Index; the head must be
// there with its own word, so that a count that does not match its lines is caught at
// the next head instead of silently reading file lines as records.
int32_t SectionCount(const TLogLines& lines, size_t index, std::string_view word) {
  // A head past the last line, or one that begins with another word, is refused just as a bad
  // count is.
  if (index >= lines.Size() || !logtext::FirstFieldIs(lines[index], word)) {
    throw ELogFormatError();
  }
  // Field 1 must be a whole integer: "コピーファイル\t3" gives 3, while "\t-1", "\t3x" or a missing count
  // throw.
  const int32_t count = logtext::Int32(logtext::Field(lines[index], 1));
  if (count < 0) {
    throw ELogFormatError();
  }
  return count;
}

// Left-pads to two digits: 7 gives "07", and 125 stays "125", so hours are never cut short.
std::string TwoDigits(int64_t value) {
  std::string text = std::to_string(value);
  return text.size() < 2 ? std::string(2 - text.size(), '0') + text : text;
}

// The file-name part of a path.
std::string_view FileNamePart(std::string_view path) {
  const size_t slash = path.rfind('/');
  // A path with no slash is its own file name.
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The old layout (no file header, two-field record headers, no deleted section) is told
// from a new log that merely starts with a two-field header (one written into an empty
// file) by what follows the first record's error section.
bool IsOldLayout(const TLogLines& lines) {
  if (logtext::FieldCount(lines[0]) != 2) {
    return false;
  }
  // A second line of "<START>" belongs to a streamed record, which only the new layout has.
  if (lines.Size() > 1 && logtext::FirstFieldIs(lines[1], "<START>")) {
    return false;
  }
  try {
    const size_t errorHead = 2 + static_cast<size_t>(SectionCount(lines, 1, kCopyHead));
    const size_t after = errorHead + 1 + static_cast<size_t>(SectionCount(lines, errorHead, kErrorHead));
    return !(after < lines.Size() && logtext::FirstFieldIs(lines[after], kDeleteHead));
  } catch (const ELogFormatError&) {
    return true;  // the conversion reports what is wrong with it
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Text helpers

namespace logtext {

// Zero-based fields between tabs: Field("a\tb\tc", 1) is "b", and asking past the last field, as
// Field("a", 3), gives an empty view.
std::string_view Field(std::string_view line, size_t index) {
  size_t start = 0;
  for (size_t i = 0; i < index; ++i) {
    const size_t tab = line.find('\t', start);
    if (tab == std::string_view::npos) {
      return {};
    }
    start = tab + 1;
  }
  const size_t tab = line.find('\t', start);
  return line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
}

size_t FieldCount(std::string_view line) {
  // An empty line counts as one empty field, so the count is always the number of tabs plus one.
  size_t count = 1;
  for (char c : line) {
    if (c == '\t') {
      ++count;
    }
  }
  return count;
}

// The word must be the whole first field: "削除ファイルX" does not match "削除ファイル".
bool FirstFieldIs(std::string_view line, std::string_view word) {
  return line.size() >= word.size() && line.compare(0, word.size(), word) == 0 &&
         (line.size() == word.size() || line[word.size()] == '\t');
}

// One leading '+' is skipped, and from_chars takes a '-'. Empty text, a bare "+", spaces, trailing
// characters or a value out of T's range fail and leave Value unchanged.
template <typename T>
static bool TryInteger(std::string_view text, T& value) {
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (first != last && *first == '+') {
    ++first;
  }
  T parsed = 0;
  const auto [end, error] = std::from_chars(first, last, parsed);
  if (first == last || error != std::errc() || end != last) {
    return false;
  }
  value = parsed;
  return true;
}

bool TryInt64(std::string_view text, int64_t& value) { return TryInteger(text, value); }
bool TryInt32(std::string_view text, int32_t& value) { return TryInteger(text, value); }

// Int32 and Int64 turn every refusal of the Try forms into ELogFormatError, which readers report
// as a damaged log.
int32_t Int32(std::string_view text) {
  int32_t value = 0;
  if (!TryInt32(text, value)) {
    throw ELogFormatError();
  }
  return value;
}

int64_t Int64(std::string_view text) {
  int64_t value = 0;
  if (!TryInt64(text, value)) {
    throw ELogFormatError();
  }
  return value;
}

bool IsRecordHeader(std::string_view line) {
  const std::string_view first = Field(line, 0);
  // The size test needs at least "【】", so a lone bracket cannot pass as both the opening and the
  // closing one.
  return first.size() >= kRecordOpen.size() + kRecordClose.size() &&
         first.substr(0, kRecordOpen.size()) == kRecordOpen &&
         first.substr(first.size() - kRecordClose.size()) == kRecordClose;
}

}  // namespace logtext

// ---------------------------------------------------------------------------------------
// Free functions

std::string ErrorNoBeforBackupText(TErrorNoBeforBackup errorNo) {
  const int index = static_cast<int>(errorNo);
  // An error number at or past the message count gives an empty text.
  return index < kErrorNoBeforBackupCount ? ErrorNoBeforBackupMessage[index] : std::string();
}

// Tab, CR and LF become "[09]", "[0D]" and "[0A]", so a name stays one field on one line:
// "c\td.txt" is written as "c[09]d.txt".
std::string EscapeLogFileName(std::string_view name) {
  std::string text;
  text.reserve(name.size());
  for (char c : name) {
    switch (c) {
      case '\t':
        text += "[09]";
        break;
      case '\r':
        text += "[0D]";
        break;
      case '\n':
        text += "[0A]";
        break;
      default:
        text += c;
    }
  }
  return text;
}

std::string LogMessageField(std::string_view message) {
  std::string text;
  text.reserve(message.size());
  for (size_t i = 0; i < message.size(); ++i) {
    const char c = message[i];
    // A CR LF pair becomes one space, and each other tab, CR or LF becomes one space: "a\r\nb\tc"
    // gives "a b c".
    if (c == '\r' && i + 1 < message.size() && message[i + 1] == '\n') continue;  // CR LF: one
    text += (c == '\t' || c == '\r' || c == '\n') ? ' ' : c;
  }
  return text;
}

// Only an absolute path with no NUL and no "." or ".." component passes. Empty components, as in
// "//" or after a trailing slash, are allowed, and "/a/../b" fails.
bool IsTrustedLogFileName(std::string_view path) {
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos) {
    return false;
  }
  size_t start = 1;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) {
      slash = path.size();
    }
    const std::string_view part = path.substr(start, slash - start);
    if (part == "." || part == "..") {
      return false;
    }
    start = slash + 1;
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// TLogLines

void TLogLines::SetText(std::string text) {
  // The text is moved in before splitting so that Lines view the member's buffer. Views taken from
  // an earlier text, kept lines included, are no longer valid afterwards.
  FText = std::move(text);
  FKept.clear();
  Lines = SplitLineViews(FText);
}

// Stores a line made in memory, such as a converted deleted head or a closing line, and returns a
// view that Lines can hold until the next SetText.
std::string_view TLogLines::Keep(std::string line) {
  FKept.push_back(std::move(line));
  return FKept.back();
}

// ---------------------------------------------------------------------------------------
// TBackupLog

TBackupLog::TBackupLog(TFileSystem& fileSystem) : FFileSystem(fileSystem) {}

TBackupLog::~TBackupLog() = default;

std::string TBackupLog::NowText() const {
  return FormatDateTime(kDateTimeFormat, NowTime());
}

std::string TBackupLog::RecordHeader(const std::string& dateTime, TDateTime elapsed,
                                     int64_t copySize, int64_t errorSize,
                                     int64_t mirroringSize, bool isWithMessage) const {
  std::string header = std::string(kRecordOpen) + dateTime + std::string(kRecordClose) + "\t" +
                       EscapeLogFileName(FileNamePart(FDataFileName));
  // An elapsed time that is no duration at all (not finite, negative, beyond any hour
  // count) cannot be written; the record then keeps only its date and settings file.
  const double milliseconds = elapsed * 86400000.0;
  // Example: elapsed 1/24 day is 3600000 ms, giving "01:00:00". A run of 100 hours gives
  // "100:00:00".
  if (!std::isfinite(milliseconds) || milliseconds < 0 ||
      milliseconds >= static_cast<double>(std::numeric_limits<int32_t>::max()) * 3600000.0) {
    return header;
  }
  // The time is rounded to milliseconds and then truncated to whole seconds.
  const int64_t seconds = std::llround(milliseconds) / 1000;
  header += "\t" + TwoDigits(seconds / 3600) + ":" + TwoDigits(seconds / 60 % 60) + ":" +
            TwoDigits(seconds % 60);
  // The sizes come from the lists' Size() and the error number from FErrorNo. A message is added
  // only when asked for and not empty.
  header += "\t" + std::to_string(copySize) + "\t" + std::to_string(errorSize) + "\t" +
            std::to_string(mirroringSize) + "\t" + std::to_string(static_cast<int>(FErrorNo));
  if (isWithMessage && !FErrorMessage.empty()) header += "\t" + LogMessageField(FErrorMessage);
  return header;
}

void TBackupLog::Write() {
  // Two runs ending at the same moment would each read the log, add their record and
  // replace the file, and the later replacement would drop the earlier record.
  const TFolderLock lock(SaveTarget(FFileSystem, FLogFileName));
  TLogLines lines;
  const bool exists = FFileSystem.Exists(FLogFileName);
  if (exists) {
    // The log is loaded with mustExist false. ScanRecords may rebuild the lines around mended
    // records, and its positions are what CutHistory erases by.
    LoadLog(lines, false);
    if (lines.Size() > 0) {
      const std::vector<TLogRecord> records = ScanRecords(lines);
      CutHistory(lines, records);
    }
    // An existing empty file is left without a file header; readers add it in memory.
  } else {
    lines.Lines.push_back(kLogFileHeader);
  }

  // A missing list writes a size of 0 and a section head with count 0 and no lines.
  const auto listSize = [](const TFileInfoList* list) { return list ? list->Size() : 0; };
  lines.Add(RecordHeader(NowText(), FBackupTime, listSize(FCopyFileList),
                         listSize(FErrorFileList), listSize(FMirroringFileList)));

  const auto addSection = [&lines](std::string_view head, const TFileInfoList* list,
                                   bool withCode) {
    lines.Add(std::string(head) + "\t" + std::to_string(list ? list->Count() : 0));
    if (list == nullptr) {
      return;
    }
    for (const auto& item : *list) {
      std::string line = EscapeLogFileName(item->FileName());
      if (withCode) {
        // Only error lines carry a second field: the item's Attr, which ReadLogData reads back.
        line += "\t" + std::to_string(item->Attr);
      }
      lines.Add(std::move(line));
    }
  };
  addSection(kCopyHead, FCopyFileList, false);
  addSection(kErrorHead, FErrorFileList, true);
  addSection(kDeleteHead, FMirroringFileList, false);

  SaveLog(lines);
}

// Times counts records from the oldest in the file, counting only those whose settings name equals
// lbkName byte for byte when one is given. If no record has that index, the lists stay cleared.
void TBackupLog::Read(int32_t times, const std::string& lbkName) {
  ClearFileLists();
  TLogLines lines;
  LoadLog(lines, true);
  int32_t j = 0;
  for (const TLogRecord& record : ScanRecords(lines)) {
    if (!lbkName.empty() && logtext::Field(lines[record.Header], 1) != lbkName) {
      continue;
    }
    if (j == times) {
      ReadLogData(lines, record);
      return;
    }
    ++j;
  }
}

void TBackupLog::GetLogListView(std::vector<TLogListRow>& rows, const std::string& lbkName) {
  ClearFileLists();
  rows.clear();
  TLogLines lines;
  LoadLog(lines, true);
  for (const TLogRecord& record : ScanRecords(lines)) {
    const std::string_view header = lines[record.Header];
    const std::string_view name = logtext::Field(header, 1);
    if (!lbkName.empty() && name != lbkName) {
      continue;
    }
    TLogListRow row;
    const std::string_view first = logtext::Field(header, 0);
    // A header without brackets still gets a row, with its whole first field as the date.
    if (logtext::IsRecordHeader(header)) {
      row.DateTime = first.substr(kRecordOpen.size(),
                                  first.size() - kRecordOpen.size() - kRecordClose.size());
    } else {
      row.DateTime = first;
    }
    row.LBKName = name;
    row.CopyCount = record.Counts.Copy;
    row.DeleteCount = record.Counts.Mirroring;
    row.ErrorCount = record.Counts.Error;
    rows.push_back(std::move(row));
  }
}

void TBackupLog::GetLBKNameList(std::vector<std::string>& list) {
  list.clear();
  list.emplace_back(kAllNames);
  TLogLines lines;
  LoadLog(lines, true);
  // Names differing only in ASCII letter case are listed once, under the first spelling met. Empty
  // names are skipped.
  std::set<std::string> seen;  // names with ASCII letters folded
  for (const TLogRecord& record : ScanRecords(lines)) {
    const std::string_view name = logtext::Field(lines[record.Header], 1);
    if (name.empty()) {
      continue;
    }
    if (seen.insert(AsciiUpperCase(name)).second) {
      list.emplace_back(name);
    }
  }
}

// Counts records after the same load and scan the readers use, so a missing or damaged log throws
// here too.
int TBackupLog::GetLogDataCount() {
  TLogLines lines;
  LoadLog(lines, true);
  return static_cast<int>(ScanRecords(lines).size());
}

void TBackupLog::LoadLog(TLogLines& lines, bool mustExist) {
  if (!FFileSystem.Exists(FLogFileName)) {
    // Readers need the file, while Write starts from empty lines when it is missing.
    if (mustExist) {
      throw TKivError(FLogFileName + "が開けません");
    }
    lines.SetText(std::string());
    return;
  }
  lines.SetText(DecodeText(FFileSystem.ReadWholeFile(FLogFileName)).Text);
  // Decoded text that is empty gets neither a version check nor a header.
  if (lines.Size() > 0) {
    CheckLogVersion(lines);
  }
}

void TBackupLog::CheckLogVersion(TLogLines& lines) {
  // An old log is rewritten in the new layout at once, so the conversion happens on the first load
  // only.
  if (IsOldLayout(lines)) {
    ConvertOldLog(lines);
    SaveLog(lines);
  } else if (logtext::Field(lines[0], 0) != kHeaderWord) {
    // Here the header is inserted only in memory. Write saves it with the next record.
    lines.Lines.insert(lines.Lines.begin(), std::string_view(kLogFileHeader));
  }
}

// For each old record, the header, copy section and error section are kept as views, followed by
// one shared "削除ファイル\t0" line. Blank lines between records are dropped. Counts running past the
// end throw.
void TBackupLog::ConvertOldLog(TLogLines& lines) {
  std::vector<std::string_view> converted;
  converted.reserve(lines.Size() + lines.Size() / 4 + 2);
  converted.push_back(kLogFileHeader);
  const std::string_view noDeleted = lines.Keep(std::string(kDeleteHead) + "\t0");
  size_t i = 0;
  while (i < lines.Size()) {
    if (lines[i].empty()) {
      ++i;
      continue;
    }
    converted.push_back(lines[i]);  // record header
    const size_t copyHead = i + 1;
    const size_t errorHead = copyHead + 1 + static_cast<size_t>(SectionCount(lines, copyHead, kCopyHead));
    const size_t next = errorHead + 1 + static_cast<size_t>(SectionCount(lines, errorHead, kErrorHead));
    if (next > lines.Size()) {
      throw ELogFormatError();
    }
    converted.insert(converted.end(), lines.Lines.begin() + static_cast<ptrdiff_t>(copyHead),
                     lines.Lines.begin() + static_cast<ptrdiff_t>(next));
    converted.push_back(noDeleted);
    i = next;
  }
  lines.Lines = std::move(converted);
}

// Any record whose sections SkipLogData cannot follow throws, refusing the whole log rather than
// skipping it.
std::vector<TLogRecord> TBackupLog::ScanRecords(TLogLines& lines) {
  std::vector<TLogRecord> records;
  bool mend = false;
  size_t i = 1;  // line 0 is the file header
  while (i < lines.Size()) {
    if (lines[i].empty()) {
      ++i;  // a stray blank line between records carries nothing
      continue;
    }
    TLogRecord record = SkipLogData(lines, i);
    mend = mend || record.Repair.has_value();
    i = record.Next;
    records.push_back(std::move(record));
  }
  if (!mend) {
    return records;
  }

  // Rebuild the lines once with every cut-short record closed; the records move with
  // their lines.
  std::vector<std::string_view> mended;
  mended.reserve(lines.Size() + records.size());
  std::vector<TLogRecord> kept;
  kept.reserve(records.size());
  size_t from = 0;
  for (TLogRecord& record : records) {
    mended.insert(mended.end(), lines.Lines.begin() + static_cast<ptrdiff_t>(from),
                  lines.Lines.begin() + static_cast<ptrdiff_t>(record.Header));
    from = record.Next;
    if (record.Repair && record.Repair->ClosingLine.empty()) {
      continue;  // a bare header: nothing of the record was written
    }
    const size_t end = record.Repair ? record.Repair->KeepEnd : record.Next;
    const size_t header = mended.size();
    mended.insert(mended.end(), lines.Lines.begin() + static_cast<ptrdiff_t>(record.Header),
                  lines.Lines.begin() + static_cast<ptrdiff_t>(end));
    if (record.Repair) {
      mended.push_back(lines.Keep(std::move(record.Repair->ClosingLine)));
      record.Repair.reset();
    }
    record.Header = header;
    record.Next = mended.size();
    kept.push_back(std::move(record));
  }
  mended.insert(mended.end(), lines.Lines.begin() + static_cast<ptrdiff_t>(from),
                lines.Lines.end());
  lines.Lines = std::move(mended);
  return kept;
}

// Example: with FHistoryTimes 3 and 5 records, dropped is 3 and lines from 1 up to record 3's
// header are erased. Two records remain, and the new one makes three.
void TBackupLog::CutHistory(TLogLines& lines, const std::vector<TLogRecord>& records) const {
  if (FHistoryTimes <= 0 || lines.Size() == 0) {
    return;
  }
  const size_t limit = static_cast<size_t>(FHistoryTimes);
  if (records.size() < limit) {
    return;
  }
  const size_t dropped = records.size() - limit + 1;
  // When dropped reaches the record count (a limit of 1), everything after the header goes.
  const size_t firstKept = dropped < records.size() ? records[dropped].Header : lines.Size();
  // Line 0 is the file header (inserted in memory when the file lacked it).
  lines.Lines.erase(lines.Lines.begin() + 1,
                    lines.Lines.begin() + static_cast<ptrdiff_t>(firstKept));
}

void TBackupLog::SaveLog(const TLogLines& lines) {
  // Every line, the last included, ends in CR LF. The total counts UTF-8 bytes, used only to
  // reserve the buffer.
  size_t total = 0;
  for (std::string_view line : lines.Lines) {
    total += line.size() + 2;
  }
  std::string text;
  text.reserve(total);
  for (std::string_view line : lines.Lines) {
    text += line;
    text += "\r\n";
  }
  // The file starts with the FF FE byte-order mark, followed by UTF-16LE text.
  std::string bytes = "\xFF\xFE";
  bytes += Utf8ToUtf16LE(text);
  SaveWholeFile(FFileSystem, FLogFileName, bytes);
}

TLogRecord TBackupLog::SkipLogData(const TLogLines& lines, size_t header) {
  TLogRecord record;
  record.Header = header;
  const size_t copyHead = header + 1;
  record.Counts.Copy = SectionCount(lines, copyHead, kCopyHead);
  const size_t errorHead = copyHead + 1 + static_cast<size_t>(record.Counts.Copy);
  record.Counts.Error = SectionCount(lines, errorHead, kErrorHead);
  const size_t deleteHead = errorHead + 1 + static_cast<size_t>(record.Counts.Error);
  record.Counts.Mirroring = SectionCount(lines, deleteHead, kDeleteHead);
  record.Next = deleteHead + 1 + static_cast<size_t>(record.Counts.Mirroring);
  if (record.Next > lines.Size()) {
    throw ELogFormatError();
  }
  return record;
}

void TBackupLog::ReadLogData(const TLogLines& lines, const TLogRecord& record) {
  const std::string_view header = lines[record.Header];
  const size_t fields = logtext::FieldCount(header);
  TDateTime backupTime = 0;
  int64_t sizes[3] = {0, 0, 0};
  if (fields >= 3) {
    // "h:mm:ss" with as many hour digits as needed.
    const std::string_view elapsed = logtext::Field(header, 2);
    const size_t colon = elapsed.find(':');
    // At least "h:mm:ss" must follow the hour digits. Minutes are the two characters after the
    // colon and seconds start three characters later.
    if (colon == std::string_view::npos || elapsed.size() < colon + 6) {
      throw ELogFormatError();
    }
    const int32_t hours = logtext::Int32(elapsed.substr(0, colon));
    const int32_t minutes = logtext::Int32(elapsed.substr(colon + 1, 2));
    const int32_t seconds = logtext::Int32(elapsed.substr(colon + 4, 2));
    if (hours < 0 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59) {
      throw ELogFormatError();
    }
    // Splitting the hours into hours%24 and whole days keeps the int32 product below 86400.
    // "100:30:15" gives 4 days plus 16215/86400.
    backupTime = (hours % 24 * 3600 + minutes * 60 + seconds) / 86400.0 + hours / 24;
    // A header with fewer size fields leaves the missing sizes at 0.
    for (size_t k = 0; k < 3 && 3 + k < fields; ++k) {
      sizes[k] = logtext::Int64(logtext::Field(header, 3 + k));
    }
  }
  TErrorNoBeforBackup errorNo = beNoError;
  if (fields >= 7) {
    const int32_t value = logtext::Int32(logtext::Field(header, 6));
    if (value < 0 || value > 255) {
      throw ELogFormatError();
    }
    errorNo = static_cast<TErrorNoBeforBackup>(value);
  }
  // The message field is taken exactly as written.
  FErrorMessage.assign(fields >= 8 ? logtext::Field(header, 7) : std::string_view());

  size_t line = record.Header + 1;
  const int32_t copyCount = SectionCount(lines, line, kCopyHead);
  for (int32_t k = 0; k < copyCount; ++k) {
    // Indexing with ++line stays in range because SkipLogData already checked that this record's
    // Next is within the lines.
    AddItem(FCopyFileList, lines[++line], 0);
  }
  const int32_t errorCount = SectionCount(lines, ++line, kErrorHead);
  for (int32_t k = 0; k < errorCount; ++k) {
    const std::string_view text = lines[++line];
    TBackupFileInfo* item = AddItem(FErrorFileList, logtext::Field(text, 0), 0);
    if (item != nullptr && logtext::FieldCount(text) >= 2) {
      item->Attr = logtext::Int32(logtext::Field(text, 1));
    }
  }
  const int32_t deleteCount = SectionCount(lines, ++line, kDeleteHead);
  for (int32_t k = 0; k < deleteCount; ++k) {
    AddItem(FMirroringFileList, lines[++line], 0);
  }
  // Lists and the message are filled before these are set. A throw partway leaves FErrorNo and the
  // read-back values unchanged, with the lists partly filled.
  SetReadBack(backupTime, sizes[0], sizes[1], sizes[2]);
  FErrorNo = errorNo;
}

void TBackupLog::ClearFileLists() {
  // FUntrusted points at items of these lists, and FLastFolder is the cached folder, so both are
  // cleared with them.
  FUntrusted.clear();
  FLastFolder.reset();
  for (TFileInfoList* list : {FCopyFileList, FErrorFileList, FMirroringFileList}) {
    if (list != nullptr) {
      list->Clear();
    }
  }
}

TBackupFileInfo* TBackupLog::AddItem(TFileInfoList* list, std::string_view path, int64_t size) {
  if (list == nullptr) {
    return nullptr;
  }
  // The folder part becomes the relative path and the rest the name, so that FileName()
  // gives the logged path again; a file directly below "/" keeps "/" as its base.
  const size_t slash = path.rfind('/');
  std::string_view base;
  std::string_view folder;
  std::string_view name = path;
  // "/src/a/b.txt" gives folder "/src/a" and name "b.txt", "/b.txt" gives base "/" and name
  // "b.txt", and "b.txt" keeps an empty folder.
  if (slash == 0) {
    base = "/";
    name = path.substr(1);
  } else if (slash != std::string_view::npos) {
    folder = path.substr(0, slash);
    name = path.substr(slash + 1);
  }
  // Consecutive lines in the same folder share one folder object.
  if (!FLastFolder || FLastFolder->RelativePath != folder ||
      (FLastFolder->BasePath ? *FLastFolder->BasePath : std::string()) != base) {
    FLastFolder = MakeFolder(std::string(base), std::string(folder));
  }
  auto item = std::make_unique<TBackupFileInfo>();
  item->SetFolder(FLastFolder);
  item->SetName(std::string(name));
  item->Size = size;
  TBackupFileInfo* added = item.get();
  // A path that fails the check is still listed. Its pointer is recorded in FUntrusted.
  if (!IsTrustedLogFileName(path)) {
    FUntrusted.insert(added);
  }
  list->Add(std::move(item));
  return added;
}

void TBackupLog::SetReadBack(TDateTime backupTime, int64_t copySize, int64_t errorSize,
                             int64_t mirroringSize) {
  FBackupTime = backupTime;
  FCopyFileSize = copySize;
  FErrorFileSize = errorSize;
  FMirroringFileSize = mirroringSize;
}

}  // namespace kiv
