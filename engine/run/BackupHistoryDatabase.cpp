#include "engine/run/BackupHistoryDatabase.h"

#include <charconv>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/AsciiCase.h"
#include "platform/ErrorCode.h"
#include "platform/FileSystem.h"
#include "platform/KivError.h"
#include "platform/SystemInfo.h"
#include "platform/TextCodec.h"

namespace kiv {

namespace {

// The folder with exactly one trailing separator ("/" stays "/").
std::string WithSeparator(const std::string& folder) {
  if (!folder.empty() && folder.back() == '/') return folder;
  return folder + "/";
}

// A stored folder must be absolute and made of real names only: a ".." or "." part or an
// empty part in the middle would let a listed record name a file outside the entry's
// destination, and mirroring would delete it there.
bool IsSafeFolderPath(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  size_t start = 1;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;  // "//" too
    start = end + 1;
  }
  return true;
}

bool IsSafeName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

bool IsSafeRecord(const TFileInfo& record) {
  return IsSafeName(record.Name()) && IsSafeFolderPath(record.Path());
}

// The platform's conversion error for a field that is not a number.
[[noreturn]] void ThrowConversion(std::string_view text) {
  throw TKivError("'" + std::string(text) + "' は有効な整数値ではありません");
}

template <typename T>
bool ParseInteger(std::string_view text, T& value) {
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (first != last && *first == '+') ++first;
  const auto [ptr, ec] = std::from_chars(first, last, value);
  return ec == std::errc() && ptr == last && first != last;
}

// 1980-01-01 00:00:00, the first packed date-time.
constexpr int64_t kFirstDosDateTime = (1 << 21) | (1 << 16);

template <typename T>
T ToInteger(std::string_view text) {
  T value{};
  if (!ParseInteger(text, value)) ThrowConversion(text);
  return value;
}

}  // namespace

TBackupHistoryDatabase::TBackupHistoryDatabase(TFileSystem& fs) : FFs(fs) {
  FFileName = TSystemInfo::Default().ProgramFolder() + "/" + kBackupHistoryDBName;
}

TBackupHistoryDatabase::TBackupHistoryDatabase()
    : TBackupHistoryDatabase(TFileSystem::Default()) {}

TBackupHistoryDatabase::~TBackupHistoryDatabase() {
  if (FLoadThread.joinable()) FLoadThread.join();
  // The sort thread stops as its owner goes.
}

void TBackupHistoryDatabase::StartLoad() {
  WaitLoaded();
  FLoadThread = std::thread([this] {
    try {
      Load();
    } catch (...) {
      FLoadError = std::current_exception();
    }
  });
}

void TBackupHistoryDatabase::WaitLoaded() {
  if (FLoadThread.joinable()) FLoadThread.join();
  if (FLoadError) {
    FIsLoadFailed = true;
    std::rethrow_exception(std::exchange(FLoadError, nullptr));
  }
}

std::string TBackupHistoryDatabase::ChooseFileName(const std::string& explicitName,
                                                   bool isAppDataFolder,
                                                   const std::string& appDataFolder,
                                                   const std::string& programFolder) {
  if (!explicitName.empty()) return explicitName;
  return WithSeparator(isAppDataFolder ? appDataFolder : programFolder) + kBackupHistoryDBName;
}

TBackupHistoryDatabase::TLoadedFile TBackupHistoryDatabase::StatFile() {
  TLoadedFile file;
  TFileStat stat;
  if (FFs.Stat(FFileName, stat) == 0) {
    file.Exists = true;
    file.Device = stat.Device;
    file.Inode = stat.Inode;
    file.Size = stat.Size;
    file.MTimeSeconds = stat.MTimeSeconds;
    file.MTimeNanoseconds = stat.MTimeNanoseconds;
  }
  return file;
}

