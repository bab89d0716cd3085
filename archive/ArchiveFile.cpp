#include "archive/ArchiveFile.h"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "archive/ZipArchive.h"
#include "platform/ErrorCode.h"
#include "platform/KivError.h"
#include "platform/TextCodec.h"

namespace kiv {

namespace {

constexpr int kErrorDirectory = 267;  // a folder on the way is no folder
constexpr const char* kUnpackTempPrefix = "KivRestore";

bool IsLzhMethod(const unsigned char* m) {
  // "-lh0-" .. "-lh7-", "-lhd-", "-lzs-", "-lz4-", "-lz5-"
  return m[0] == '-' && m[1] == 'l' && (m[2] == 'h' || m[2] == 'z') && m[4] == '-';
}

// libarchive gives member names in the thread's character set: reading runs under a UTF-8
// locale so that names stored as UTF-8 arrive unchanged whatever the user's locale is.
class TUtf8Locale {
 public:
  TUtf8Locale() {
    FLocale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (FLocale != static_cast<locale_t>(0)) FOld = ::uselocale(FLocale);
  }
  ~TUtf8Locale() {
    if (FLocale != static_cast<locale_t>(0)) {
      ::uselocale(FOld);
      ::freelocale(FLocale);
    }
  }
  TUtf8Locale(const TUtf8Locale&) = delete;
  TUtf8Locale& operator=(const TUtf8Locale&) = delete;

 private:
  locale_t FLocale = static_cast<locale_t>(0);
  locale_t FOld = static_cast<locale_t>(0);
};

std::string ParentOf(const std::string& relative) {
  const size_t slash = relative.rfind('/');
  return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

std::string BaseNameOf(const std::string& relative) {
  const size_t slash = relative.rfind('/');
  return slash == std::string::npos ? relative : relative.substr(slash + 1);
}

std::string Join(const std::string& folder, const std::string& relative) {
  if (relative.empty()) return folder;
  if (!folder.empty() && folder.back() == '/') return folder + relative;
  return folder + "/" + relative;
}

}  // namespace

TArchiveFormat ArchiveFormatOf(const std::string& path, TFileSystem& fs) {
  std::unique_ptr<TRandomAccessFile> file;
  if (fs.OpenFile(path, TOpenMode::omRead, 0, file) != 0) return TArchiveFormat::afUnknown;
  unsigned char head[8] = {};
  size_t done = 0;
  if (file->ReadAt(0, head, sizeof head, done) != 0) return TArchiveFormat::afUnknown;
  if (done >= 4 && head[0] == 'P' && head[1] == 'K' &&
      ((head[2] == 3 && head[3] == 4) || (head[2] == 5 && head[3] == 6))) {
    return TArchiveFormat::afZip;
  }
  if (done >= 7 && IsLzhMethod(head + 2)) return TArchiveFormat::afLzh;
  return TArchiveFormat::afUnknown;
}

// One pass of libarchive over the archive, reading through the file system seam.
class TArchiveFile::TReader {
 public:
  TReader(TFileSystem& fs, const std::string& path) {
    const TArchiveFormat format = ArchiveFormatOf(path, fs);
    if (format == TArchiveFormat::afUnknown) throw TKivError(kUnknownArchiveMessage);
    const int error = fs.OpenFile(path, TOpenMode::omRead, 0, FFile);
    if (error != 0) throw TSystemError(std::string(kArchiveReadMessage) + "\r\n" + path, error);
    FArchive = archive_read_new();
    if (format == TArchiveFormat::afZip) {
      // The central directory names the members, as every zip reader trusts it; members
      // that an in-place removal left behind in the data are not listed there.
      archive_read_support_format_zip_seekable(FArchive);
    } else {
      archive_read_support_format_lha(FArchive);
    }
    archive_read_set_callback_data(FArchive, this);
    archive_read_set_read_callback(FArchive, &TReader::Read);
    archive_read_set_seek_callback(FArchive, &TReader::Seek);
    archive_read_set_skip_callback(FArchive, &TReader::Skip);
    if (archive_read_open1(FArchive) != ARCHIVE_OK) {
      // A constructor that throws runs no destructor: free the reader here.
      try {
        Fail(path);
      } catch (...) {
        archive_read_free(FArchive);
        FArchive = nullptr;
        throw;
      }
    }
    FPath = path;
  }
  ~TReader() {
    if (FArchive != nullptr) archive_read_free(FArchive);
  }
  TReader(const TReader&) = delete;
  TReader& operator=(const TReader&) = delete;

