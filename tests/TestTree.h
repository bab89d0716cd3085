#pragma once
// Test trees declared as data: MakeTree writes one below a root, ReadTree reads one back in
// the same form, so a whole destination is checked against its expectation in one
// EXPECT_EQ, and a failure lists both trees item by item.
//
//   MakeTree(root, {{"a/b.txt", "contents"}, {"a/empty/"}, {"link", Link("a")},
//                   {"old.txt", "x", At(1600000000)}, {"run.sh", "#!", Mode(0755)}});
//   EXPECT_EQ(ReadTree(dest), (TTree{{"a/b.txt", "contents"}, {"a/empty/"}}));
//
// A path ending in "/" is a folder; parents are made as needed. Metadata is applied after
// the whole tree is written, so a folder's time survives the files written into it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"

namespace kiv::test {

enum class TItemKind { Folder, File, Link };

// What one item is: a file with its bytes, a folder, or a symbolic link to a target.
struct TContent {
  TContent() = default;  // a folder
  TContent(const char* bytes) : Kind(TItemKind::File), Bytes(bytes) {}
  TContent(std::string bytes) : Kind(TItemKind::File), Bytes(std::move(bytes)) {}

  TItemKind Kind = TItemKind::Folder;
  std::string Bytes;  // a file's contents; a link's target

  bool operator==(const TContent&) const = default;
};

// A symbolic link to Target, written as given (relative targets stay relative).
inline TContent Link(std::string target) {
  TContent content;
  content.Kind = TItemKind::Link;
  content.Bytes = std::move(target);
  return content;
}

// A last-write time (of the item itself, never of a link's target).
struct TTime {
  int64_t Seconds = 0;
  long Nanoseconds = 0;
  bool operator==(const TTime&) const = default;
};

// Metadata of an item beyond what it is; unset parts are left as the system makes them.
struct TMeta {
  std::optional<TTime> MTime;
  std::optional<uint32_t> Mode;  // permission bits (07777)
  bool operator==(const TMeta&) const = default;

  TMeta At(int64_t seconds, long nanoseconds = 0) const {
    TMeta meta = *this;
    meta.MTime = TTime{seconds, nanoseconds};
    return meta;
  }
  TMeta WithMode(uint32_t mode) const {
    TMeta meta = *this;
    meta.Mode = mode;
    return meta;
  }
};

inline TMeta At(int64_t seconds, long nanoseconds = 0) { return TMeta().At(seconds, nanoseconds); }
inline TMeta Mode(uint32_t mode) { return TMeta().WithMode(mode); }

// One item of a tree: its path relative to the root ("a/b.txt", "a/empty/"), what it is,
// and its metadata.
struct TTreeItem {
  TTreeItem(std::string path, TContent content = {}, TMeta meta = {})
      : Path(std::move(path)), Content(std::move(content)), Meta(std::move(meta)) {
    // A folder is spelled with its separator, so a file and a folder never compare equal.
    if (Content.Kind == TItemKind::Folder && !Path.ends_with('/')) Path += '/';
  }

  std::string Path;
  TContent Content;
  TMeta Meta;

  bool operator==(const TTreeItem&) const = default;
};

// A tree: its items in path order, whatever order they were given in.
class TTree {
 public:
  TTree() = default;
  TTree(std::initializer_list<TTreeItem> items) : FItems(items) { Sort(); }
  explicit TTree(std::vector<TTreeItem> items) : FItems(std::move(items)) { Sort(); }

  const std::vector<TTreeItem>& Items() const& { return FItems; }
  // Of a temporary tree by value, so `for (item : ReadTree(root).Items())` holds its items.
  std::vector<TTreeItem> Items() && { return std::move(FItems); }
  bool operator==(const TTree&) const = default;

  // The item at Path ("a/b.txt", "a/empty/"), or null when the tree has none there.
  const TTreeItem* Find(const std::string& path) const {
    const auto it = std::lower_bound(FItems.begin(), FItems.end(), path,
                                     [](const TTreeItem& item, const std::string& p) { return item.Path < p; });
    return it != FItems.end() && it->Path == path ? &*it : nullptr;
  }

  // This tree with the items of Added, which replace those of the same path, and without
  // the empty folders they fill (as ReadTree would read it): what a folder should hold
  // after a run added to it.
  TTree With(const TTree& added) const {
    std::vector<TTreeItem> items;
    for (const TTreeItem& item : FItems) {
      const bool isReplaced = std::any_of(added.FItems.begin(), added.FItems.end(), [&](const TTreeItem& other) {
        return other.Path == item.Path || (item.Content.Kind == TItemKind::Folder && !item.Meta.MTime &&
                                           !item.Meta.Mode && other.Path.starts_with(item.Path));
      });
      if (!isReplaced) items.push_back(item);
    }
    items.insert(items.end(), added.FItems.begin(), added.FItems.end());
    return TTree(std::move(items));
  }

