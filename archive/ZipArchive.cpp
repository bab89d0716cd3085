#include "archive/ZipArchive.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "platform/AsciiCase.h"
#include "platform/DateTime.h"
#include "platform/ErrorCode.h"
#include "platform/KivError.h"
#include "platform/TextCodec.h"

namespace kiv {

namespace {

constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint16_t kZip64ExtraId = 0x0001;
constexpr uint16_t kUnixTimeExtraId = 0x5455;  // "UT": extended timestamp
constexpr uint16_t kMadeByUnix = 3 << 8;
constexpr uint32_t kUnixFile = 0100000;
constexpr uint32_t kUnixFolder = 0040000;
constexpr uint32_t kDosFolder = 0x10;
constexpr uint16_t kVersion = 20;
constexpr uint16_t kVersionZip64 = 45;
constexpr uint16_t kFlagUtf8 = 0x0800;
constexpr uint32_t kMax32 = 0xFFFFFFFFu;
// A file this large may deflate past 4 GiB: it gets Zip64 sizes from its local header on.
constexpr uint64_t kZip64FileSize = 0xFFFF0000u;
constexpr size_t kChunk = 1 << 20;

const char kLocalHeaderError[] = "Zip ローカル ヘッダーのシグネチャが無効です";
const char kCentralHeaderError[] = "Zip セントラル ヘッダーのシグネチャが無効です";
const char kReadError[] = "zip ファイルを読み取る際にエラーが発生しました";

void Put16(std::string& out, uint32_t value) {
  const char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
  out.append(bytes, 2);
}
void Put32(std::string& out, uint32_t value) {
  const char bytes[4] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
                         static_cast<char>((value >> 16) & 0xFF),
                         static_cast<char>((value >> 24) & 0xFF)};
  out.append(bytes, 4);
}
void Put64(std::string& out, uint64_t value) {
  Put32(out, static_cast<uint32_t>(value));
  Put32(out, static_cast<uint32_t>(value >> 32));
}
uint16_t Get16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const unsigned char* p) { return Get16(p) | (static_cast<uint32_t>(Get16(p + 2)) << 16); }
uint64_t Get64(const unsigned char* p) { return Get32(p) | (static_cast<uint64_t>(Get32(p + 4)) << 32); }

// The first and last moment a packed MS-DOS date-time holds.
constexpr uint32_t kFirstDosDateTime = (((0u << 9) | (1u << 5) | 1u) << 16);
constexpr uint32_t kLastDosDateTime =
    (((127u << 9) | (12u << 5) | 31u) << 16) | ((23u << 11) | (59u << 5) | 29u);

// Adds Name to the counts of names holding each separator.
void CountSeparators(const std::string& name, size_t& slashNames, size_t& backslashNames) {
  if (name.find('/') != std::string::npos) ++slashNames;
  if (name.find('\\') != std::string::npos) ++backslashNames;
}

bool IsSeparator(char c, bool isBackslashSeparated) {
  return c == '/' || (isBackslashSeparated && c == '\\');
}

// The fields both headers of a member share, in their order: flags, method, time, CRC
// and the two sizes (the Zip64 mark when the sizes travel in the extra field).
void PutMemberFields(std::string& out, const TZipMember& member, bool isZip64Size) {
  Put16(out, member.Flags);
  Put16(out, member.Method);
  Put32(out, member.DosDateTime);
  Put32(out, member.Crc);
  Put32(out, isZip64Size ? kMax32 : static_cast<uint32_t>(member.CompressedSize));
  Put32(out, isZip64Size ? kMax32 : static_cast<uint32_t>(member.Size));
}

// The "UT" field with the last-write time, the same in both headers; nothing when the
// member has no such time or it does not fit the field's signed 32 bits.
void PutUnixTime(std::string& out, const TZipMember& member) {
  if (member.UnixTime < 0 || member.UnixTime > INT32_MAX) return;
  Put16(out, kUnixTimeExtraId);
  Put16(out, 5);
  out += '\x01';  // the last-write time follows
  Put32(out, static_cast<uint32_t>(member.UnixTime));
}

