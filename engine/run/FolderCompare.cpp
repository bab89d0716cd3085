#include "engine/run/FolderCompare.h"

#include <memory>
#include <stdexcept>

#include "platform/AsciiCase.h"
#include "settings/BackupInfo.h"

namespace kiv {

namespace {

constexpr uint64_t kFnvOffset = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

// FNV-1a over the text with ASCII letters folded, continuing from State.
uint64_t HashFolded(uint64_t state, std::string_view text) {
  for (const char c : text) {
    state = (state ^ static_cast<unsigned char>(AsciiUpper(c))) * kFnvPrime;
  }
  return state;
}

// Spreads the bits so that the table can use the low ones.
uint64_t Finish(uint64_t state) {
  state ^= state >> 33;
  state *= 0xff51afd7ed558ccdull;
  state ^= state >> 33;
  return state;
}

// Names hold no separator, so two relative names are equal exactly when their folders
// and their names are.
bool SameRelativeName(const TFileInfo& a, const TFileInfo& b) {
  if (a.Folder() != b.Folder() && !SameName(a.RelativePath(), b.RelativePath())) {
    return false;
  }
  return SameName(a.Name(), b.Name());
}

bool IsSameRelativeNameExactly(const TFileInfo& a, const TFileInfo& b) {
  return a.Name() == b.Name() && (a.Folder() == b.Folder() || a.RelativePath() == b.RelativePath());
}

}  // namespace

TRelativeNameIndex::TRelativeNameIndex(const TFileInfoList& list) {
  // At most three quarters full: probes stay short, and the index of a large tree costs
  // half of what a half-empty table would.
  size_t capacity = 16;
  while (capacity * 3 < static_cast<size_t>(list.Count()) * 4) {
    capacity *= 2;
  }
  FSlots.resize(capacity);
  FMask = capacity - 1;
  // Linear probing without removals: records of one name lie along their probe sequence
  // in list order, which FindAll relies on.
  for (const auto& item : list) {
    const uint64_t hash = HashOf(*item);
    size_t i = hash & FMask;
    while (FSlots[i].Record != nullptr) {
      i = (i + 1) & FMask;
    }
    FSlots[i] = {hash, item.get()};
  }
}

uint64_t TRelativeNameIndex::HashOf(const TFileInfo& record) {
  const TFolderRef& folder = record.Folder();
  if (folder != FLastFolder || folder == nullptr) {
    FLastFolder = folder;
    const std::string& relative = record.RelativePath();
    FLastFolderState = kFnvOffset;
    if (!relative.empty()) {
      FLastFolderState = HashFolded(FLastFolderState, relative);
      FLastFolderState = HashFolded(FLastFolderState, "/");
    }
  }
  return Finish(HashFolded(FLastFolderState, record.Name()));
}

const TBackupFileInfo* TRelativeNameIndex::FindExact(const TFileInfo& record) {
  const uint64_t hash = HashOf(record);
  for (size_t i = hash & FMask;; i = (i + 1) & FMask) {
    const TSlot& slot = FSlots[i];
    if (slot.Record == nullptr) {
      return nullptr;
    }
    if (slot.Hash == hash && IsSameRelativeNameExactly(*slot.Record, record)) {
      return slot.Record;
    }
  }
}

void TRelativeNameIndex::FindAll(const TFileInfo& record,
                                 std::vector<const TBackupFileInfo*>& matches) {
  matches.clear();
  const uint64_t hash = HashOf(record);
  for (size_t i = hash & FMask;; i = (i + 1) & FMask) {
    const TSlot& slot = FSlots[i];
    if (slot.Record == nullptr) {
      return;
    }
    if (slot.Hash == hash && SameRelativeName(*slot.Record, record)) {
      matches.push_back(slot.Record);
    }
  }
}

TNamePairing::TNamePairing(const TFileInfoList& from, const TFileInfoList& to)
    : FFrom(from), FTo(to) {}

TRelativeNameIndex& TNamePairing::FromIndex() {
  if (!FFromIndex) {
    FFromIndex = std::make_unique<TRelativeNameIndex>(FFrom);
  }
  return *FFromIndex;
}

const TBackupFileInfo* TNamePairing::Find(const TBackupFileInfo& record) {
  FTo.FindAll(record, FToMatches);
  if (FToMatches.empty()) {
    return nullptr;
  }
  for (const TBackupFileInfo* match : FToMatches) {
    if (IsSameRelativeNameExactly(*match, record)) {
      return match;
    }
  }
  // Only case-only matches: pair the left-over names of both sides in list order.
  TRelativeNameIndex& from = FromIndex();
  from.FindAll(record, FFromMatches);
  size_t rank = 0;
  for (const TBackupFileInfo* twin : FFromMatches) {
    if (twin == &record) {
      break;
    }
    if (FTo.FindExact(*twin) == nullptr) {
      ++rank;  // an earlier left-over name of this side takes an earlier partner
    }
  }
  for (const TBackupFileInfo* match : FToMatches) {
    if (from.FindExact(*match) != nullptr) {
      continue;  // that one has its exact partner
    }
    if (rank == 0) {
      return match;
    }
    --rank;
  }
  return nullptr;
}

namespace {

// Entries that copy everything need no destination lookup at all.
bool IsCopyAll(const TBackupInfo& info) {
  return info.BackupCondition.BackupType == btAlways ||
         (info.IsArchiver && info.ArchiverMode == amFull);
}

}  // namespace

bool IsCopyNeeded(const TBackupInfo& info, const TFileInfo& source, const TFileInfo* dest) {
  if (IsCopyAll(info)) {
    return true;
  }
  const TBackupCondition& condition = info.BackupCondition;
  if (dest == nullptr) {
    return condition.IsNew;
  }
  // Zip members and the fast file-check database hold only times the packed date form
  // can hold: a source file dated outside is compared as they stored it.
  const TFileTime sourceTime = info.IsArchiver || info.IsHighSpeedFileCheck
                                   ? ClampToDosRange(source.MTime)
                                   : source.MTime;
  // "Newer" wins over "different time": with both set, an older source is left alone.
  if (condition.IsTime) {
    if (IsFileTimeNewer(sourceTime, dest->MTime)) {
      return true;
    }
  } else if (condition.IsDifferTime) {
    if (IsFileTimeDiffer(sourceTime, dest->MTime)) {
      return true;
    }
  }
  return condition.IsSize && source.Size != dest->Size;
}

void TFolderCompare::Compare() {
  if (FSourceFileList == nullptr || FCopyFileList == nullptr || FBackupInfo == nullptr) {
    throw std::logic_error("TFolderCompare: source list, copy list and entry must be set");
  }
  const TBackupInfo& info = *FBackupInfo;
  const bool copyAll = IsCopyAll(info);
  if (!copyAll && FDestFileList == nullptr) {
    throw std::logic_error("TFolderCompare: the destination list must be set");
  }
  FTerminated = false;
  std::unique_ptr<TNamePairing> pairing;
  // The source index for the case-twin mark: the pairing's own, built on the first record
  // to copy; entries that copy everything have no pairing.
  std::unique_ptr<TRelativeNameIndex> ownIndex;
  const auto sourceIndex = [&]() -> TRelativeNameIndex& {
    if (pairing != nullptr) {
      return pairing->FromIndex();
    }
    if (!ownIndex) {
      ownIndex = std::make_unique<TRelativeNameIndex>(*FSourceFileList);
    }
    return *ownIndex;
  };
  std::vector<const TBackupFileInfo*> twins;
  if (!copyAll) {
    pairing = std::make_unique<TNamePairing>(*FSourceFileList, *FDestFileList);
  }
  for (const auto& item : *FSourceFileList) {
    const TBackupFileInfo& source = *item;
    bool copy = copyAll;
    if (!copyAll) {
      const TBackupFileInfo* dest = pairing->Find(source);
      // A link in the destination is no copy of the file: the copy replaces it.
      if (dest != nullptr && (dest->Attr & faSymLink) != 0) {
        dest = nullptr;
      }
      copy = IsCopyNeeded(info, source, dest);
    }
    if (copy) {
      auto record = std::make_unique<TBackupFileInfo>();
      record->Assign(source);
      record->BackupInfo = &info;
      // On a destination that folds case the twin's backup would be overwritten: the copy
      // step checks these.
      sourceIndex().FindAll(source, twins);
      record->IsCaseTwin = twins.size() > 1;
      FCopyFileList->Add(std::move(record));
    }
    if (CheckStop(FProgress)) {
      FTerminated = true;
      return;
    }
  }
}

}  // namespace kiv
