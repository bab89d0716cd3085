#include "platform/SystemInfo.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace kiv {
namespace {

// Where each special folder of the "<WIN_...>" tokens lies on Linux. Settings files made
// on Windows name these folders, so every name is known; the ones without a Linux
// counterpart expand to empty and the run reports the indirect-folder error instead of
// writing somewhere the user never meant.
//
//  #  name                               Linux folder
//  0  マイドキュメント                   XDG_DOCUMENTS_DIR   (default ~/Documents)
//  1  マイミュージック                   XDG_MUSIC_DIR       (default ~/Music)
//  2  マイピクチャ                       XDG_PICTURES_DIR    (default ~/Pictures)
//  3  デスクトップ                       XDG_DESKTOP_DIR     (default ~/Desktop)
//  4  お気に入り                         empty: browsers keep bookmarks in their own stores
//  5  Cookies                            empty: likewise
//  6  Application Data                   XDG config home     (~/.config)
//  7  Local Application Data             XDG data home       (~/.local/share)
//  8  Program Files フォルダ             empty: programs are spread over /usr by package
//  9  Program Files Common フォルダ      empty
// 10  SendTo                             empty: no send-to menu folder
// 11  プログラム                         XDG data home + /applications
// 12  スタートアップ                     XDG config home + /autostart
// 13  最近使ったファイル                 empty: recent files are one list file, not a folder
// 14  スタートメニュー                   XDG data home + /applications
// 15  テンプレート                       XDG_TEMPLATES_DIR   (default ~/Templates)
// 16  インターネット一時フォルダ         empty: each browser keeps its own cache
// 17  履歴                               empty
// 18  AllUsers デスクトップ              empty: there is no desktop shared by all users
// 19  AllUsers お気に入り                empty
// 20  AllUsers Application Data          empty: no shared writable data folder for users
// 21  AllUsers スタートメニュー          /usr/share/applications
// 22  AllUsers プログラム                /usr/share/applications
// 23  AllUsers スタートアップ            /etc/xdg/autostart
// 24  AllUsers テンプレート              empty
// 25  AllUsers ドキュメント              empty: no documents folder shared by all users
// 26  AllUsers 管理ツールディレクトリ    empty
// 27  Windows ディレクトリ               empty
// 28  Windows System ディレクトリ        empty
// 29  Profile フォルダ                   $HOME
// 30  NetHood                            empty
// 31  PrintHood                          empty
constexpr std::array<std::string_view, 32> kSpecialFolderNames = {
    "マイドキュメント",
    "マイミュージック",
    "マイピクチャ",
    "デスクトップ",
    "お気に入り",
    "Cookies",
    "Application Data",
    "Local Application Data",
    "Program Files フォルダ",
    "Program Files Common フォルダ",
    "SendTo",
    "プログラム",
    "スタートアップ",
    "最近使ったファイル",
    "スタートメニュー",
    "テンプレート",
    "インターネット一時フォルダ",
    "履歴",
    "AllUsers デスクトップ",
    "AllUsers お気に入り",
    "AllUsers Application Data",
    "AllUsers スタートメニュー",
    "AllUsers プログラム",
    "AllUsers スタートアップ",
    "AllUsers テンプレート",
    "AllUsers ドキュメント",
    "AllUsers 管理ツールディレクトリ",
    "Windows ディレクトリ",
    "Windows System ディレクトリ",
    "Profile フォルダ",
    "NetHood",
    "PrintHood",
};

std::string ProcessEnvironment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? std::string(value) : std::string();
}

std::string PasswordEntryHome() {
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) {
    return entry->pw_dir;
  }
  return {};
}

// Base + Sub, or empty when Base is unknown (never a folder at the root by accident).
std::string Below(const std::string& base, const std::string& sub) {
  return base.empty() ? std::string() : base + sub;
}

std::string WithoutTrailingSeparator(std::string path) {
  while (path.size() > 1 && path.back() == '/') {
    path.pop_back();
  }
  return path;
}

// Reads the value of Key from a user-dirs.dirs file: KEY="$HOME/Folder" or KEY="/abs".
// Empty when the file or the key is missing or the value is neither form.
std::string ReadUserDirsValue(const std::string& file, const std::string& key,
                              const std::string& home) {
  std::ifstream in(file);
  if (!in) {
    return {};
  }
  std::string line;
  std::string found;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') {
      continue;
    }
    const size_t equal = line.find('=', start);
    if (equal == std::string::npos || line.compare(start, equal - start, key) != 0) {
      continue;
    }
    std::string value = line.substr(equal + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    found = value;  // the last assignment wins, as when the shell sources the file
  }
  if (found.rfind("$HOME", 0) == 0) {
    const std::string rest = found.substr(5);
    if (!rest.empty() && rest.front() != '/') {
      return {};  // "$HOMEX" is another variable
    }
    return WithoutTrailingSeparator(home + rest);
  }
  if (!found.empty() && found.front() == '/') {
    return WithoutTrailingSeparator(found);
  }
  return {};
}

}  // namespace

const std::array<std::string_view, 32>& SpecialFolderNames() { return kSpecialFolderNames; }