// The local header of a new member; Zip64 sizes travel in an extra field.
std::string LocalHeader(const TZipMember& member, bool isZip64) {
  std::string extra;
  if (isZip64) {
    Put16(extra, kZip64ExtraId);
    Put16(extra, 16);
    Put64(extra, member.Size);
    Put64(extra, member.CompressedSize);
  }
  PutUnixTime(extra, member);
  std::string out;
  out.reserve(30 + member.Name.size() + extra.size());
  Put32(out, kLocalSignature);
  Put16(out, isZip64 ? kVersionZip64 : kVersion);
  PutMemberFields(out, member, isZip64);
  Put16(out, static_cast<uint32_t>(member.Name.size()));
  Put16(out, static_cast<uint32_t>(extra.size()));
  out += member.Name;
  out += extra;
  return out;
}

void CentralHeader(std::string& out, const TZipMember& member) {
  std::string extra;
  const bool bigSize = member.Size >= kMax32 || member.CompressedSize >= kMax32;
  if (bigSize) {
    Put64(extra, member.Size);
    Put64(extra, member.CompressedSize);
  }
  const bool bigOffset = member.LocalOffset >= kMax32;
  if (bigOffset) Put64(extra, member.LocalOffset);
  const bool isZip64 = !extra.empty();
  std::string extras;
  if (isZip64) {
    Put16(extras, kZip64ExtraId);
    Put16(extras, static_cast<uint32_t>(extra.size()));
    extras += extra;
  }
  PutUnixTime(extras, member);
  Put32(out, kCentralSignature);
  // The host a member was made on stays (a member another program added keeps its).
  Put16(out, (member.MadeBy & 0xFF00u) | (isZip64 ? kVersionZip64 : kVersion));
  Put16(out, isZip64 ? kVersionZip64 : kVersion);
  PutMemberFields(out, member, bigSize);
  Put16(out, static_cast<uint32_t>(member.Name.size()));
  Put16(out, static_cast<uint32_t>(extras.size()));
  Put16(out, 0);  // comment
  Put16(out, 0);  // disk
  Put16(out, 0);  // internal attributes
  Put32(out, member.ExternalAttr);
  Put32(out, bigOffset ? kMax32 : static_cast<uint32_t>(member.LocalOffset));
  out += member.Name;
  out += extras;
}

z_stream* Stream(void* stream) { return static_cast<z_stream*>(stream); }

}  // namespace

std::string MemberNameKey(std::string_view name, bool isBackslashSeparated) {
  std::string key(name);
  for (char& c : key) {
    c = AsciiUpper(c);
    if (isBackslashSeparated && c == '\\') c = '/';
  }
  return key;
}

void SplitMemberName(std::string_view name, bool isBackslashSeparated, std::string& folder,
                     std::string& fileName) {
  size_t split = std::string_view::npos;
  for (size_t i = name.size(); i-- > 0;) {
    if (IsSeparator(name[i], isBackslashSeparated)) {
      split = i;
      break;
    }
  }
  if (split == std::string_view::npos) {
    folder.clear();
    fileName.assign(name);
    return;
  }
  folder.assign(name.substr(0, split));
  if (isBackslashSeparated) std::replace(folder.begin(), folder.end(), '\\', '/');
  fileName.assign(name.substr(split + 1));
}

bool IsSafeMemberName(std::string_view name, bool isBackslashSeparated) {
  if (name.empty() || IsSeparator(name[0], isBackslashSeparated)) return false;
  // A drive letter means something only to the Windows tools that use "\\".
  if (isBackslashSeparated && name.size() >= 2 && name[1] == ':') return false;
  if (IsSeparator(name.back(), isBackslashSeparated)) return false;
  size_t start = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && !IsSeparator(name[i], isBackslashSeparated)) continue;
    const std::string_view part = name.substr(start, i - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = i + 1;
  }
  return true;
}

uint32_t MemberDosDateTime(TDateTime local) {
  const int year = DecodeDateTime(local).Year;
  if (year < 1980) return kFirstDosDateTime;
  if (year > 2107) return kLastDosDateTime;
  return DateTimeToDosDateTime(local);
}

TZipArchive::TZipArchive(TFileSystem& fileSystem) : FFs(fileSystem) {}

TZipArchive::~TZipArchive() {
  if (FStream != nullptr) {
    deflateEnd(Stream(FStream));
    delete Stream(FStream);
  }
}

void TZipArchive::FailRead() const { throw TKivError(std::string(kReadError) + "\r\n" + FPath); }