  // The next member, false at the end. Throws on a damaged archive.
  bool Next(TArchiveMember& member, bool& isEncrypted) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(FArchive, &entry);
    if (status == ARCHIVE_EOF) return false;
    if (status < ARCHIVE_WARN) Fail(FPath);
    const char* name = archive_entry_pathname(entry);
    member.Name = name != nullptr ? name : "";
    const mode_t type = archive_entry_filetype(entry);
    if (archive_entry_hardlink(entry) != nullptr || type == AE_IFLNK) {
      member.Kind = TMemberKind::mkLink;
    } else if (type == AE_IFDIR) {
      member.Kind = TMemberKind::mkFolder;
    } else if (type == AE_IFREG || type == 0) {
      member.Kind = TMemberKind::mkFile;
    } else {
      member.Kind = TMemberKind::mkOther;
    }
    member.Size = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
    member.MTimeSeconds = archive_entry_mtime_is_set(entry) ? archive_entry_mtime(entry) : 0;
    member.Mode = archive_entry_perm(entry) & 07777;
    isEncrypted = archive_entry_is_encrypted(entry) != 0;
    return true;
  }

  // The next block of the current member's data: 0 with Size 0 at its end, else the code.
  int Block(const void*& buffer, size_t& size, int64_t& offset) {
    la_int64_t at = 0;
    const int status = archive_read_data_block(FArchive, &buffer, &size, &at);
    if (status == ARCHIVE_EOF) {
      size = 0;
      return 0;
    }
    if (status < ARCHIVE_WARN) return FReadError != 0 ? FReadError : kErrorFileCorrupt;
    offset = at;
    return 0;
  }

  std::string ErrorText() const {
    const char* text = archive_error_string(FArchive);
    return text != nullptr ? text : "";
  }

 private:
  [[noreturn]] void Fail(const std::string& path) {
    const int code = FReadError != 0 ? FReadError : kErrorFileCorrupt;
    throw TSystemError(std::string(kArchiveReadMessage) + "\r\n" + path + "\r\n" + ErrorText(),
                       code);
  }

  static la_ssize_t Read(struct archive* a, void* data, const void** buffer) {
    auto* self = static_cast<TReader*>(data);
    size_t done = 0;
    const int error = self->FFile->ReadAt(self->FOffset, self->FBuffer, sizeof self->FBuffer, done);
    if (error != 0) {
      self->FReadError = error;
      archive_set_error(a, EIO, "read error");
      return -1;
    }
    self->FOffset += done;
    *buffer = self->FBuffer;
    return static_cast<la_ssize_t>(done);
  }
  static la_int64_t Skip(struct archive*, void* data, la_int64_t request) {
    auto* self = static_cast<TReader*>(data);
    uint64_t size = 0;
    if (self->FFile->Size(size) != 0) return 0;
    const uint64_t left = size > self->FOffset ? size - self->FOffset : 0;
    const uint64_t step = std::min<uint64_t>(static_cast<uint64_t>(request), left);
    self->FOffset += step;
    return static_cast<la_int64_t>(step);
  }
  static la_int64_t Seek(struct archive*, void* data, la_int64_t offset, int whence) {
    auto* self = static_cast<TReader*>(data);
    uint64_t size = 0;
    if (self->FFile->Size(size) != 0) return ARCHIVE_FATAL;
    int64_t base = 0;
    if (whence == SEEK_CUR) base = static_cast<int64_t>(self->FOffset);
    if (whence == SEEK_END) base = static_cast<int64_t>(size);
    const int64_t target = base + offset;
    if (target < 0) return ARCHIVE_FATAL;
    self->FOffset = static_cast<uint64_t>(target);
    return target;
  }