void TBackupHistoryDatabase::Load() {
  FinishSort(false);
  FDBFileList.Clear();
  FLoadedFile = StatFile();
  std::string bytes;
  try {
    bytes = FFs.ReadWholeFile(FFileName);
  } catch (const TSystemError&) {
    return;  // no database yet: every fast-check entry sees an empty destination
  }
  const std::string text = DecodeText(bytes).Text;
  bytes.clear();
  const std::vector<std::string_view> lines = SplitLineViews(text);
  FDBFileList.Reserve(lines.size());
  const std::string prefix = FFolder.empty() ? std::string() : WithSeparator(FFolder);
  // Records of one folder follow each other, so one folder object per run of lines.
  std::string lastPath;
  TFolderRef lastFolder;
  std::string_view fields[5];
  // The file keeps local date-times; the records hold instants.
  auto times = std::make_unique<TFileTimeConverter>();
  for (const std::string_view line : lines) {
    int count = 0;
    size_t start = 0;
    while (count < 5) {
      const size_t tab = line.find('\t', start);
      if (tab == std::string_view::npos || count == 4) {
        fields[count++] = line.substr(start);
        break;
      }
      fields[count++] = line.substr(start, tab - start);
      start = tab + 1;
    }
    if (count < 5) {
      if (line.empty()) continue;
      ThrowConversion(std::string_view());  // a field is missing
    }
    const std::string_view path = fields[0];
    const std::string_view name = fields[1];
    const int64_t size = ToInteger<int64_t>(fields[2]);
    const int32_t attr = ToInteger<int32_t>(fields[4]);
    int64_t packed = 0;
    TDateTime time = 0;
    const bool isNumber = ParseInteger(fields[3], packed);
    // Earlier versions wrote 0 for a file dated outside 1980..2107; it reads as the first
    // day the form holds, where such a file is now stored, instead of stopping every run.
    if (isNumber && packed == 0) packed = kFirstDosDateTime;
    if (!isNumber || packed < INT32_MIN || packed > INT32_MAX ||
        !TryDosDateTimeToDateTime(static_cast<uint32_t>(static_cast<int32_t>(packed)), time)) {
      std::string fileName(path);
      if (!fileName.empty() && fileName.back() != '/') fileName += '/';
      fileName += name;
      throw TKivError(
          "高速ファイルチェックDBのファイル更新日時が壊れています\r\n"
          "以下のファイルの更新日時が壊れていないかご確認ください\r\n" +
          fileName + "\r\n日付: " + std::string(fields[3]));
    }
    if (!IsSafeFolderPath(path) || !IsSafeName(name)) continue;
    if (!lastFolder || path != lastPath) {
      lastPath.assign(path);
      // Without a folder, a root-level record keeps its folder (with separator) as the
      // base, so its file name has no doubled separator and matches a scan's.
      if (!prefix.empty() && AsciiStartsWithText(lastPath + "/", prefix)) {
        std::string relative = (lastPath + "/").substr(prefix.size());
        while (!relative.empty() && relative.back() == '/') relative.pop_back();
        lastFolder = MakeFolder(prefix, relative);
      } else if (lastPath.back() == '/') {
        lastFolder = MakeFolder(lastPath, std::string());
      } else {
        lastFolder = MakeFolder(std::string(), lastPath);
      }
    }
    auto record = std::make_unique<TBackupFileInfo>();
    record->SetFolder(lastFolder);
    record->SetName(std::string(name));
    record->Size = size;
    record->MTime = times->FromLocal(time);
    record->Attr = attr;
    FDBFileList.Add(std::move(record));
  }
}

void TBackupHistoryDatabase::Save() {
  WaitLoaded();
  FinishSort(false);
  std::vector<std::string> lines;
  lines.reserve(FDBFileList.Count());
  std::string line;
  auto times = std::make_unique<TFileTimeConverter>();
  for (const auto& record : FDBFileList) {
    line.clear();
    line += record->Path();
    line += '\t';
    line += record->Name();
    line += '\t';
    line += std::to_string(record->Size);
    line += '\t';
    // A time the form cannot hold is stored as its nearer end (ClampToDosRange), which
    // readers of every version accept.
    line += std::to_string(static_cast<int32_t>(
        DateTimeToDosDateTime(times->ToLocal(ClampToDosRange(record->MTime)))));
    line += '\t';
    line += std::to_string(record->Attr);
    lines.push_back(line);
  }
  FFs.WriteWholeFile(FFileName, EncodeUtf16LELines(lines));
  FLoadedFile = StatFile();
}

void TBackupHistoryDatabase::SetFolder(const std::string& folder) {
  FFolder = folder;
  if (folder.empty()) return;
  const std::string prefix = WithSeparator(folder);
  const auto base = std::make_shared<const std::string>(prefix);
  // Folder objects are shared by the records of one folder: re-base each object once.
  std::unordered_map<const TFolderPath*, TFolderRef> rebased;
  for (const auto& record : FDBFileList) {
    const TFolderRef& old = record->Folder();
    auto found = rebased.find(old.get());
    if (found == rebased.end()) {
      TFolderRef replacement;
      std::string path = old->Path();
      if (path.empty() || path.back() != '/') path += '/';
      if (AsciiStartsWithText(path, prefix)) {
        std::string relative = path.substr(prefix.size());
        while (!relative.empty() && relative.back() == '/') relative.pop_back();
        if (*old->BasePath != prefix || old->RelativePath != relative) {
          replacement = MakeFolder(base, std::move(relative));
        }
      }
      found = rebased.emplace(old.get(), std::move(replacement)).first;
    }
    if (found->second) record->SetFolder(found->second);
  }
}

void TBackupHistoryDatabase::GetFileInfo() {
  if (FFileInfoList == nullptr) return;
  const std::string prefix = WithSeparator(FFolder);
  // The test depends only on the folder, so it is made once per folder object.
  std::unordered_map<const TFolderPath*, bool> listed;
  for (const auto& record : FDBFileList) {
    const TFolderPath* folder = record->Folder().get();
    auto found = listed.find(folder);
    if (found == listed.end()) {
      std::string path = folder->Path();
      bool take;
      if (FIsSubFolder) {
        if (path.empty() || path.back() != '/') path += '/';
        take = AsciiStartsWithText(path, prefix);
      } else {
        take = SameName(path, prefix);
      }
      found = listed.emplace(folder, take).first;
    }
    if (!found->second) continue;
    auto copy = std::make_unique<TBackupFileInfo>();
    copy->Assign(static_cast<const TFileInfo&>(*record));
    copy->BackupInfo = FBackupInfo;
    FFileInfoList->Add(std::move(copy));
  }
}

