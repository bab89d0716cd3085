/*
 * Writes and reads desktop-entry launcher files and finds the folder of an application from its
 * launcher. CreateShortcut splits the argument text (SplitCommandLine), joins target and arguments
 * into an Exec value (DesktopExecValue) and writes the file through TFileSystem. GetShortcutTarget
 * reverses this with ReadDesktopKey and DesktopExecWords. FindApplicationFolder searches the roots
 * given at construction depth-first for a matching entry, reads its program and turns it into a
 * folder with ProgramFolder, which searches PATH for a bare name. Default builds its roots once,
 * on first use.
 */
#include "platform/DesktopEntry.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "platform/AsciiCase.h"
#include "platform/FileSystem.h"
#include "platform/SystemInfo.h"

namespace kiv {

namespace {

// Examples: "a" gives "", "/a" gives "/", and "/a/b" gives "/a".
std::string FolderOf(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Desktop-file string escapes: backslash, line breaks, tabs and a leading blank.
std::string EscapeString(const std::string& text) {
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    switch (text[i]) {
      case '\\': result += "\\\\"; break;
      case '\n': result += "\\n"; break;
      case '\t': result += "\\t"; break;
      case '\r': result += "\\r"; break;
      // Only a blank at the start needs \s, because value reading skips leading blanks; later
      // blanks stay literal.
      case ' ': result += i == 0 ? "\\s" : " "; break;
      default: result += text[i];
    }
  }
  return result;
}

std::string UnescapeString(const std::string& text) {
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept.
    if (text[i] != '\\' || i + 1 == text.size()) {
      result += text[i];
      continue;
    }
    switch (text[++i]) {
      case 's': result += ' '; break;
      case 'n': result += '\n'; break;
      case 't': result += '\t'; break;
      case 'r': result += '\r'; break;
      case '\\': result += '\\'; break;
      // An unknown escape keeps both characters, so "\q" stays "\q".
      default:
        result += '\\';
        result += text[i];
    }
  }
  return result;
}

// Characters that make a word of Exec= need double quotes.
bool NeedsQuotes(const std::string& word) {
  if (word.empty()) return true;
  // An empty word is quoted so that it stays a word ("") in the Exec value.
  return word.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string::npos;
}

// "%%" -> "%", field codes (%f, %U, %i, ...) removed; anything else kept.
std::string ExpandPercent(const std::string& word) {
  std::string result;
  for (std::size_t i = 0; i < word.size(); ++i) {
    // A lone "%" at the end of the word is kept.
    if (word[i] == '%' && i + 1 < word.size()) {
      const char next = word[i + 1];
      if (next == '%') {
        result += '%';
        ++i;
        continue;
      }
      // Any ASCII letter after "%" counts as a field code and is dropped together with the "%".
      if ((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z')) {
        ++i;
        continue;
      }
    }
    result += word[i];
  }
  return result;
}

// Undoes ExpandPercent in advance: "50%" is written as "50%%" and read back as "50%".
std::string DoublePercent(const std::string& word) {
  std::string result;
  for (char c : word) {
    result += c;
    if (c == '%') result += '%';
  }
  return result;
}

// Value of Key in the [Desktop Entry] group of a desktop file; false when absent.
bool ReadDesktopKey(const std::string& file, const std::string& key, std::string& value) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::string line;
  bool inGroup = false;
  while (std::getline(in, line)) {
    // Accepts files with CR LF line ends.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // Only keys between "[Desktop Entry]" and the next group header count, and the first
      // matching key wins.
      inGroup = line == "[Desktop Entry]";
      continue;
    }
    if (!inGroup) continue;
    std::string::size_type equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string name = line.substr(0, equals);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    if (name != key) continue;
    std::string::size_type start = line.find_first_not_of(" \t", equals + 1);
    value = start == std::string::npos ? std::string() : line.substr(start);
    return true;
  }
  return false;
}