void TZipArchive::FailSystem(const std::string& what, int code) const {
  throw MakeSystemError(what, FPath, code);
}

void TZipArchive::ReadAt(uint64_t offset, void* buffer, size_t size) {
  size_t done = 0;
  if (const int code = FFile->ReadAt(offset, buffer, size, done); code != 0) {
    FailSystem("zip ファイルの読み込みに失敗しました", code);
  }
  if (done < size) FailRead();
}

void TZipArchive::WriteAt(uint64_t offset, const void* buffer, size_t size) {
  if (const int code = FFile->WriteAt(offset, buffer, size); code != 0) {
    FailSystem("zip ファイルの書き込みに失敗しました", code);
  }
}

void TZipArchive::OpenRead(const std::string& path) { OpenExisting(path, false); }
void TZipArchive::OpenUpdate(const std::string& path) { OpenExisting(path, true); }

void TZipArchive::OpenExisting(const std::string& path, bool isWrite) {
  FPath = path;
  const int code =
      FFs.OpenFile(path, isWrite ? TOpenMode::omReadWrite : TOpenMode::omRead, 0, FFile);
  if (code != 0) FailSystem("zip ファイルを開けません", code);
  FIsWrite = isWrite;
  ReadDirectory();
  FIsDosConvention = IsBackslashSeparated();
}

void TZipArchive::Create(const std::string& path) {
  FPath = path;
  // Private until its owner decides: it may be the plain working copy of an encrypted
  // archive (the zip step gives a finished archive its mode).
  const int code = FFs.OpenFile(path, TOpenMode::omCreateReadWrite, 0600, FFile);
  if (code != 0) FailSystem("zip ファイルを作成できません", code);
  FIsWrite = true;
  FIsDosConvention = false;
  FMembers.clear();
  FDataEnd = 0;
  MembersChanged();
}

void TZipArchive::ReadDirectory() {
  uint64_t fileSize = 0;
  if (const int code = FFile->Size(fileSize); code != 0) {
    FailSystem("zip ファイルを読み取れません", code);
  }
  if (fileSize < 22) FailRead();
  // The end record sits in the last 22 bytes plus at most a 64 KiB comment.
  const uint64_t tailSize = std::min<uint64_t>(fileSize, 22 + 65535 + 20);
  std::string tail(tailSize, '\0');
  ReadAt(fileSize - tailSize, tail.data(), tailSize);
  const auto* t = reinterpret_cast<const unsigned char*>(tail.data());
  int64_t endPos = -1;
  for (int64_t i = static_cast<int64_t>(tailSize) - 22; i >= 0; --i) {
    if (Get32(t + i) == kEndSignature) {
      endPos = i;
      break;
    }
  }
  if (endPos < 0) FailRead();
  const unsigned char* end = t + endPos;
  uint64_t count = Get16(end + 10);
  uint64_t dirSize = Get32(end + 12);
  uint64_t dirOffset = Get32(end + 16);
  const uint64_t endOffset = fileSize - tailSize + static_cast<uint64_t>(endPos);
  if (endOffset >= 20) {
    unsigned char locator[20];
    ReadAt(endOffset - 20, locator, 20);
    if (Get32(locator) == kZip64LocatorSignature) {
      const uint64_t zip64End = Get64(locator + 8);
      unsigned char record[56];
      ReadAt(zip64End, record, 56);
      if (Get32(record) != kZip64EndSignature) FailRead();
      count = Get64(record + 32);
      dirSize = Get64(record + 40);
      dirOffset = Get64(record + 48);
    }
  }
  if (dirOffset > fileSize || dirSize > fileSize - dirOffset) FailRead();
  std::string directory(dirSize, '\0');
  if (dirSize > 0) ReadAt(dirOffset, directory.data(), dirSize);
  const auto* d = reinterpret_cast<const unsigned char*>(directory.data());
  FMembers.clear();
  // The count is the archive's word: no more members than central headers fit.
  FMembers.reserve(std::min<uint64_t>(count, dirSize / 46));
  size_t pos = 0;
  for (uint64_t i = 0; i < count; ++i) {
    if (pos + 46 > dirSize) FailRead();
    const unsigned char* h = d + pos;
    if (Get32(h) != kCentralSignature) {
      throw TKivError(std::string(kCentralHeaderError) + "\r\n" + FPath);
    }
    TZipMember member;
    member.MadeBy = Get16(h + 4);
    member.Flags = Get16(h + 8);
    member.Method = Get16(h + 10);
    member.DosDateTime = Get32(h + 12);
    member.Crc = Get32(h + 16);
    member.CompressedSize = Get32(h + 20);
    member.Size = Get32(h + 24);
    const size_t nameLength = Get16(h + 28);
    const size_t extraLength = Get16(h + 30);
    const size_t commentLength = Get16(h + 32);
    member.ExternalAttr = Get32(h + 38);
    member.LocalOffset = Get32(h + 42);
    if (pos + 46 + nameLength + extraLength + commentLength > dirSize) FailRead();
    member.Name.assign(reinterpret_cast<const char*>(h + 46), nameLength);
    // Zip64 values replace the 32-bit fields that hold all ones, in this order.
    const unsigned char* extra = h + 46 + nameLength;
    for (size_t e = 0; e + 4 <= extraLength;) {
      const uint16_t id = Get16(extra + e);
      const uint16_t size = Get16(extra + e + 2);
      if (e + 4 + size > extraLength) break;
      if (id == kZip64ExtraId) {
        const unsigned char* v = extra + e + 4;
        const unsigned char* vEnd = v + size;
        if (member.Size == kMax32 && v + 8 <= vEnd) { member.Size = Get64(v); v += 8; }
        if (member.CompressedSize == kMax32 && v + 8 <= vEnd) { member.CompressedSize = Get64(v); v += 8; }
        if (member.LocalOffset == kMax32 && v + 8 <= vEnd) { member.LocalOffset = Get64(v); v += 8; }
      } else if (id == kUnixTimeExtraId && size >= 5 && (extra[e + 4] & 1) != 0) {
        member.UnixTime = static_cast<int32_t>(Get32(extra + e + 5));
      }
      e += 4 + size;
    }
    if (member.LocalOffset >= dirOffset) FailRead();
    pos += 46 + nameLength + extraLength + commentLength;
    FMembers.push_back(std::move(member));
  }
  FDataEnd = dirOffset;
  MembersChanged();
}