 private:
  void Sort() {
    std::sort(FItems.begin(), FItems.end(),
              [](const TTreeItem& a, const TTreeItem& b) { return a.Path < b.Path; });
  }
  std::vector<TTreeItem> FItems;
};

// One line per item: `a/b.txt "contents"`, `a/empty/`, `link -> a`, then " mtime s.ns" and
// " mode 0755" when they are part of the item. Bytes outside printable ASCII are escaped.
inline void PrintTo(const TTreeItem& item, std::ostream* out) {
  const auto quoted = [](const std::string& bytes) {
    static const char* const kHex = "0123456789abcdef";
    std::string text = "\"";
    for (const unsigned char c : bytes) {
      if (c == '"' || c == '\\') {
        text += '\\';
        text += static_cast<char>(c);
      } else if (c >= 0x20 && c < 0x7F) {
        text += static_cast<char>(c);
      } else {
        text += "\\x";
        text += kHex[c >> 4];
        text += kHex[c & 15];
      }
    }
    return text + "\"";
  };
  *out << item.Path;
  if (item.Content.Kind == TItemKind::File) *out << " " << quoted(item.Content.Bytes);
  if (item.Content.Kind == TItemKind::Link) *out << " -> " << item.Content.Bytes;
  if (item.Meta.MTime) *out << " mtime " << item.Meta.MTime->Seconds << "." << item.Meta.MTime->Nanoseconds;
  if (item.Meta.Mode) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", *item.Meta.Mode);
    *out << " mode " << mode;
  }
}

inline void PrintTo(const TTree& tree, std::ostream* out) {
  *out << "{";
  for (const TTreeItem& item : tree.Items()) {
    *out << "\n    ";
    PrintTo(item, out);
  }
  *out << "\n  }";
}

// Writes Tree below Root (made when missing). Aborts the test program when the file system
// refuses, since every later expectation would be about a tree that is not there.
inline void MakeTree(const std::filesystem::path& root, const TTree& tree) {
  namespace fs = std::filesystem;
  fs::create_directories(root);
  for (const TTreeItem& item : tree.Items()) {
    // An empty path spells "/", which root / "/" would turn into the machine's root folder.
    if (item.Path.starts_with('/')) std::abort();
    const fs::path path = root / item.Path;
    switch (item.Content.Kind) {
      case TItemKind::Folder:
        fs::create_directories(path);
        break;
      case TItemKind::File:
        fs::create_directories(path.parent_path());
        WriteBytes(path.string(), item.Content.Bytes);
        break;
      case TItemKind::Link:
        fs::create_directories(path.parent_path());
        if (::symlink(item.Content.Bytes.c_str(), path.c_str()) != 0) std::abort();
        break;
    }
  }
  // Deepest first: a folder's time is set after everything inside it was made, and its
  // mode after the items inside it were written.
  for (auto it = tree.Items().rbegin(); it != tree.Items().rend(); ++it) {
    const std::string path = (root / it->Path).string();
    if (it->Meta.Mode && ::chmod(path.c_str(), *it->Meta.Mode) != 0) std::abort();
    if (it->Meta.MTime && !SetMTime(path, it->Meta.MTime->Seconds, it->Meta.MTime->Nanoseconds)) {
      std::abort();
    }
  }
}

// What ReadTree records beyond the items themselves.
struct TReadOptions {
  bool IsTimes = false;       // every listed item's last-write time
  bool IsModes = false;       // files' and folders' permission bits
  bool IsAllFolders = false;  // also folders that hold something (else only empty ones)
  bool IsFilesOnly = false;   // no folders at all, not even empty ones: file by file
};

// The tree below Root as data, links not followed: files with their bytes, links with
// their targets, and the empty folders (every folder with IsAllFolders, none with
// IsFilesOnly). A missing root reads as an empty tree.
inline TTree ReadTree(const std::filesystem::path& root, const TReadOptions& options = {}) {
  namespace fs = std::filesystem;
  std::vector<TTreeItem> items;
  std::error_code error;
  if (!fs::is_directory(fs::symlink_status(root, error))) return TTree();
  for (auto it = fs::recursive_directory_iterator(root, error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    const fs::path& path = it->path();
    const std::string relative = path.lexically_relative(root).string();  // links kept as they are
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) continue;
    TMeta meta;
    if (options.IsTimes) meta.MTime = TTime{st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    if (options.IsModes && !S_ISLNK(st.st_mode)) meta.Mode = st.st_mode & 07777;
    if (S_ISLNK(st.st_mode)) {
      items.emplace_back(relative, Link(fs::read_symlink(path, error).string()), meta);
    } else if (S_ISDIR(st.st_mode)) {
      if (options.IsFilesOnly) continue;
      if (options.IsAllFolders || fs::is_empty(path, error)) items.emplace_back(relative, TContent(), meta);
    } else {
      items.emplace_back(relative, ReadBytes(path.string()), meta);
    }
  }
  return TTree(std::move(items));
}

}  // namespace kiv::test
