/*
 * Keeps the recent-file list as a vector with the newest entry at index 0, and FMax bounds it only
 * when Append or SetMax runs. Load fills it from the numbered keys through ReadNumberedList. Save
 * re-reads the target file under a folder lock and rewrites only those keys, so other keys in the
 * file survive.
 */
#include "settings/HistoryMenu.h"

#include <algorithm>

#include "platform/ErrorCode.h"
#include "platform/KivError.h"
#include "settings/IniFile.h"

namespace kiv {
namespace {

constexpr const char* kSection = "File";
constexpr const char* kCountKey = "HistoryFileNum";
constexpr const char* kLinePrefix = "HistoryFile";

// "/a/b.ini" gives "/a" and "/b.ini" gives "/". A bare name gives empty, so Save creates no folder
// for it.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    return {};
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

int THistoryMenuList::IndexOf(const std::string& path) const {
  const auto found = std::find(FItems.begin(), FItems.end(), path);
  return found == FItems.end() ? -1 : static_cast<int>(found - FItems.begin());
}

void THistoryMenuList::SetMax(int max) {
  FMax = std::max(max, 0);
  if (Count() > FMax) {
    FItems.resize(FMax);
  }
}

void THistoryMenuList::Append(const std::string& path) {
  if (path.empty()) {
    return;
  }
  if (const int index = IndexOf(path); index >= 0) {
    // Moves the found entry to the front and shifts the ones before it down by one: [a,b,c] with
    // "c" becomes [c,a,b]. The count does not change, so no cut is needed.
    std::rotate(FItems.begin(), FItems.begin() + index, FItems.begin() + index + 1);
    return;
  }
  FItems.insert(FItems.begin(), path);
  // With FMax 0 the list is empty again right after the insert.
  if (Count() > FMax) {
    FItems.resize(FMax);
  }
}

bool THistoryMenuList::Remove(const std::string& path) {
  const int index = IndexOf(path);
  if (index < 0) {
    return false;
  }
  FItems.erase(FItems.begin() + index);
  return true;
}

void THistoryMenuList::Load(const std::string& fileName, TFileSystem& fileSystem) {
  const TIniFile ini(fileName, TTextEncoding::teUtf16LE, fileSystem);
  FItems.clear();
  // Reading stops at the first missing numbered key, so a gap ends the list early.
  for (std::string& path : ReadNumberedList(ini, kSection, kCountKey, kLinePrefix)) {
    if (!path.empty()) {
      FItems.push_back(std::move(path));
    }
  }
}

void THistoryMenuList::Save(const std::string& fileName, TFileSystem& fileSystem) const {
  if (const std::string folder = FolderOf(fileName); !folder.empty()) {
    if (const int code = fileSystem.CreateDirs(folder); code != 0) {
      throw MakeSystemError("フォルダを作成できません", folder, code);
    }
  }
  // Read now, under the folder's lock: the window state and other writers' keys share
  // this file and stay as they are on disk.
  TFolderLock lock(fileName);
  TIniFile ini(fileName, TTextEncoding::teUtf16LE, fileSystem);
  // Load takes over the existing file's own encoding; this forces UTF-16 LE whatever the file held
  // before.
  ini.SetEncoding(TTextEncoding::teUtf16LE);
  // Clears every stored "HistoryFileN" first: if 5 were stored and 3 are written now, HistoryFile3
  // and HistoryFile4 would otherwise stay.
  DeleteNumberedKeys(ini, kSection, kLinePrefix);
  ini.WriteInteger(kSection, kCountKey, Count());
  for (int i = 0; i < Count(); ++i) {
    ini.WriteString(kSection, kLinePrefix + std::to_string(i), FItems[i]);
  }
  ini.UpdateFile();
}

}  // namespace kiv
