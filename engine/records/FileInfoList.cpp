#include "engine/records/FileInfoList.h"

#include "engine/records/SortedSearch.h"
#include "platform/AsciiCase.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace kiv {

namespace {

// A record's key as up to four pieces of text that, laid end to end, spell its FileName or
// RelativeName. Comparing pieces avoids building a string per comparison: sorting a few
// hundred thousand records would otherwise allocate millions of temporary names.
struct TPieces {
  std::string_view Part[4];
  int Count = 0;

  void Push(std::string_view text) {
    if (!text.empty()) {
      Part[Count++] = text;
    }
  }
};

const std::string& FolderBase(const TFolderPath* folder) {
  static const std::string empty;
  return folder != nullptr && folder->BasePath ? *folder->BasePath : empty;
}

const std::string& FolderRelative(const TFolderPath* folder) {
  static const std::string empty;
  return folder != nullptr ? folder->RelativePath : empty;
}

// RelativePath + "/" + Name (Name alone at the root), appended to Pieces.
void PushRelativeName(TPieces& pieces, const TFolderPath* folder, const std::string& name) {
  const std::string& relative = FolderRelative(folder);
  if (!relative.empty()) {
    pieces.Push(relative);
    pieces.Push("/");
  }
  pieces.Push(name);
}

TPieces FileNamePieces(const TFolderPath* folder, const std::string& name) {
  TPieces pieces;
  pieces.Push(FolderBase(folder));
  PushRelativeName(pieces, folder, name);
  return pieces;
}

TPieces RelativeNamePieces(const TFolderPath* folder, const std::string& name) {
  TPieces pieces;
  PushRelativeName(pieces, folder, name);
  return pieces;
}

// CompareName over the concatenation of each side's pieces.
int ComparePieces(const TPieces& a, const TPieces& b) {
  int ia = 0;
  int ib = 0;
  std::string_view sa = a.Count > 0 ? a.Part[0] : std::string_view();
  std::string_view sb = b.Count > 0 ? b.Part[0] : std::string_view();
  for (;;) {
    if (sa.empty() && ia + 1 < a.Count) {
      sa = a.Part[++ia];
    }
    if (sb.empty() && ib + 1 < b.Count) {
      sb = b.Part[++ib];
    }
    if (sa.empty() || sb.empty()) {
      // Pieces are never empty, so an empty view here means that side has ended.
      if (sa.empty() && sb.empty()) {
        return 0;
      }
      return sa.empty() ? -1 : 1;
    }
    const size_t n = std::min(sa.size(), sb.size());
    const int result = CompareName(sa.substr(0, n), sb.substr(0, n));
    if (result != 0) {
      return result;
    }
    sa.remove_prefix(n);
    sb.remove_prefix(n);
  }
}

using TPiecesOf = TPieces (*)(const TFolderPath*, const std::string&);

struct TSortKey {
  uint64_t Head;    // the name's first 8 bytes, folded, big-endian, zero-padded
  uint32_t Prefix;  // index of the record's folded folder prefix
  uint32_t Index;   // the record's position before the sort
};

// Most names of one folder differ within their first 8 bytes; comparing those as one
// number spares reading the records themselves, which lie scattered over the heap.
uint64_t NameHead(std::string_view name) {
  uint64_t head = 0;
  for (size_t i = 0; i < 8; ++i) {
    const unsigned char c = i < name.size() ? static_cast<unsigned char>(AsciiUpper(name[i])) : 0;
    head = (head << 8) | c;
  }
  return head;
}

std::string FoldedPrefix(const TFolderPath* folder, TPiecesOf makePieces) {
  static const std::string noName;
  const TPieces pieces = makePieces(folder, noName);
  std::string text;
  for (int i = 0; i < pieces.Count; ++i) {
    text += pieces.Part[i];
  }
  return AsciiUpperCase(text);
}

// Sorts the records by the key that MakePieces spells. The part before the name (the
// folder with its separator) is folded once per distinct folder, not once per comparison,
// and equal folder texts share one prefix: two records of one folder then compare by name
// alone, and records of different folders mostly differ within their prefixes, which
// compare as plain bytes.
void SortItems(std::vector<TFileInfoList::TItem>& items, TPiecesOf makePieces) {
  std::vector<std::string> prefixes;
  std::unordered_map<const TFolderPath*, uint32_t> prefixOfFolder;
  std::unordered_map<std::string, uint32_t> prefixOfText;
  std::vector<TSortKey> keys;
  keys.reserve(items.size());
  const TFolderPath* lastFolder = nullptr;
  uint32_t lastPrefix = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    const TFolderPath* folder = items[i]->Folder().get();
    // A scan adds a folder's files one after another, so the last folder is usually it.
    if (i == 0 || folder != lastFolder) {
      auto known = prefixOfFolder.find(folder);
      if (known != prefixOfFolder.end()) {
        lastPrefix = known->second;
      } else {
        std::string text = FoldedPrefix(folder, makePieces);
        auto [entry, added] =
            prefixOfText.try_emplace(text, static_cast<uint32_t>(prefixes.size()));
        if (added) {
          prefixes.push_back(std::move(text));
        }
        lastPrefix = entry->second;
        prefixOfFolder.emplace(folder, lastPrefix);
      }
      lastFolder = folder;
    }
    keys.push_back({NameHead(items[i]->Name()), lastPrefix, static_cast<uint32_t>(i)});
  }