void TZipArchive::MembersChanged() {
  FSlashNames = 0;
  FBackslashNames = 0;
  FUnixMembers = 0;
  for (const TZipMember& member : FMembers) {
    CountSeparators(member.Name, FSlashNames, FBackslashNames);
    if (IsUnixMember(member)) ++FUnixMembers;
  }
  FIsIndexed = false;
  FExactIndex.clear();
  FKeyIndex.clear();
}

void TZipArchive::MemberAdded(const TZipMember& member) {
  const bool wasBackslash = IsBackslashSeparated();
  CountSeparators(member.Name, FSlashNames, FBackslashNames);
  if (IsUnixMember(member)) ++FUnixMembers;
  if (!FIsIndexed) return;
  if (IsBackslashSeparated() != wasBackslash) {
    FIsIndexed = false;  // every key changes with the convention
    return;
  }
  const size_t index = FMembers.size() - 1;
  FExactIndex.emplace(member.Name, index);
  FKeyIndex.emplace(KeyOf(member.Name), index);
}

int TZipArchive::IndexOf(std::string_view name) const {
  if (!FIsIndexed) {
    FExactIndex.clear();
    FKeyIndex.clear();
    FExactIndex.reserve(FMembers.size() * 2);
    FKeyIndex.reserve(FMembers.size() * 2);
    for (size_t i = 0; i < FMembers.size(); ++i) {
      FExactIndex.emplace(FMembers[i].Name, i);  // the first member of a name wins
      FKeyIndex.emplace(KeyOf(FMembers[i].Name), i);
    }
    FIsIndexed = true;
  }
  // A member stored under exactly that name is its file's, also beside a case twin.
  if (const auto it = FExactIndex.find(std::string(name)); it != FExactIndex.end()) {
    return static_cast<int>(it->second);
  }
  const auto it = FKeyIndex.find(KeyOf(name));
  return it == FKeyIndex.end() ? -1 : static_cast<int>(it->second);
}

void TZipArchive::DeleteHeader(const std::string& fileName) { DeleteHeaders({fileName}); }