// Folder holding the program Target: its own folder, or for a bare name the first folder
// of $PATH that holds it as an executable file.
std::string ProgramFolder(const std::string& target) {
  if (target.find('/') != std::string::npos) return FolderOf(target);
  const char* pathVariable = std::getenv("PATH");
  // Used only when PATH is not set at all.
  std::string searchPath = pathVariable ? pathVariable : "/usr/local/bin:/usr/bin:/bin";
  std::string::size_type start = 0;
  // Using <= lets an empty last segment through; empty segments are skipped, not taken as the
  // current folder.
  while (start <= searchPath.size()) {
    std::string::size_type colon = searchPath.find(':', start);
    const std::string::size_type length =
        colon == std::string::npos ? std::string::npos : colon - start;
    std::string folder = searchPath.substr(start, length);
    if (!folder.empty()) {
      const std::string candidate = folder + "/" + target;
      struct stat st {};
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          ::access(candidate.c_str(), X_OK) == 0) {
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        return folder;
      }
    }
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return std::string();
}

// Depth-first search in name order; real subfolders are entered, linked ones are not, so
// that a link loop cannot trap the search.
bool FindEntry(const std::string& folder, const std::string& fileName,
               const std::string& wantedPath, std::string& found) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return false;
  std::vector<std::string> names;
  {
    // The folder is listed and closed before any recursion, so deep trees never hold more than one
    // open directory.
    std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, &::closedir);
    while (const dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(std::move(name));
    }
  }
  // Byte-order sorting makes the first match independent of the order readdir returns.
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    const std::string path = folder + "/" + name;
    struct stat st {};
    // lstat reports a link to a folder as a link, not S_ISDIR, so it is not entered; a link whose
    // name matches can still be found.
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (FindEntry(path, fileName, wantedPath, found)) return true;
      continue;
    }
    // FileName arrives upper-cased, so the name is compared in ASCII upper case.
    if (AsciiUpperCase(name) != fileName) continue;
    // WantedPath may match anywhere in the path: "Office/Writer" needs "OFFICE/WRITER" inside the
    // upper-cased path.
    if (!wantedPath.empty() && AsciiUpperCase(path).find(wantedPath) == std::string::npos) continue;
    found = path;
    return true;
  }
  return false;
}

}  // namespace

std::string DesktopExecValue(const std::vector<std::string>& words) {
  std::string value;
  for (const auto& word : words) {
    if (!value.empty()) value += ' ';
    std::string text = DoublePercent(word);
    if (NeedsQuotes(word)) {
      std::string quoted = "\"";
      for (char c : text) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
      }
      text = quoted + "\"";
    }
    value += text;
  }
  // The string escapes apply on top of the quoting: a backslash becomes "\\\\".
  std::string escaped = EscapeString(value);
  return escaped;
}

std::vector<std::string> DesktopExecWords(const std::string& value) {
  // The string escapes are undone before quotes are parsed, the reverse of the order
  // DesktopExecValue applies them.
  const std::string text = UnescapeString(value);
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ' || text[i] == '\t' || text[i] == '\n') {
      ++i;
      continue;
    }
    std::string word;
    bool quoted = false;
    if (text[i] == '"') {
      quoted = true;
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        // Inside quotes a backslash takes the next character literally.
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        word += text[i];
      }
      // When the closing quote is missing, i passes the end and the outer loop stops.
      ++i;  // closing quote
    } else {
      for (; i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\n'; ++i) {
        word += text[i];
      }
    }
    std::string expanded = ExpandPercent(word);
    // A word that was only a field code stands for the files the launcher would pass.
    if (expanded.empty() && !quoted && !word.empty()) continue;
    // A quoted empty word ("") is kept as an empty argument.
    words.push_back(std::move(expanded));
  }
  return words;
}

// Splits argument text at blanks and tabs outside double quotes; \" gives a literal quote and
// other backslashes stay. For example, a "b c" "" gives a, b c and an empty word, because a quote
// alone starts a word.
std::vector<std::string> SplitCommandLine(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  bool inQuotes = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' && i + 1 < text.size() && text[i + 1] == '"') {
      word += '"';
      inWord = true;
      ++i;
    } else if (c == '"') {
      inQuotes = !inQuotes;
      inWord = true;
    } else if ((c == ' ' || c == '\t') && !inQuotes) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