  std::sort(keys.begin(), keys.end(), [&](const TSortKey& a, const TSortKey& b) {
    if (a.Prefix == b.Prefix) {
      // Zero padding sorts a name before a longer one it begins, as the full comparison does.
      if (a.Head != b.Head) {
        return a.Head < b.Head;
      }
      return CompareName(items[a.Index]->Name(), items[b.Index]->Name()) < 0;
    }
    const std::string& pa = prefixes[a.Prefix];
    const std::string& pb = prefixes[b.Prefix];
    const size_t common = std::min(pa.size(), pb.size());
    const int result = std::memcmp(pa.data(), pb.data(), common);
    if (result != 0) {
      return result < 0;
    }
    // One prefix begins the other (they differ, so not in length): the shorter side's name
    // goes on against the rest of the longer prefix.
    TPieces left;
    TPieces right;
    left.Push(std::string_view(pa).substr(common));
    left.Push(items[a.Index]->Name());
    right.Push(std::string_view(pb).substr(common));
    right.Push(items[b.Index]->Name());
    return ComparePieces(left, right) < 0;
  });

  // Position i takes the record that was at keys[i].Index: follow each cycle of the
  // permutation once, marking the keys done.
  constexpr uint32_t kDone = UINT32_MAX;
  for (size_t start = 0; start < keys.size(); ++start) {
    if (keys[start].Index == kDone) {
      continue;
    }
    TFileInfoList::TItem carried = std::move(items[start]);
    size_t at = start;
    for (;;) {
      const size_t from = keys[at].Index;
      keys[at].Index = kDone;
      if (from == start) {
        items[at] = std::move(carried);
        break;
      }
      items[at] = std::move(items[from]);
      at = from;
    }
  }
}

bool SearchItems(const std::vector<TFileInfoList::TItem>& items, std::string_view needle,
                 TPiecesOf makePieces, int& index) {
  TPieces wanted;
  wanted.Push(needle);
  return SortedSearch(static_cast<int>(items.size()), [&](int i) {
    const TBackupFileInfo& item = *items[i];
    return ComparePieces(makePieces(item.Folder().get(), item.Name()), wanted);
  }, index);
}

// True when every record has the same base (by the name comparison). Then full names are
// the base followed by the relative name, and one order is also the other.
bool HaveOneBase(const std::vector<TFileInfoList::TItem>& items) {
  if (items.empty()) {
    return true;
  }
  const std::string* first = &FolderBase(items.front()->Folder().get());
  for (const TFileInfoList::TItem& item : items) {
    const std::string* base = &FolderBase(item->Folder().get());
    if (base != first && !SameName(*base, *first)) {
      return false;
    }
  }
  return true;
}

}  // namespace

