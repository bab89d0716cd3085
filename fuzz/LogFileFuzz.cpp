// The log reader on arbitrary bytes: summary records with any counts, streamed records
// with or without "<END>", old layouts, any encoding. Whatever a reader could follow, the
// two writers (the whole-file summary write and the streamed append) must leave readable.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "engine/records/FileInfoList.h"
#include "log/MemorySavingLog.h"
#include "platform/KivError.h"
#include "settings/DateTime.h"

namespace {

struct TLists {
  kiv::TFileInfoList Copy;
  kiv::TFileInfoList Error;
  kiv::TFileInfoList Mirroring;
};

void Attach(kiv::TMemorySavingLog& log, TLists& lists, const std::string& path) {
  log.SetLogFileName(path);
  log.SetDataFileName("/home/u/fuzz.lbk");
  log.SetCopyFileList(&lists.Copy);
  log.SetErrorFileList(&lists.Error);
  log.SetMirroringFileList(&lists.Mirroring);
  log.SetClock([] { return kiv::EncodeDateTime(2024, 3, 5, 7, 8, 9); });
}

// Every reading entry point; false when the log was refused as broken. With OnlyLast the
// records before the last one need only be followed, not read: a writer keeps a damaged old
// record as it stands.
bool ReadAll(const std::string& path, bool onlyLast = false) {
  TLists lists;
  kiv::TMemorySavingLog log;
  Attach(log, lists, path);
  try {
    const int count = log.GetLogDataCount();
    std::vector<kiv::TLogListRow> rows;
    log.GetLogListView(rows, "");
    std::vector<std::string> names;
    log.GetLBKNameList(names);
    if (count > 0) {
      log.Read(count - 1, "");
      if (!onlyLast) {
        log.Read(0, "");
        if (names.size() > 1) log.Read(0, names[1]);
      }
    }
    return true;
  } catch (const kiv::TKivError& error) {
    kiv::fuzz::Note("read", error);
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = kiv::fuzz::WriteInput(data, size, "Log.txt");
  const bool readable = ReadAll(path);

  // A summary record added by a normal run.
  {
    TLists lists;
    kiv::TMemorySavingLog log;
    Attach(log, lists, path);
    auto item = std::make_unique<kiv::TBackupFileInfo>();
    item->SetFileName("/src/", "a", "b.txt");
    item->Size = 5;
    lists.Copy.Add(std::move(item));
    log.SetHistoryTimes(size > 0 ? data[0] % 4 : 0);
    log.SetBackupTime(1.0 / 24);
    bool written = true;
    try {
      log.Write();
    } catch (const kiv::TKivError& error) {
      kiv::fuzz::Note("write", error);
      written = false;
    }
    if (readable && (!written || !ReadAll(path))) __builtin_trap();
    if (written && !ReadAll(path, true)) __builtin_trap();  // the new record reads back
  }

  // A streamed record of a memory-saving run appended to the same bytes.
  path = kiv::fuzz::WriteInput(data, size, "Log.txt");
  {
    TLists lists;
    kiv::TMemorySavingLog log;
    Attach(log, lists, path);
    bool written = true;
    try {
      log.Open();
      kiv::TBackupFileInfo item;
      item.SetFileName("/src/", "", "c\td.txt");
      item.Size = 7;
      log.WriteCopied(item);
      item.Attr = 5;
      log.WriteFailed(item);
      log.WriteDeleted(item);
      log.Close();
    } catch (const kiv::TKivError& error) {
      kiv::fuzz::Note("append", error);
      written = false;
    }
    // Appending never reads the old records, so only a log that could be followed must
    // still be followed afterwards. A file torn inside its last line is mended for the
    // tears our own writes can leave (a prefix of a line); arbitrary bytes at a tear are
    // only required not to crash.
    const bool isUtf16 = size >= 2 && data[0] == 0xFF && data[1] == 0xFE;
    const bool endsWhole = size % 2 == 0 && size >= 6 && data[size - 4] == '\r' &&
                           data[size - 3] == 0 && data[size - 2] == '\n' && data[size - 1] == 0;
    if (readable && (!isUtf16 || endsWhole) && (!written || !ReadAll(path))) __builtin_trap();
  }
  return 0;
}