  TUtf8Locale FLocale;  // before the archive object, which caches the character set
  std::unique_ptr<TRandomAccessFile> FFile;
  struct archive* FArchive = nullptr;
  std::string FPath;
  uint64_t FOffset = 0;
  int FReadError = 0;
  unsigned char FBuffer[256 * 1024];
};

std::vector<TArchiveMember> TArchiveFile::List() { return ListMembers(); }

std::vector<TArchiveMember> TArchiveFile::ListMembers() {
  auto reader = std::make_unique<TReader>(FFs, FFileName);
  std::vector<TArchiveMember> members;
  TArchiveMember member;
  bool isEncrypted = false;
  while (reader->Next(member, isEncrypted)) {
    member.IsModeKept = member.Mode != 0;
    members.push_back(member);
  }
  reader.reset();
  if (ArchiveFormatOf(FFileName, FFs) == TArchiveFormat::afZip) {
    // libarchive takes every "\" of a zip name for a separator and keeps no trace of the
    // host a member was made on. Our own reader of the central directory knows both: in
    // an archive a Unix program wrote to (the suite's own), names are the stored bytes and
    // members made by Unix carry their modes. libarchive walks the members in the order of
    // their data, which pairs them with the directory's; an archive where the two do not
    // pair up keeps libarchive's view.
    TZipArchive zip(FFs);
    zip.OpenRead(FFileName);
    std::vector<const TZipMember*> byOffset;
    byOffset.reserve(zip.Members().size());
    for (const TZipMember& m : zip.Members()) byOffset.push_back(&m);
    std::stable_sort(byOffset.begin(), byOffset.end(), [](const TZipMember* a, const TZipMember* b) {
      return a->LocalOffset < b->LocalOffset;
    });
    const bool isUnixArchive = std::any_of(byOffset.begin(), byOffset.end(),
                                           [](const TZipMember* m) { return IsUnixMember(*m); });
    bool isPaired = byOffset.size() == members.size();
    for (size_t i = 0; isPaired && i < members.size(); ++i) {
      // libarchive turns "\" into "/" only in names that hold no "/" of their own.
      const std::string& stored = byOffset[i]->Name;
      std::string converted = stored;
      std::replace(converted.begin(), converted.end(), '\\', '/');
      isPaired = static_cast<uint64_t>(members[i].Size) == byOffset[i]->Size &&
                 (converted == members[i].Name || stored == members[i].Name ||
                  !IsValidUtf8(stored));
    }
    for (size_t i = 0; isPaired && i < members.size(); ++i) {
      const TZipMember& stored = *byOffset[i];
      if (isUnixArchive) members[i].Name = stored.Name;
      members[i].IsModeKept = IsUnixMember(stored);
      if (members[i].IsModeKept) members[i].Mode = UnixModeOf(stored);
      if (stored.UnixTime != TZipMember::kNoUnixTime) members[i].MTimeSeconds = stored.UnixTime;
    }
    if (isPaired && isUnixArchive) return members;
    for (TArchiveMember& m : members) m.IsModeKept = false;  // MS-DOS hosts keep no modes
  }
  // Archives made with Windows tools separate folders with "\": where no name holds a "/"
  // and some name holds a "\", "\" is the separator (as the zip reader of the suite sees
  // it).
  const bool anySlash = std::any_of(members.begin(), members.end(), [](const auto& m) {
    return m.Name.find('/') != std::string::npos;
  });
  if (!anySlash) {
    for (TArchiveMember& m : members) std::replace(m.Name.begin(), m.Name.end(), '\\', '/');
  }
  return members;
}

int TArchiveFile::EnsureFolder(const std::string& dest, const std::string& relative) {
  if (relative.empty()) return 0;
  if (FCheckedFolders.count(relative) != 0) return 0;
  const std::string parent = ParentOf(relative);
  int error = EnsureFolder(dest, parent);
  if (error != 0) return error;
  const std::string path = Join(dest, relative);
  TFileStat stat;
  if (FFs.Stat(path, stat) != 0) {
    const auto folder = FFolderMembers.find(relative);
    if (folder != FFolderMembers.end() && folder->second.IsModeKept) {
      // Made private first and opened to its kept mode after: never more open than the
      // folder packed, whatever the umask; the owner keeps the right to fill it.
      error = FFs.CreateDir(path, 0700);
      if (error == 0) FFs.SetMode(path, 0700 | (folder->second.Mode & 077));
    } else {
      error = FFs.CreateDir(path, 0700 | (FOptions.FolderModeLimit & 077));
    }
    if (error != 0 && error != kErrorFileExists) return error;
    if (FFs.Stat(path, stat) != 0) return kErrorPathNotFound;
    if (error == 0 && folder != FFolderMembers.end() && folder->second.MTimeSeconds != 0) {
      FFolderTimes.emplace_back(path, folder->second.MTimeSeconds);
    }
  } else if (!stat.IsSymlink && stat.IsDirectory) {
    RemoveAbandonedTemporaries(FFs, path, kUnpackTempPrefix);
  }
  // A link in the destination could lead anywhere: never write through one.
  if (stat.IsSymlink || !stat.IsDirectory) return kErrorDirectory;
  FCheckedFolders.insert(relative);
  return 0;
}

namespace {

constexpr size_t kHoleBlock = 4096;

bool IsAllZero(const unsigned char* p, size_t size) {
  // Compared a word at a time by memcmp against the block's own shifted copy.
  return size == 0 || (p[0] == 0 && std::memcmp(p, p + 1, size - 1) == 0);
}

}  // namespace

int TArchiveFile::WriteMember(TReader& reader, const TArchiveMember& member,
                              const std::string& path) {
  const std::string folder = ParentOf(path);
  std::string temp;
  int error = FFs.CreateUniqueFile(folder, kUnpackTempPrefix, temp);
  if (error != 0) return error;
  std::unique_ptr<TRandomAccessFile> file;
  error = FFs.OpenFile(temp, TOpenMode::omReadWrite, 0, file);
  // The temporary starts empty: blocks of zeros are not written, they stay holes, and the
  // length is set at the end.
  uint64_t written = 0;  // end of the bytes written
  uint64_t end = 0;      // end of the member's data so far
  while (error == 0) {
    const void* buffer = nullptr;
    size_t size = 0;
    int64_t offset = 0;
    error = reader.Block(buffer, size, offset);
    if (error != 0 || size == 0) break;
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    const uint64_t base = static_cast<uint64_t>(offset);
    // Runs of data between all-zero blocks (aligned to the file's offsets) go out whole.
    size_t runStart = 0;
    size_t pos = 0;
    while (pos < size && error == 0) {
      const size_t blockEnd = std::min<size_t>(
          size, pos + (kHoleBlock - static_cast<size_t>((base + pos) % kHoleBlock)));
      if (IsAllZero(bytes + pos, blockEnd - pos)) {
        if (pos > runStart) {
          error = file->WriteAt(base + runStart, bytes + runStart, pos - runStart);
          written = std::max<uint64_t>(written, base + pos);
        }
        runStart = blockEnd;
      }
      pos = blockEnd;
    }
    if (error == 0 && size > runStart) {
      error = file->WriteAt(base + runStart, bytes + runStart, size - runStart);
      written = std::max<uint64_t>(written, base + size);
    }
    end = std::max<uint64_t>(end, base + size);
    if (error == 0 && FProgress && !FProgress(member.Name, static_cast<int64_t>(size))) {
      error = kErrorCancelled;
    }
  }
  // A member that ends in zeros or a hole still has its full length.
  end = std::max<uint64_t>(end, static_cast<uint64_t>(std::max<int64_t>(member.Size, 0)));
  if (error == 0 && end > written) error = file->Truncate(end);
  if (error == 0) {
    file->SetMode(member.Mode & 0777);
    if (member.MTimeSeconds != 0) file->SetFileTime(member.MTimeSeconds, 0);
    error = file->Close();
  }
  file.reset();
  if (error == 0) error = FFs.Rename(temp, path);
  if (error != 0) FFs.DeleteFile(temp);
  return error;
}

int TArchiveFile::UnpackFiles(const std::string& dest, const std::vector<std::string>& files,
                              std::vector<TUnpackError>& errors) {
  // The first pass learns the archive's names and modes, the second unpacks.
  const std::vector<TArchiveMember> members = ListMembers();
  TReader reader(FFs, FFileName);
  FCheckedFolders.clear();
  FFolderMembers.clear();
  FFolderTimes.clear();
  for (const TArchiveMember& member : members) {
    if (member.Kind != TMemberKind::mkFolder) continue;
    std::string name = member.Name;
    if (!name.empty() && name.back() == '/') name.pop_back();
    FFolderMembers.emplace(name, member);
  }
  int result = 0;
  const auto fail = [&](const std::string& name, int code) {
    errors.push_back({name, code});
    if (result == 0) result = code;
  };
  const int created = FFs.CreateDirs(dest, 0700 | (FOptions.FolderModeLimit & 077));
  if (created != 0) {
    fail(dest, created);
    return result;
  }
  RemoveAbandonedTemporaries(FFs, dest, kUnpackTempPrefix);
  // Members of an archive without modes are no more open than the folders they go into
  // may be, and read-only ones stay so.
  const uint32_t plainMode = 0644 & (0700 | FOptions.FolderModeLimit);
  const std::set<std::string> wanted(files.begin(), files.end());
  TArchiveMember stored;
  bool isEncrypted = false;
  for (const TArchiveMember& listed : members) {
    if (!reader.Next(stored, isEncrypted)) break;
    TArchiveMember member = listed;
    std::string name = member.Name;
    if (member.Kind == TMemberKind::mkFolder && !name.empty() && name.back() == '/') {
      name.pop_back();
    }
    if (!wanted.empty() && wanted.count(name) == 0 && wanted.count(member.Name) == 0) continue;
    if (FOptions.a < 1 && !BaseNameOf(name).empty() && BaseNameOf(name)[0] == '.') continue;
    if (!IsSafeMemberName(name, false)) {
      fail(member.Name, kErrorInvalidName);
      continue;
    }
    if (member.Kind == TMemberKind::mkLink || member.Kind == TMemberKind::mkOther) {
      fail(name, kErrorNotSupported);
      continue;
    }
    if (isEncrypted) {
      fail(name, kErrorAccessDenied);
      continue;
    }
    if (FProgress && !FProgress(name, 0)) {
      fail(name, kErrorCancelled);
      break;
    }
    const int folderError = EnsureFolder(dest, member.Kind == TMemberKind::mkFolder ? name : ParentOf(name));
    if (folderError != 0) {
      fail(name, folderError);
      continue;
    }
    if (member.Kind == TMemberKind::mkFolder) continue;
    const std::string path = Join(dest, name);
    TFileStat there;
    if (FOptions.IsNewOnly && FFs.Stat(path, there) == 0) {
      // A link stays where the user put it, and a newer file is the user's own edit.
      if (there.IsSymlink) continue;
      if (!there.IsDirectory && there.MTimeSeconds > member.MTimeSeconds) continue;
    }
    if (!member.IsModeKept) {
      const bool isReadOnly = member.Mode != 0 && (member.Mode & 0200) == 0;
      member.Mode = isReadOnly ? plainMode & 0555 : plainMode;
    }
    const int error = WriteMember(reader, member, path);
    if (error == kErrorCancelled) {
      fail(name, error);
      break;
    }
    if (error != 0) fail(name, error);
  }
  // Writing the files changed their folders' times: the packed ones are set last.
  for (const auto& [path, time] : FFolderTimes) FFs.SetFileTime(path, time, 0);
  return result;
}

}  // namespace kiv