int TFileInfoList::Add(TItem item) {
  FItems.push_back(std::move(item));
  FIsSortedFileName = false;
  FIsSortedRelativeName = false;
  return Count() - 1;
}

void TFileInfoList::Insert(int index, TItem item) {
  FItems.insert(FItems.begin() + index, std::move(item));
  FIsSortedFileName = false;
  FIsSortedRelativeName = false;
}

TFileInfoList::TItem TFileInfoList::Extract(int index) {
  TItem item = std::move(FItems.at(index));
  FItems.erase(FItems.begin() + index);
  return item;
}

int TFileInfoList::Remove(const TFileInfo* item) {
  const int index = IndexOf(item);
  if (index >= 0) {
    FItems.erase(FItems.begin() + index);
  }
  return index;
}

int TFileInfoList::IndexOf(const TFileInfo* item) const {
  for (size_t i = 0; i < FItems.size(); ++i) {
    if (FItems[i].get() == item) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

void TFileInfoList::Clear() { FItems.clear(); }

void TFileInfoList::RemoveIf(const std::function<bool(const TBackupFileInfo&)>& marked) {
  std::erase_if(FItems, [&](const TItem& item) { return marked(*item); });
}

bool TFileInfoList::FindFileName(std::string_view fileName, int& index) {
  if (!FIsSortedFileName) {
    SortByFileName();
  }
  return SearchItems(FItems, fileName, FileNamePieces, index);
}

bool TFileInfoList::FindRelativeName(std::string_view relativeName, int& index) {
  if (!FIsSortedRelativeName) {
    SortByRelativeName();
  }
  return SearchItems(FItems, relativeName, RelativeNamePieces, index);
}

TBackupFileInfo* TFileInfoList::GetFileName(std::string_view fileName) {
  int index = 0;
  return FindFileName(fileName, index) ? FItems[index].get() : nullptr;
}

TBackupFileInfo* TFileInfoList::GetRelativeName(std::string_view relativeName) {
  int index = 0;
  return FindRelativeName(relativeName, index) ? FItems[index].get() : nullptr;
}

// Records of several roots sorted by full name are not in relative-name order, so one sort
// drops the other flag; the list of a single scan (one root) is in both orders at once,
// and lookups may then alternate between the two keys without sorting again.
void TFileInfoList::SortByFileName() {
  SortItems(FItems, FileNamePieces);
  FIsSortedFileName = true;
  FIsSortedRelativeName = HaveOneBase(FItems);
}

void TFileInfoList::SortByRelativeName() {
  SortItems(FItems, RelativeNamePieces);
  FIsSortedRelativeName = true;
  FIsSortedFileName = HaveOneBase(FItems);
}

int64_t TFileInfoList::Size() const {
  int64_t size = 0;
  for (const TItem& item : FItems) {
    size += item->Size;
  }
  return size;
}

void TFileInfoList::ListCopy(const TFileInfoList& source) {
  // Copies first, so that copying a list onto itself does not free what it copies.
  std::vector<TItem> copies;
  copies.reserve(source.FItems.size());
  for (const TItem& item : source.FItems) {
    auto copy = std::make_unique<TBackupFileInfo>();
    copy->Assign(static_cast<const TFileInfo&>(*item));
    copies.push_back(std::move(copy));
  }
  FItems.swap(copies);
  FIsSortedFileName = false;
  FIsSortedRelativeName = false;
}

void TFileInfoList::ListMove(TFileInfoList& source) {
  if (&source != this) {
    FItems = std::move(source.FItems);
    source.FItems.clear();
  }
  FIsSortedFileName = false;
  FIsSortedRelativeName = false;
}

void TFileInfoList::Append(TFileInfoList& source) {
  if (&source == this || source.FItems.empty()) {
    return;
  }
  if (FItems.empty()) {
    FItems = std::move(source.FItems);
  } else {
    FItems.reserve(FItems.size() + source.FItems.size());
    for (TItem& item : source.FItems) {
      FItems.push_back(std::move(item));
    }
  }
  source.FItems.clear();
  FIsSortedFileName = false;
  FIsSortedRelativeName = false;
}

}  // namespace kiv
