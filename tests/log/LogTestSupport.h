#pragma once
// Shared pieces of the log tests: a log in a temporary folder with a clock the test
// sets, records to put into it, and the file's lines read without the code under test.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "engine/records/FileInfoList.h"
#include "log/MemorySavingLog.h"
#include "platform/TextCodec.h"
#include "settings/DateTime.h"

namespace kiv::test {

inline std::unique_ptr<TBackupFileInfo> MakeItem(const std::string& base, const std::string& relative,
                                                 const std::string& name, int64_t size,
                                                 int32_t attr = 0) {
  auto item = std::make_unique<TBackupFileInfo>();
  item->SetFileName(base, relative, name);
  item->Size = size;
  item->Attr = attr;
  return item;
}

// The lines of a log file, checked to be UTF-16 LE with a byte-order mark and a final
// CR LF.
inline std::vector<std::string> LogFileLines(const std::string& path) {
  const std::string bytes = ReadBytes(path);
  EXPECT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE") << "byte-order mark";
  EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string("\r\0\n\0", 4)) << "last CR LF";
  return SplitLines(Utf16LEToUtf8(bytes.substr(2)));
}

inline void WriteLogFileLines(const std::string& path, const std::vector<std::string>& lines) {
  WriteBytes(path, EncodeUtf16LELines(lines));
}

class TLogFixture : public ::testing::Test {
 protected:
  TLogFixture() : FLogPath(FDir / "Log.txt") {}

  // A log with every list attached and the test's clock.
  std::unique_ptr<TMemorySavingLog> NewLog(TFileSystem& fileSystem = TFileSystem::Default()) {
    auto log = std::make_unique<TMemorySavingLog>(fileSystem);
    log->SetLogFileName(FLogPath);
    log->SetCopyFileList(&FCopy);
    log->SetErrorFileList(&FError);
    log->SetMirroringFileList(&FMirroring);
    log->SetClock([this] { return FNow; });
    return log;
  }

  // Writes a summary record of settings file LbkName with one copied file.
  void WriteSummary(const std::string& lbkName, int32_t historyTimes = 0) {
    TFileInfoList copy;
    copy.Add(MakeItem("/src/", "", lbkName + ".txt", 7));
    auto log = NewLog();
    log->SetDataFileName("/settings/" + lbkName);
    log->SetCopyFileList(&copy);
    log->SetErrorFileList(nullptr);
    log->SetMirroringFileList(nullptr);
    log->SetHistoryTimes(historyTimes);
    log->Write();
    FNow += 1.0 / 24;
  }

  // Streams a record of settings file LbkName with one line of each kind.
  void WriteStreamed(const std::string& lbkName) {
    auto log = NewLog();
    log->SetDataFileName("/settings/" + lbkName);
    log->Open();
    log->WriteCopied(*MakeItem("/src/", "", "ok.txt", 10));
    log->WriteFailed(*MakeItem("/src/", "", "err.txt", 20, 5));
    log->WriteDeleted(*MakeItem("/dst/", "", "del.txt", 30));
    log->Close();
    FNow += 1.0 / 24;
  }

  std::vector<std::string> RecordNames() {
    std::vector<TLogListRow> rows;
    NewLog()->GetLogListView(rows, "");
    std::vector<std::string> names;
    for (const TLogListRow& row : rows) {
      names.push_back(row.LBKName);
    }
    return names;
  }

  TTempDir FDir;
  std::string FLogPath;
  TDateTime FNow = EncodeDateTime(2024, 3, 5, 7, 8, 9);
  TFileInfoList FCopy;
  TFileInfoList FError;
  TFileInfoList FMirroring;
};

}  // namespace kiv::test