TDesktopEntries& TDesktopEntries::Default() {
  // XDG_DATA_HOME is used only when it is an absolute path; otherwise the home folder's
  // .local/share takes its place.
  static TLinuxDesktopEntries entries = [] {
    TSystemInfo& system = TSystemInfo::Default();
    std::string dataHome = system.EnvironmentValue("XDG_DATA_HOME");
    if (dataHome.empty() || dataHome[0] != '/') dataHome = system.HomeFolder() + "/.local/share";
    std::vector<std::string> roots = {dataHome + "/applications", "/usr/share/applications",
                                      "/usr/local/share/applications"};
    // The special folder is added after the application folders, so those are searched first.
    const std::string desktop = system.SpecialFolder("デスクトップ");
    if (!desktop.empty()) roots.push_back(desktop);
    return TLinuxDesktopEntries(std::move(roots));
  }();
  return entries;
}

TLinuxDesktopEntries::TLinuxDesktopEntries(std::vector<std::string> searchRoots)
    : FSearchRoots(std::move(searchRoots)) {}

bool TLinuxDesktopEntries::CreateShortcut(const std::string& folder, const std::string& name,
                                          const std::string& target,
                                          const std::string& arguments) {
  if (folder.empty() || name.empty() || target.empty()) return false;
  std::vector<std::string> words = {target};
  // Target is the first Exec word, followed by the words of Arguments as SplitCommandLine parses
  // them.
  for (auto& argument : SplitCommandLine(arguments)) words.push_back(std::move(argument));
  std::string content = "[Desktop Entry]\n";
  content += "Type=Application\n";
  content += "Name=" + EscapeString(name) + "\n";
  content += "Exec=" + DesktopExecValue(words) + "\n";
  const std::string workFolder = FolderOf(target);
  // The working folder is the target's folder; a bare program name gets no Path line.
  if (!workFolder.empty()) content += "Path=" + EscapeString(workFolder) + "\n";

  TFileSystem& files = TFileSystem::Default();
  if (files.CreateDirs(folder) != 0) return false;
  const std::string path = folder + "/" + name + ".desktop";
  try {
    // A write failure becomes false rather than an exception.
    files.WriteWholeFile(path, content);
  } catch (const std::exception&) {
    return false;
  }
  // Launchers on the desktop start only when they are executable.
  files.SetMode(path, 0755);
  return true;
}

std::string TLinuxDesktopEntries::GetShortcutTarget(const std::string& desktopFile) {
  std::string exec;
  if (!ReadDesktopKey(desktopFile, "Exec", exec)) return std::string();
  std::vector<std::string> words = DesktopExecWords(exec);
  // The first Exec word is the program; an empty or missing Exec gives "".
  return words.empty() ? std::string() : words.front();
}

std::string TLinuxDesktopEntries::FindApplicationFolder(const std::string& name) {
  std::string wanted = name;
  // Backslashes count as separators: "Office\Writer" looks for WRITER.DESKTOP with OFFICE/WRITER
  // in its path.
  std::replace(wanted.begin(), wanted.end(), '\\', '/');
  if (wanted.empty()) return std::string();
  const std::string::size_type slash = wanted.rfind('/');
  const std::string entryName = slash == std::string::npos ? wanted : wanted.substr(slash + 1);
  if (entryName.empty()) return std::string();
  const std::string fileName = AsciiUpperCase(entryName + ".desktop");
  const std::string wantedPath = slash == std::string::npos ? std::string() : AsciiUpperCase(wanted);

  for (const auto& root : FSearchRoots) {
    std::string found;
    if (!FindEntry(root, fileName, wantedPath, found)) continue;
    // The first entry found decides, even when its program cannot be located.
    const std::string target = GetShortcutTarget(found);
    // A target with a "/" gives its own folder; a bare name gives the first PATH folder holding it
    // as an executable, or "".
    return target.empty() ? std::string() : ProgramFolder(target);
  }
  return std::string();
}

}  // namespace kiv
