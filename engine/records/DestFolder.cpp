#include "engine/records/DestFolder.h"

#include "platform/ErrorCode.h"

namespace kiv {

namespace {

constexpr uint32_t kDefaultSourceMode = 0700;  // a source folder that cannot be read: private

std::string Join(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

uint32_t SourceModeOf(TFileSystem& fs, const std::string& source) {
  TFileStat stat;
  return fs.StatTarget(source, stat) == 0 ? stat.Mode : kDefaultSourceMode;
}

}  // namespace

uint32_t DestFolderMode(uint32_t sourceMode) { return 0700 | (sourceMode & 077); }

int MakeDestFolder(TFileSystem& fs, const std::string& sourceRoot, const std::string& destRoot,
                   std::string_view relative, std::set<std::string>* created,
                   bool isLinkReplaced) {
  if (!fs.IsDirectory(destRoot)) {
    const int code = fs.CreateDirs(destRoot, DestFolderMode(SourceModeOf(fs, sourceRoot)));
    if (code != 0) return code;
    if (created != nullptr) created->insert(destRoot);
  }
  std::string source = sourceRoot;
  std::string dest = destRoot;
  size_t start = 0;
  while (start < relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    const std::string_view component = relative.substr(start, end - start);
    start = end + 1;
    if (component.empty()) continue;
    source = Join(source, component);
    dest = Join(dest, component);
    TFileStat stat;
    int code = fs.Stat(dest, stat);
    if (code == 0 && stat.IsDirectory) continue;
    if (code == 0 && stat.IsSymlink && !isLinkReplaced) {
      return kErrorFileExists;
    }
    if (code == 0 && stat.IsSymlink) {
      // The link goes, whatever it points at; what it points at stays untouched.
      code = fs.DeleteFile(dest);
      if (code != 0) return code;
    } else if (code == 0) {
      return kErrorFileExists;  // a file where the folder should be
    }
    code = fs.CreateDir(dest, DestFolderMode(SourceModeOf(fs, source)));
    if (code != 0 && !(code == kErrorFileExists && fs.Stat(dest, stat) == 0 && stat.IsDirectory)) {
      return code;  // a folder made meanwhile by another run is as good as ours
    }
    if (code == 0 && created != nullptr) created->insert(dest);
  }
  return 0;
}

}  // namespace kiv
