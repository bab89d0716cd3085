/*
 * Keeps entered patterns most recent first in a file placed by ProgramFilePath. LoadFile reads
 * that file through the injected TFileSystem and drops empty lines. MoveToTop puts a pattern first
 * without duplicates and rewrites the whole file through Save, which creates the folder and writes
 * UTF-16LE lines. Save needs the name that Load or LoadFile stored; before either, it gives false.
 */
#include "ui/model/PatternHistory.h"

#include <algorithm>

#include "platform/TextCodec.h"
#include "settings/EnvironData.h"

namespace kiv {

TPatternHistory::TPatternHistory(TFileSystem& fileSystem, TSystemInfo& systemInfo)
    : FFileSystem(&fileSystem), FSystemInfo(&systemInfo) {}

std::string TPatternHistory::FileName(bool isAppDataFolder) const {
  return ProgramFilePath(*FSystemInfo, isAppDataFolder, kPatternHistoryFileName);
}

void TPatternHistory::Load(bool isAppDataFolder) { LoadFile(FileName(isAppDataFolder)); }

void TPatternHistory::LoadFile(const std::string& fileName) {
  FFileName = fileName;
  FItems.clear();
  try {
    // A read or decode error lands in the catch and leaves an empty list, but FFileName stays set,
    // so the next Save recreates the file.
    for (std::string& line : SplitLines(DecodeText(FFileSystem->ReadWholeFile(fileName)).Text)) {
      if (!line.empty()) FItems.push_back(std::move(line));
    }
  } catch (const std::exception&) {
    // A missing or unreadable history is an empty drop-down.
    FItems.clear();
  }
}

void TPatternHistory::MoveToTop(const std::string& text) {
  // A line break would split the pattern into two history lines.
  if (text.empty() || text.find_first_of("\r\n") != std::string::npos) return;
  Remove(text);
  FItems.insert(FItems.begin(), text);
  Save();
}

void TPatternHistory::Remove(const std::string& text) {
  FItems.erase(std::remove(FItems.begin(), FItems.end(), text), FItems.end());
}

bool TPatternHistory::Save() {
  if (FFileName.empty()) return false;
  try {
    const size_t slash = FFileName.find_last_of('/');
    // The check slash > 0 skips a name whose only slash is the leading one.
    if (slash != std::string::npos && slash > 0) {
      FFileSystem->CreateDirs(FFileName.substr(0, slash));  // the per-user folder may be new
    }
    SaveWholeFile(*FFileSystem, FFileName, EncodeUtf16LELines(FItems));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace kiv