void TZipArchive::DeleteHeaders(const std::vector<std::string>& names) {
  if (!FIsWrite || names.empty() || FMembers.empty()) return;
  // Each name takes one member: the one stored under exactly that name when there is one
  // (two files whose names differ only in case are two members, each its own file's),
  // else the first that compares equal. Found through hash tables built once, so removing
  // many members stays linear.
  std::vector<bool> isRemoved(FMembers.size(), false);
  bool any = false;
  std::unordered_map<std::string_view, size_t> exact;
  exact.reserve(FMembers.size() * 2);
  for (size_t i = FMembers.size(); i-- > 0;) exact[FMembers[i].Name] = i;  // the first wins
  std::unordered_set<std::string_view> seen;
  std::vector<std::string_view> pending;
  for (const std::string& name : names) {
    if (!seen.insert(name).second) continue;
    const auto it = exact.find(name);
    if (it != exact.end() && !isRemoved[it->second]) {
      isRemoved[it->second] = true;
      any = true;
    } else {
      pending.push_back(name);
    }
  }
  if (!pending.empty()) {
    const bool isBackslash = IsBackslashSeparated();
    std::unordered_map<std::string, std::vector<size_t>> byKey;
    byKey.reserve(FMembers.size() * 2);
    for (size_t i = 0; i < FMembers.size(); ++i) {
      if (!isRemoved[i]) byKey[MemberNameKey(FMembers[i].Name, isBackslash)].push_back(i);
    }
    for (const std::string_view name : pending) {
      const auto it = byKey.find(MemberNameKey(name, isBackslash));
      if (it == byKey.end()) continue;
      for (const size_t i : it->second) {
        if (isRemoved[i]) continue;
        isRemoved[i] = true;
        any = true;
        break;
      }
    }
  }
  if (!any) return;

  // Members in file order; each spans up to the next one (or the directory).
  std::vector<size_t> order(FMembers.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return FMembers[a].LocalOffset < FMembers[b].LocalOffset; });
  // Every run of kept members between removed ones moves down in large chunks.
  uint64_t write = UINT64_MAX;  // where the next kept byte goes, once a member was removed
  uint64_t runStart = 0;        // the kept bytes not yet moved: [runStart, runEnd)
  uint64_t runEnd = 0;
  std::string buffer;
  auto moveRun = [&]() {
    for (uint64_t from = runStart; from < runEnd;) {
      const size_t size = static_cast<size_t>(std::min<uint64_t>(kChunk, runEnd - from));
      buffer.resize(size);
      ReadAt(from, buffer.data(), size);
      WriteAt(write, buffer.data(), size);
      from += size;
      write += size;
    }
    runStart = runEnd;
  };
  for (size_t k = 0; k < order.size(); ++k) {
    TZipMember& member = FMembers[order[k]];
    const uint64_t start = member.LocalOffset;
    const uint64_t next = k + 1 < order.size() ? FMembers[order[k + 1]].LocalOffset : FDataEnd;
    if (isRemoved[order[k]]) {
      if (write == UINT64_MAX) {
        write = start;
      } else {
        moveRun();
      }
      runStart = runEnd = next;
      continue;
    }
    if (write == UINT64_MAX) continue;  // before the first removed member: stays put
    member.LocalOffset = write + (start - runStart);
    runEnd = next;
  }
  moveRun();
  FDataEnd = write;
  if (const int code = FFile->Truncate(FDataEnd); code != 0) {
    FailSystem("zip ファイルの書き込みに失敗しました", code);
  }
  size_t kept = 0;
  for (size_t i = 0; i < FMembers.size(); ++i) {
    if (isRemoved[i]) continue;
    if (kept != i) FMembers[kept] = std::move(FMembers[i]);
    ++kept;
  }
  FMembers.resize(kept);
  MembersChanged();
}