TSystemInfo& TSystemInfo::Default() {
  static TLinuxSystemInfo instance;
  return instance;
}

TLinuxSystemInfo::TLinuxSystemInfo() : FLookup(&ProcessEnvironment) {
  FHome = ProcessEnvironment("HOME");
  if (FHome.empty()) {
    FHome = PasswordEntryHome();
  }
  FHome = WithoutTrailingSeparator(FHome);
}

TLinuxSystemInfo::TLinuxSystemInfo(TEnvironmentLookup lookup, std::string home)
    : FLookup(std::move(lookup)), FHome(WithoutTrailingSeparator(std::move(home))) {}

std::string TLinuxSystemInfo::EnvironmentValue(const std::string& name) { return FLookup(name); }

std::string TLinuxSystemInfo::UserName() {
  std::string name = FLookup("USER");
  if (name.empty()) {
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_name) {
      name = entry->pw_name;
    }
  }
  return name;
}

std::string TLinuxSystemInfo::ComputerName() {
  char buffer[256] = {};
  if (gethostname(buffer, sizeof(buffer) - 1) != 0) {
    return {};
  }
  return buffer;
}

std::string TLinuxSystemInfo::ProgramFolder() {
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) {
      return {};
    }
    if (static_cast<size_t>(length) < buffer.size()) {
      std::string path(buffer.data(), static_cast<size_t>(length));
      const size_t slash = path.rfind('/');
      if (slash == std::string::npos) {
        return {};
      }
      return slash == 0 ? std::string("/") : path.substr(0, slash);
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string TLinuxSystemInfo::HomeFolder() { return FHome; }

std::string TLinuxSystemInfo::ConfigHome() {
  const std::string value = FLookup("XDG_CONFIG_HOME");
  // Relative values are invalid by the XDG rules and must be ignored.
  if (!value.empty() && value.front() == '/') {
    return WithoutTrailingSeparator(value);
  }
  return Below(FHome, "/.config");
}

std::string TLinuxSystemInfo::DataHome() {
  const std::string value = FLookup("XDG_DATA_HOME");
  if (!value.empty() && value.front() == '/') {
    return WithoutTrailingSeparator(value);
  }
  return Below(FHome, "/.local/share");
}

std::string TLinuxSystemInfo::UserDirectory(const std::string& key, const std::string& fallback) {
  if (FHome.empty()) {
    return {};
  }
  const std::string config = ConfigHome();
  std::string value = config.empty() ? std::string()
                                     : ReadUserDirsValue(config + "/user-dirs.dirs", key, FHome);
  if (value.empty()) {
    value = FHome + "/" + fallback;
  }
  return value;
}

std::string TLinuxSystemInfo::SpecialFolder(const std::string& name) {
  size_t index = kSpecialFolderNames.size();
  for (size_t i = 0; i < kSpecialFolderNames.size(); ++i) {
    if (kSpecialFolderNames[i] == name) {
      index = i;
      break;
    }
  }
  switch (index) {
    case 0: return UserDirectory("XDG_DOCUMENTS_DIR", "Documents");
    case 1: return UserDirectory("XDG_MUSIC_DIR", "Music");
    case 2: return UserDirectory("XDG_PICTURES_DIR", "Pictures");
    case 3: return UserDirectory("XDG_DESKTOP_DIR", "Desktop");
    case 6: return ConfigHome();
    case 7: return DataHome();
    case 11:
    case 14: return Below(DataHome(), "/applications");
    case 12: return Below(ConfigHome(), "/autostart");
    case 15: return UserDirectory("XDG_TEMPLATES_DIR", "Templates");
    case 21:
    case 22: return "/usr/share/applications";
    case 23: return "/etc/xdg/autostart";
    case 29: return FHome;
    default: return {};
  }
}

std::string TSystemInfo::WorkFolder() {
  // Relative values are invalid by the XDG rules and must be ignored, and the root is no
  // one user's folder.
  const auto base = [](const std::string& value) {
    if (value.empty() || value.front() != '/') return std::string();
    const std::string path = WithoutTrailingSeparator(value);
    return path == "/" ? std::string() : path;
  };
  // A cache on the disk rather than the runtime folder in memory: working copies are as
  // large as their archives, and the runtime folder is a small tmpfs.
  std::string cache = base(EnvironmentValue("XDG_CACHE_HOME"));
  if (cache.empty()) cache = Below(base(HomeFolder()), "/.cache");
  if (!cache.empty()) return cache + "/Trellmoor/KivBackup";
  return Below(base(EnvironmentValue("XDG_RUNTIME_DIR")), "/KivBackup");
}

std::string TLinuxSystemInfo::AppDataFolder() {
  return Below(ConfigHome(), "/Trellmoor/KivBackup");
}

long long TLinuxSystemInfo::FreePhysicalMemory() {
  std::ifstream in("/proc/meminfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("MemAvailable:", 0) == 0) {
      std::istringstream fields(line.substr(13));
      long long kilobytes = 0;
      if (fields >> kilobytes) {
        return kilobytes * 1024;
      }
      return 0;
    }
  }
  return 0;
}

}  // namespace kiv