void TBackupHistoryDatabase::ListFolder(const std::string& folder, TFileInfoList& list,
                                        bool isSubFolder, const TBackupInfo* backupInfo) {
  WaitLoaded();
  SetFolder(folder);
  FFileInfoList = &list;
  FIsSubFolder = isSubFolder;
  FBackupInfo = backupInfo;
  GetFileInfo();
  FFileInfoList = nullptr;
}

void TBackupHistoryDatabase::AddBackupFileList(const TFileInfoList& list) {
  TFileInfoList added;  // appended after the loop, so the lookups stay on a sorted list
  struct TNameLess {
    bool operator()(const std::string& a, const std::string& b) const {
      return CompareName(a, b) < 0;
    }
  };
  std::map<std::string, TBackupFileInfo*, TNameLess> addedByName;  // a file given twice
  for (const auto& given : list) {
    if (!IsSafeRecord(*given)) continue;
    std::string fileName = given->FileName();
    TBackupFileInfo* record = FDBFileList.GetFileName(fileName);
    if (record == nullptr) {
      const auto found = addedByName.find(fileName);
      if (found != addedByName.end()) record = found->second;
    }
    if (record != nullptr) {
      record->Assign(static_cast<const TFileInfo&>(*given));
    } else {
      auto copy = std::make_unique<TBackupFileInfo>();
      copy->Assign(static_cast<const TFileInfo&>(*given));
      addedByName.emplace(std::move(fileName), copy.get());
      added.Add(std::move(copy));
    }
  }
  FDBFileList.Append(added);
}

void TBackupHistoryDatabase::DelBackupFileList(const TFileInfoView& list) {
  std::unordered_set<const TBackupFileInfo*> gone;
  for (const TBackupFileInfo* given : list) {
    int index = 0;
    if (given != nullptr && FDBFileList.FindFileName(given->FileName(), index)) {
      gone.insert(FDBFileList.Items(index));
    }
  }
  if (gone.empty()) return;
  const bool sorted = FDBFileList.IsSortedFileName();
  FDBFileList.RemoveIf([&](const TBackupFileInfo& record) { return gone.count(&record) > 0; });
  FDBFileList.SetIsThreadSortFileName(sorted);  // removing keeps the order
}

void TBackupHistoryDatabase::ResetBuilding() {
  const std::string prefix = WithSeparator(FFolder);
  const bool sorted = FDBFileList.IsSortedFileName();
  FDBFileList.RemoveIf([&](const TBackupFileInfo& record) {
    const std::string path = record.Path();
    return FIsSubFolder ? path.compare(0, prefix.size(), prefix) == 0 : path == prefix;
  });
  FDBFileList.SetIsThreadSortFileName(sorted);
  TFileInfoList scanned;
  TFolderInfo scanner;
  scanner.FileSystem = &FFs;
  scanner.Name = FFolder;
  scanner.IsSubFolder = FIsSubFolder;
  scanner.IsSilent = FIsSilent;
  scanner.FileInfoList = &scanned;
  scanner.GetInfo();
  AddBackupFileList(scanned);
}

void TBackupHistoryDatabase::DeleteFile() {
  const int code = FFs.DeleteFile(FFileName);
  if (code != 0) throw TSystemError(SystemErrorMessage(code), code);
}

void TBackupHistoryDatabase::StartSort() {
  WaitLoaded();
  FinishSort(false);
  FSortThread = std::make_unique<TThreadSortFileInfoList>(&FDBFileList, true);
}

void TBackupHistoryDatabase::FinishSort(bool isCopied) {
  if (!FSortThread) return;
  if (isCopied) {
    if (FSortThread->WaitFor()) FDBFileList.SetIsThreadSortFileName(true);
  } else {
    FSortThread->Terminate();
    FSortThread->WaitFor();
  }
  FSortThread.reset();
}

bool TBackupHistoryDatabase::UpdateAfterRun(const TFileInfoView& deleted,
                                            const TFileInfoList& copied) {
  WaitLoaded();
  if (deleted.empty() && copied.Count() == 0) {
    FinishSort(false);
    return false;
  }
  // Two runs of one settings file would each rewrite the list they loaded, and the later
  // save would drop the earlier run's changes.
  const TFolderLock lock(FFileName);
  if (StatFile() != FLoadedFile) {
    Load();  // another run's save: its records, then this run's changes on top
  } else {
    FinishSort(copied.Count() > 0);
  }
  DelBackupFileList(deleted);
  AddBackupFileList(copied);
  Save();
  return true;
}

}  // namespace kiv