int TZipArchive::AddFile(const std::string& source, const std::string& name, uint32_t attr) {
  if (!FIsWrite) return kErrorAccessDenied;
  std::unique_ptr<TRandomAccessFile> input;
  if (const int code = FFs.OpenFile(source, TOpenMode::omRead, 0, input); code != 0) return code;
  TFileStat st;
  if (const int code = input->Stat(st); code != 0) return code;
  if (st.Type != TFileType::ftFile) return kErrorAccessDenied;

  TZipMember member;
  // An archive made on Windows keeps its convention when it is updated: its new members
  // are named with "\\" between folders and made by MS-DOS, as its old ones, so that they
  // all still match their files (the modes are then not kept).
  // The convention is the archive's as it was opened: an update that first removes every
  // old member must not turn it.
  const bool isDosArchive = FIsDosConvention || IsBackslashSeparated();
  member.Name = name;
  if (isDosArchive) std::replace(member.Name.begin(), member.Name.end(), '/', '\\');
  member.Method = 8;
  member.Flags = IsValidUtf8(name) ? kFlagUtf8 : 0;
  member.DosDateTime = MemberDosDateTime(DateTimeFromTimespec(
      timespec{static_cast<time_t>(st.MTimeSeconds), st.MTimeNanoseconds}));
  member.UnixTime = st.MTimeSeconds;
  member.MadeBy = isDosArchive ? kVersion : kMadeByUnix | kVersion;
  // The mode as the source has it, never more: a private file stays private in every
  // program that unpacks the archive. Set-id bits are left out.
  member.ExternalAttr =
      (isDosArchive ? 0 : (kUnixFile | (st.Mode & 0777)) << 16) | (attr & 0xFFFF);
  member.LocalOffset = FDataEnd;
  const bool isZip64 = static_cast<uint64_t>(st.Size) >= kZip64FileSize;

  if (FStream == nullptr) {
    auto stream = std::make_unique<z_stream>();
    std::memset(stream.get(), 0, sizeof(z_stream));
    if (deflateInit2(stream.get(), 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      return kErrorNotEnoughMemory;
    }
    FStream = stream.release();
  } else {
    deflateReset(Stream(FStream));
  }
  z_stream& z = *Stream(FStream);

  // The header goes first with zero CRC and sizes and is rewritten once they are known;
  // small members leave in one write together with their data.
  std::string out = LocalHeader(member, isZip64);
  const size_t headerSize = out.size();
  uint64_t written = 0;  // bytes of this member already in the file
  std::string buffer(std::min<uint64_t>(kChunk, static_cast<uint64_t>(st.Size) + 1), '\0');
  uLong crc = crc32(0L, Z_NULL, 0);
  uint64_t compressed = 0;
  uint64_t size = 0;
  int result = 0;
  try {
    for (bool isEnd = false; !isEnd;) {
      size_t got = 0;
      if (const int code = input->ReadAt(size, buffer.data(), buffer.size(), got); code != 0) {
        result = code;
        break;
      }
      isEnd = got == 0;
      crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(got));
      size += static_cast<uint64_t>(got);
      z.next_in = reinterpret_cast<Bytef*>(buffer.data());
      z.avail_in = static_cast<uInt>(got);
      do {
        const size_t before = out.size();
        const size_t room = std::max<size_t>(deflateBound(&z, z.avail_in) + 64, 64 * 1024);
        out.resize(before + room);
        z.next_out = reinterpret_cast<Bytef*>(out.data() + before);
        z.avail_out = static_cast<uInt>(room);
        const int code = deflate(&z, isEnd ? Z_FINISH : Z_NO_FLUSH);
        if (code == Z_STREAM_ERROR) {
          result = kErrorNotEnoughMemory;
          break;
        }
        const size_t produced = room - z.avail_out;
        out.resize(before + produced);
        compressed += produced;
        if (code == Z_STREAM_END) break;
      } while (z.avail_out == 0 || z.avail_in > 0);
      if (result != 0) break;
      if (out.size() >= kChunk) {
        WriteAt(FDataEnd + written, out.data(), out.size());
        written += out.size();
        out.clear();
      }
    }
    if (result == 0 && size != static_cast<uint64_t>(st.Size) && !isZip64 &&
        size >= kZip64FileSize) {
      result = kErrorFileTooLarge;  // grew past 4 GiB while being read
    }
    if (result == 0) {
      member.Crc = static_cast<uint32_t>(crc);
      member.CompressedSize = compressed;
      member.Size = size;
      const std::string header = LocalHeader(member, isZip64);
      if (written == 0) {
        out.replace(0, headerSize, header);
      } else {
        WriteAt(FDataEnd, header.data(), header.size());
      }
      WriteAt(FDataEnd + written, out.data(), out.size());
      written += out.size();
    }
  } catch (const TSystemError& error) {
    result = error.Code();
  }
  if (result != 0) {
    // Nothing of a failed member stays: the next one starts where this one began.
    if (written > 0) (void)FFile->Truncate(FDataEnd);
    return result;
  }
  FDataEnd += written;
  FMembers.push_back(std::move(member));
  MemberAdded(FMembers.back());
  return 0;
}

