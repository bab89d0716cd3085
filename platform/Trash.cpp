#include "platform/Trash.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "platform/SystemInfo.h"

namespace kiv {

namespace {

std::string ParentOf(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string RealPath(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                        &std::free);
  return resolved ? std::string(resolved.get()) : std::string();
}

// Absolute name of the item itself: its folder with links resolved, its own name kept, so
// that trashing a link moves the link and not what it points at.
std::string AbsoluteItemPath(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  if (trimmed.empty() || trimmed == "/") return std::string();
  std::string::size_type slash = trimmed.rfind('/');
  std::string name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
  std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : trimmed.substr(0, slash));
  if (name == "." || name == "..") return std::string();
  std::string realFolder = RealPath(folder);
  if (realFolder.empty()) return std::string();
  return realFolder == "/" ? "/" + name : realFolder + "/" + name;
}

// Creates every missing folder of Path with owner-only permissions.
bool MakePrivateFolders(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  if (path != "/" && !MakePrivateFolders(ParentOf(path))) return false;
  return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

// A trash folder that someone could have planted for us must be a real folder we own.
bool IsOwnFolder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

// "a.txt" -> "a.2.txt", ".profile" -> ".profile.2", "notes" -> "notes.2".
std::string NumberedName(const std::string& name, int number) {
  std::string::size_type dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return name + "." + std::to_string(number);
  return name.substr(0, dot) + "." + std::to_string(number) + name.substr(dot);
}

std::string DeletionDate() {
  std::time_t now = std::time(nullptr);
  std::tm local {};
  ::localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (count < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(count);
  }
  return true;
}

}  // namespace

std::string TrashPercentEncode(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string result;
  for (unsigned char c : path) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                       (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
                       c == '~' || c == '/';
    if (plain) {
      result += static_cast<char>(c);
    } else {
      result += '%';
      result += kHex[c >> 4];
      result += kHex[c & 15];
    }
  }
  return result;
}

TTrash& TTrash::Default() {
  static TLinuxTrash trash = [] {
    TSystemInfo& system = TSystemInfo::Default();
    std::string dataHome = system.EnvironmentValue("XDG_DATA_HOME");
    // A relative value is invalid by the XDG rules and is ignored.
    if (!dataHome.empty() && dataHome[0] != '/') dataHome.clear();
    return TLinuxTrash(system.HomeFolder(), dataHome);
  }();
  return trash;
}

TLinuxTrash::TLinuxTrash(std::string homeFolder, std::string dataHome)
    : FHomeFolder(std::move(homeFolder)), FDataHome(std::move(dataHome)) {
  if (FDataHome.empty() && !FHomeFolder.empty()) FDataHome = FHomeFolder + "/.local/share";
}

std::string TLinuxTrash::HomeTrashFolder() const {
  return FDataHome.empty() ? std::string() : FDataHome + "/Trash";
}

bool TLinuxTrash::IsOnHomeVolume(const std::string& path) {
  struct stat item {};
  if (::lstat(path.c_str(), &item) != 0) return false;
  // The trash may not exist yet: the nearest existing folder above it decides.
  std::string folder = HomeTrashFolder();
  if (folder.empty()) return false;
  struct stat home {};
  while (::stat(folder.c_str(), &home) != 0) {
    if (folder == "/") return false;
    folder = ParentOf(folder);
  }
  return home.st_dev == item.st_dev;
}

std::string TLinuxTrash::TopDirOf(const std::string& path) {
  struct stat item {};
  if (::lstat(path.c_str(), &item) != 0) return std::string();
  std::string top = ParentOf(path);
  while (top != "/") {
    std::string parent = ParentOf(top);
    struct stat st {};
    if (::stat(parent.c_str(), &st) != 0 || st.st_dev != item.st_dev) break;
    top = parent;
  }
  return top;
}

std::string TLinuxTrash::TrashFolderFor(const std::string& path) {
  if (IsOnHomeVolume(path)) {
    const std::string folder = HomeTrashFolder();
    return MakePrivateFolders(folder) && IsOwnFolder(folder) ? folder : std::string();
  }
  const std::string top = TopDirOf(path);
  if (top.empty()) return std::string();
  const std::string base = top == "/" ? std::string() : top;
  const std::string uid = std::to_string(::getuid());

  // A shared .Trash made by the administrator counts only when it is a real folder with the
  // sticky bit, so that users cannot remove each other's subfolders.
  const std::string shared = base + "/.Trash";
  struct stat st {};
  if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0) {
    const std::string folder = shared + "/" + uid;
    if ((::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) && IsOwnFolder(folder)) {
      return folder;
    }
  }
  const std::string own = base + "/.Trash-" + uid;
  if ((::mkdir(own.c_str(), 0700) == 0 || errno == EEXIST) && IsOwnFolder(own)) return own;
  return std::string();
}

bool TLinuxTrash::MoveToTrash(const std::string& path) {
  const std::string item = AbsoluteItemPath(path);
  struct stat st {};
  if (item.empty() || ::lstat(item.c_str(), &st) != 0) return false;
  const std::string trash = TrashFolderFor(item);
  if (trash.empty()) return false;
  const std::string filesFolder = trash + "/files";
  const std::string infoFolder = trash + "/info";
  for (const auto& folder : {filesFolder, infoFolder}) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }

  const std::string baseName = item.substr(item.rfind('/') + 1);
  const std::string info = "[Trash Info]\nPath=" + TrashPercentEncode(item) +
                           "\nDeletionDate=" + DeletionDate() + "\n";
  for (int number = 1; number < 100000; ++number) {
    const std::string name = number == 1 ? baseName : NumberedName(baseName, number);
    const std::string infoPath = infoFolder + "/" + name + ".trashinfo";
    // The info file is the claim on the name: whoever creates it first owns the name.
    int fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    const std::string target = filesFolder + "/" + name;
    struct stat existing {};
    if (::lstat(target.c_str(), &existing) == 0) {
      // A leftover in files/ without its info file: keep it and use another name.
      ::close(fd);
      ::unlink(infoPath.c_str());
      continue;
    }
    const bool written = WriteAll(fd, info) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(item.c_str(), target.c_str()) != 0) {
      ::unlink(infoPath.c_str());
      return false;
    }
    return true;
  }
  return false;
}

}  // namespace kiv