int TZipArchive::AddFolder(const std::string& name, uint32_t mode, int64_t mTimeSeconds) {
  if (!FIsWrite) return kErrorAccessDenied;
  // An archive made on Windows holds no folder members and keeps no modes: it stays so.
  if (FIsDosConvention || IsBackslashSeparated()) return 0;
  TZipMember member;
  member.Name = name + "/";
  member.Method = 0;
  member.Flags = IsValidUtf8(member.Name) ? kFlagUtf8 : 0;
  member.DosDateTime =
      MemberDosDateTime(DateTimeFromTimespec(timespec{static_cast<time_t>(mTimeSeconds), 0}));
  member.UnixTime = mTimeSeconds;
  member.MadeBy = kMadeByUnix | kVersion;
  member.ExternalAttr = ((kUnixFolder | (mode & 0777)) << 16) | kDosFolder;
  member.LocalOffset = FDataEnd;
  const std::string header = LocalHeader(member, false);
  try {
    WriteAt(FDataEnd, header.data(), header.size());
  } catch (const TSystemError& error) {
    (void)FFile->Truncate(FDataEnd);
    return error.Code();
  }
  FDataEnd += header.size();
  FMembers.push_back(std::move(member));
  MemberAdded(FMembers.back());
  return 0;
}

uint64_t TZipArchive::DataOffset(const TZipMember& member) {
  unsigned char header[30];
  ReadAt(member.LocalOffset, header, 30);
  if (Get32(header) != kLocalSignature) {
    throw TKivError(std::string(kLocalHeaderError) + "\r\n" + FPath);
  }
  return member.LocalOffset + 30 + Get16(header + 26) + Get16(header + 28);
}

std::string TZipArchive::ReadMember(int index) {
  const TZipMember& member = FMembers.at(static_cast<size_t>(index));
  const uint64_t offset = DataOffset(member);
  // The sizes are the archive's word: the packed data must lie in the file before a
  // buffer is made for it, and the inflated buffer grows only with what the data really
  // gives, so a damaged size is refused instead of allocating gigabytes.
  uint64_t fileSize = 0;
  if (const int code = FFile->Size(fileSize); code != 0) {
    FailSystem("zip ファイルを読み取れません", code);
  }
  if (offset > fileSize || member.CompressedSize > fileSize - offset) FailRead();
  std::string packed(member.CompressedSize, '\0');
  if (!packed.empty()) ReadAt(offset, packed.data(), packed.size());
  std::string data;
  if (member.Method == 0) {
    data = std::move(packed);
  } else if (member.Method == 8) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) FailRead();
    // zlib counts in 32 bits: members past 4 GiB go through in pieces.
    constexpr uint64_t kPiece = UINT32_MAX;
    uint64_t consumed = 0;
    uint64_t produced = 0;
    int code = Z_OK;
    while (code == Z_OK) {
      if (produced == data.size() && data.size() < member.Size) {
        data.resize(static_cast<size_t>(
            std::min<uint64_t>(member.Size, std::max<uint64_t>(kChunk, data.size() * 2))));
      }
      const uint64_t inPiece = std::min<uint64_t>(packed.size() - consumed, kPiece);
      const uint64_t outPiece = std::min<uint64_t>(data.size() - produced, kPiece);
      z.next_in = reinterpret_cast<Bytef*>(packed.data() + consumed);
      z.avail_in = static_cast<uInt>(inPiece);
      z.next_out = reinterpret_cast<Bytef*>(data.data() + produced);
      z.avail_out = static_cast<uInt>(outPiece);
      code = inflate(&z, Z_NO_FLUSH);
      consumed += inPiece - z.avail_in;
      produced += outPiece - z.avail_out;
    }
    inflateEnd(&z);
    if (code != Z_STREAM_END || produced != member.Size) FailRead();
  } else {
    throw TKivError("サポートされていない圧縮形式です\r\n" + FPath + "\r\n" + member.Name);
  }
  if (data.size() != member.Size ||
      crc32_z(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(data.data()), data.size()) !=
          member.Crc) {
    FailRead();
  }
  return data;
}

void TZipArchive::ExtractToFile(int index, const std::string& dest) {
  const std::string data = ReadMember(index);
  std::unique_ptr<TRandomAccessFile> file;
  if (const int code = FFs.OpenFile(dest, TOpenMode::omCreateWriteOnly, 0600, file); code != 0) {
    throw MakeSystemError("ファイルを作成できません", dest, code);
  }
  if (const int code = file->WriteAt(0, data.data(), data.size()); code != 0) {
    throw MakeSystemError("ファイルに書き込めません", dest, code);
  }
  TDateTime time = 0;
  if (TryDosDateTimeToDateTime(FMembers[static_cast<size_t>(index)].DosDateTime, time)) {
    const timespec when = DateTimeToTimespec(time);
    (void)file->SetFileTime(when.tv_sec, static_cast<int32_t>(when.tv_nsec));
  }
}

std::string TZipArchive::ExtractToFolder(std::string_view name, const std::string& folder) {
  const int index = IndexOf(name);
  if (index < 0) FailRead();
  // The folders come from the stored name, which is what an archive from elsewhere could
  // have made to point outside Folder.
  name = FMembers[static_cast<size_t>(index)].Name;
  const bool isBackslash = IsBackslashSeparated();
  if (!IsSafeMemberName(name, isBackslash)) {
    throw TKivError("展開できない名前です\r\n" + std::string(name));
  }
  std::string path = folder;
  if (path.empty() || path.back() != '/') path += '/';
  const std::string_view separators = isBackslash ? "/\\" : "/";
  size_t start = 0;
  while (true) {
    const size_t end = name.find_first_of(separators, start);
    path.append(name.substr(start, end == std::string_view::npos ? name.size() - start : end - start));
    if (end == std::string_view::npos) break;
    if (const int code = FFs.CreateDir(path, 0700); code != 0 && code != kErrorFileExists) {
      throw MakeSystemError("フォルダを作成できません", path, code);
    }
    path += '/';
    start = end + 1;
  }
  ExtractToFile(index, path);
  return path;
}

void TZipArchive::Close() {
  if (!FFile) return;
  const std::unique_ptr<TRandomAccessFile> file = std::move(FFile);
  if (FIsWrite) {
    std::string directory;
    directory.reserve(FMembers.size() * 80);
    for (const auto& member : FMembers) CentralHeader(directory, member);
    const uint64_t dirOffset = FDataEnd;
    const uint64_t dirSize = directory.size();
    const uint64_t count = FMembers.size();
    if (count >= 0xFFFF || dirOffset >= kMax32 || dirSize >= kMax32) {
      const uint64_t zip64End = dirOffset + dirSize;
      Put32(directory, kZip64EndSignature);
      Put64(directory, 44);
      Put16(directory, kVersionZip64);
      Put16(directory, kVersionZip64);
      Put32(directory, 0);
      Put32(directory, 0);
      Put64(directory, count);
      Put64(directory, count);
      Put64(directory, dirSize);
      Put64(directory, dirOffset);
      Put32(directory, kZip64LocatorSignature);
      Put32(directory, 0);
      Put64(directory, zip64End);
      Put32(directory, 1);
    }
    Put32(directory, kEndSignature);
    Put16(directory, 0);
    Put16(directory, 0);
    Put16(directory, static_cast<uint32_t>(std::min<uint64_t>(count, 0xFFFF)));
    Put16(directory, static_cast<uint32_t>(std::min<uint64_t>(count, 0xFFFF)));
    Put32(directory, static_cast<uint32_t>(std::min<uint64_t>(dirSize, kMax32)));
    Put32(directory, static_cast<uint32_t>(std::min<uint64_t>(dirOffset, kMax32)));
    Put16(directory, 0);
    int code = file->WriteAt(dirOffset, directory.data(), directory.size());
    if (code == 0) code = file->Truncate(dirOffset + directory.size());
    if (code == 0) code = file->Sync();
    if (code != 0) FailSystem("zip ファイルの書き込みに失敗しました", code);
  }
  const int code = file->Close();
  if (code != 0 && FIsWrite) FailSystem("zip ファイルの書き込みに失敗しました", code);
}

}  // namespace kiv
