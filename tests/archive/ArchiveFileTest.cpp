#include "archive/ArchiveFile.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "TestSupport.h"
#include "archive/ZipArchive.h"
#include "platform/KivError.h"

namespace kiv {
namespace {

using test::At;
using test::Mode;
using test::ReadTree;
using test::TReadOptions;
using test::TTree;

// One member of an archive a test writes with libarchive's own writer.
struct TFakeMember {
  std::string Name;
  std::string Data;
  mode_t Type = AE_IFREG;
  std::string LinkTarget;  // of a symbolic link
};

TFakeMember File(std::string name, std::string data) { return {std::move(name), std::move(data), AE_IFREG, ""}; }
TFakeMember Folder(std::string name) { return {std::move(name), "", AE_IFDIR, ""}; }
TFakeMember Symlink(std::string name, std::string target) {
  return {std::move(name), "", AE_IFLNK, std::move(target)};
}

void WriteZip(const std::string& path, const std::vector<TFakeMember>& members) {
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  ASSERT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK);
  for (const TFakeMember& m : members) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, m.Name.c_str());
    archive_entry_set_filetype(e, m.Type);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_mtime(e, 1600000000, 0);
    if (m.Type == AE_IFLNK) archive_entry_set_symlink(e, m.LinkTarget.c_str());
    if (m.Type == AE_IFREG) archive_entry_set_size(e, m.Data.size());
    archive_write_header(a, e);
    if (!m.Data.empty()) archive_write_data(a, m.Data.data(), m.Data.size());
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
}

// An LZH archive of stored (-lh0-) members with level-0 headers, the oldest and simplest
// form; libarchive has no LZH writer.
std::string LzhArchive(const std::vector<std::pair<std::string, std::string>>& members) {
  std::string out;
  for (const auto& [name, data] : members) {
    std::string h;
    h += "-lh0-";
    const auto put32 = [&](uint32_t v) {
      for (int i = 0; i < 4; ++i) h += static_cast<char>((v >> (8 * i)) & 0xff);
    };
    put32(static_cast<uint32_t>(data.size()));
    put32(static_cast<uint32_t>(data.size()));
    put32((45u << 25) | (1u << 21) | (1u << 16));  // 2025-01-01 00:00 as MS-DOS date-time
    h += '\x20';                                    // attribute: archive
    h += '\x00';                                    // header level 0
    h += static_cast<char>(name.size());
    h += name;
    uint16_t crc = 0;  // CRC-16 (polynomial 0xA001) of the data
    for (unsigned char c : data) {
      crc ^= c;
      for (int i = 0; i < 8; ++i) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    h += static_cast<char>(crc & 0xff);
    h += static_cast<char>(crc >> 8);
    unsigned char sum = 0;
    for (unsigned char c : h) sum = static_cast<unsigned char>(sum + c);
    out += static_cast<char>(h.size());
    out += static_cast<char>(sum);
    out += h + data;
  }
  out += '\0';
  return out;
}

class ArchiveFileTest : public ::testing::Test {
 protected:
  test::TTempDir FDir;
  std::string FDest = FDir / "dest";

  int Unpack(const std::string& archivePath, std::vector<TUnpackError>& errors) {
    TArchiveFile file;
    file.SetFileName(archivePath);
    file.Options().a = 1;
    return file.UnpackFiles(FDest, {}, errors);
  }
};

TEST_F(ArchiveFileTest, UnpacksZipByItsSignatureWhateverItsName) {
  const std::string path = FDir / "backup.lzh";
  WriteZip(path, {File("top.txt", "top"),
                  Folder("sub/"),
                  File("sub/日本語.txt", "中身"),
                  File("sub/.hidden", "h"),
                  Folder("empty/")});
  EXPECT_EQ(ArchiveFormatOf(path), TArchiveFormat::afZip);
  std::vector<TUnpackError> errors;
  EXPECT_EQ(Unpack(path, errors), 0);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(ReadTree(FDest), (TTree{{"top.txt", "top"},
                                    {"sub/日本語.txt", "中身"},
                                    {"sub/.hidden", "h"},
                                    {"empty/"}}));
  struct stat st {};
  ASSERT_EQ(::stat((FDest + "/top.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1600000000);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(ArchiveFileTest, HiddenMembersStayPackedUnlessOptionA) {
  const std::string path = FDir / "a.zip";
  WriteZip(path, {File(".profile", "p"), File("seen", "s")});
  TArchiveFile file;
  file.SetFileName(path);
  std::vector<TUnpackError> errors;
  EXPECT_EQ(file.UnpackFiles(FDest, {}, errors), 0);
  EXPECT_EQ(ReadTree(FDest), (TTree{{"seen", "s"}}));
}

TEST_F(ArchiveFileTest, ReadsWhatTheSuitesZipCodeWrites) {
  test::WriteBytes(FDir / "a.txt", "alpha");
  test::WriteBytes(FDir / "b.txt", std::string(300000, 'b'));
  const std::string path = FDir / "Backup.zip";
  TZipArchive zip;
  zip.Create(path);
  ASSERT_EQ(zip.AddFile(FDir / "a.txt", "フォルダ/a.txt"), 0);
  ASSERT_EQ(zip.AddFile(FDir / "b.txt", "b.txt"), 0);
  ASSERT_EQ(zip.AddFile(FDir / "a.txt", "old.txt"), 0);
  zip.Close();
  zip.OpenUpdate(path);
  zip.DeleteHeader("old.txt");  // a removed member must not come back
  zip.Close();
  std::vector<TUnpackError> errors;
  EXPECT_EQ(Unpack(path, errors), 0);
  EXPECT_EQ(ReadTree(FDest),
            (TTree{{"フォルダ/a.txt", "alpha"}, {"b.txt", std::string(300000, 'b')}}));
}

TEST_F(ArchiveFileTest, UnpacksLzhAndBackslashNames) {
  const std::string path = FDir / "history.zip";  // an LZH archive with a zip name
  test::WriteBytes(path, LzhArchive({{"readme.txt", "hello"}, {"doc\\memo.txt", "memo"}}));
  EXPECT_EQ(ArchiveFormatOf(path), TArchiveFormat::afLzh);
  std::vector<TUnpackError> errors;
  EXPECT_EQ(Unpack(path, errors), 0);
  EXPECT_EQ(ReadTree(FDest), (TTree{{"readme.txt", "hello"}, {"doc/memo.txt", "memo"}}));
}

TEST_F(ArchiveFileTest, HostileMembersWriteNothingOutside) {
  // A folder of the destination that is a link to elsewhere must not be written through.
  std::filesystem::create_directories(FDest);
  std::filesystem::create_directories(FDir / "outside");
  std::filesystem::create_directory_symlink(FDir / "outside", FDest + "/linked");
  const std::string path = FDir / "evil.zip";
  WriteZip(path, {File("../escaped.txt", "x"),
                  File("ok/../../escaped2.txt", "x"),
                  File(FDir / "outside/absolute.txt", "x"),
                  Symlink("link", "../outside"),
                  File("linked/through.txt", "x"),
                  File("good.txt", "good")});
  std::vector<TUnpackError> errors;
  EXPECT_NE(Unpack(path, errors), 0);
  std::vector<std::pair<std::string, int>> refused;
  for (const TUnpackError& e : errors) refused.emplace_back(e.Name, e.Code);
  EXPECT_EQ(refused, (std::vector<std::pair<std::string, int>>{
                         {"../escaped.txt", 123},
                         {"ok/../../escaped2.txt", 123},
                         {FDir / "outside/absolute.txt", 123},
                         {"link", 50},
                         {"linked/through.txt", 267}}));
  EXPECT_EQ(ReadTree(FDir / "outside"), TTree{});
  EXPECT_FALSE(std::filesystem::exists(FDir / "escaped.txt"));
  EXPECT_FALSE(std::filesystem::exists(FDir / "escaped2.txt"));
  EXPECT_EQ(test::ReadBytes(FDest + "/good.txt"), "good");
  EXPECT_TRUE(std::filesystem::is_symlink(FDest + "/linked"));
}

TEST_F(ArchiveFileTest, AFailedMemberKeepsTheOldFileAndLeavesNoTemporary) {
  std::filesystem::create_directories(FDest + "/folder.txt");  // a folder where a file goes
  test::WriteBytes(FDest + "/kept.txt", "old");
  const std::string path = FDir / "a.zip";
  WriteZip(path, {File("folder.txt", "new"), File("kept.txt", "new")});
  std::vector<TUnpackError> errors;
  EXPECT_NE(Unpack(path, errors), 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].Name, "folder.txt");
  EXPECT_EQ(ReadTree(FDest), (TTree{{"folder.txt/"}, {"kept.txt", "new"}}));
}

TEST_F(ArchiveFileTest, RefusesWhatIsNoArchive) {
  const std::string path = FDir / "plain.zip";
  test::WriteBytes(path, "not an archive at all");
  std::vector<TUnpackError> errors;
  EXPECT_THROW(Unpack(path, errors), TKivError);
  test::WriteBytes(path, "PK\x03\x04 damaged");
  EXPECT_THROW(Unpack(path, errors), TKivError);
  EXPECT_FALSE(std::filesystem::exists(FDest + "/plain.zip"));
}

// A process id that is no longer running: a child that has ended and been reaped.
pid_t EndedProcessId() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// Packs the tree below Source with the suite's zip writer, folders as their own members,
// as the backup's zip step does.
void PackTree(const std::string& source, const std::string& archive) {
  TZipArchive zip;
  zip.Create(archive);
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(source)) paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  for (const auto& path : paths) {
    const std::string name = path.lexically_relative(source).string();
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    if (S_ISDIR(st.st_mode)) {
      ASSERT_EQ(zip.AddFolder(name, st.st_mode & 0777, st.st_mtime), 0) << name;
    } else {
      ASSERT_EQ(zip.AddFile(path.string(), name), 0) << name;
    }
  }
  zip.Close();
}

// Times, modes and every folder: the whole of what a restore must give back.
const TReadOptions kEverything{.IsTimes = true, .IsModes = true, .IsAllFolders = true};

// What went in comes out: private modes whatever the umask, empty folders with their
// modes and times, "\" as a name character, and holes where the file had them.
TEST_F(ArchiveFileTest, UnpacksWhatTheSuitePackedWithModesFoldersAndHoles) {
  const std::string source = FDir / "source";
  test::MakeTree(source, {{"private/", {}, Mode(0700).At(1600000000)},
                          {"private/id_key", "secret", Mode(0600).At(1600000100)},
                          {"private/run.sh", "#!/bin/sh", Mode(0750).At(1600000200)},
                          {"empty/", {}, Mode(0750).At(1600000300)},
                          {"notes\\2024\\jan.txt", "backslash", Mode(0644).At(1600000400)},
                          {"notes/2024/jan.txt", "folders", Mode(0640).At(1600000500)},
                          // libarchive keeps this "\" (its name holds a "/"): the
                          // members must still pair with the directory's.
                          {"notes/2024/feb\\draft.txt", "nested", Mode(0600).At(1600000550)},
                          {"notes/", {}, Mode(0755).At(1600000600)},
                          {"notes/2024/", {}, Mode(0700).At(1600000700)}});
  // A 16 MiB image holding 12 KiB of data.
  const std::string image = source + "/disk.img";
  test::WriteBytes(image, "");
  const std::string data(4096, 'd');
  {
    FILE* f = std::fopen(image.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 0, SEEK_SET);
    std::fwrite(data.data(), 1, data.size(), f);
    std::fseek(f, 8 << 20, SEEK_SET);
    std::fwrite(data.data(), 1, data.size(), f);
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
  }
  std::filesystem::resize_file(image, 16 << 20);
  ASSERT_TRUE(test::SetMTime(image, 1600000800));
  ASSERT_TRUE(test::SetMTime(source, 1600000900));
  const std::string archive = FDir / "Backup.zip";
  PackTree(source, archive);

  const mode_t oldMask = ::umask(0);  // a permissive umask must open nothing up
  std::vector<TUnpackError> errors;
  const int result = Unpack(archive, errors);
  ::umask(oldMask);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(ReadTree(FDest, kEverything), ReadTree(source, kEverything));
  struct stat st {};
  ASSERT_EQ(::stat((FDest + "/disk.img").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 16 << 20);
  EXPECT_LE(st.st_blocks * 512, 64 * 1024) << "holes were written out";
}

// "新しいファイルのみ": a newer file and a link at a member's place stay; otherwise both
// are replaced, the link itself and never what it points at. A folder link is never
// replaced by a folder.
TEST_F(ArchiveFileTest, NewOnlyKeepsNewerFilesAndLinksAndNothingWritesThroughALink) {
  const std::string archive = FDir / "Backup.zip";
  {
    const std::string source = FDir / "source";
    test::MakeTree(source, {{"newer.txt", "packed", At(1600000000)},
                            {"older.txt", "packed", At(1600000000)},
                            {"link.txt", "packed", At(1600000000)},
                            {"linkdir/f.txt", "packed", At(1600000000)}});
    PackTree(source, archive);
  }
  for (const bool isNewOnly : {true, false}) {
    SCOPED_TRACE(isNewOnly ? "new only" : "always");
    std::filesystem::remove_all(FDest);
    std::filesystem::remove_all(FDir / "outside");
    test::MakeTree(FDir / "outside", {{"target.txt", "outside"}, {"folder/"}});
    test::MakeTree(FDest, {{"newer.txt", "edited", At(1700000000)},
                           {"older.txt", "old", At(1500000000)},
                           {"link.txt", test::Link(FDir / "outside/target.txt")},
                           {"linkdir", test::Link(FDir / "outside/folder")}});
    TArchiveFile file;
    file.SetFileName(archive);
    file.Options().IsNewOnly = isNewOnly;
    std::vector<TUnpackError> errors;
    file.UnpackFiles(FDest, {}, errors);
    // The folder member and the file in it, both refused where the folder link stands.
    std::vector<std::pair<std::string, int>> refused;
    for (const TUnpackError& e : errors) refused.emplace_back(e.Name, e.Code);
    EXPECT_EQ(refused, (std::vector<std::pair<std::string, int>>{{"linkdir", 267}, {"linkdir/f.txt", 267}}));
    EXPECT_EQ(ReadTree(FDir / "outside"), (TTree{{"target.txt", "outside"}, {"folder/"}}));
    if (isNewOnly) {
      EXPECT_EQ(ReadTree(FDest), (TTree{{"newer.txt", "edited"},
                                        {"older.txt", "packed"},
                                        {"link.txt", test::Link(FDir / "outside/target.txt")},
                                        {"linkdir", test::Link(FDir / "outside/folder")}}));
    } else {
      EXPECT_EQ(ReadTree(FDest), (TTree{{"newer.txt", "packed"},
                                        {"older.txt", "packed"},
                                        {"link.txt", "packed"},
                                        {"linkdir", test::Link(FDir / "outside/folder")}}));
    }
  }
}

// Temporaries that a killed unpack left in the folders it writes into go with the next
// unpack; a running process's stays.
TEST_F(ArchiveFileTest, AbandonedUnpackTemporariesAreRemoved) {
  const std::string ended = "KivRestore7." + std::to_string(EndedProcessId()) + ".tmp";
  const std::string live = "KivRestore8." + std::to_string(::getppid()) + ".tmp";
  test::MakeTree(FDest, {{ended, "half"}, {live, "busy"}, {"sub/" + ended, "half"}});
  const std::string archive = FDir / "Backup.zip";
  test::MakeTree(FDir / "source", {{"sub/f.txt", "f"}, {"top.txt", "t"}});
  PackTree(FDir / "source", archive);
  std::vector<TUnpackError> errors;
  EXPECT_EQ(Unpack(archive, errors), 0);
  EXPECT_EQ(ReadTree(FDest), (TTree{{live, "busy"}, {"sub/f.txt", "f"}, {"top.txt", "t"}}));
}

// Archives made by MS-DOS programs keep the old reading: "\" separates folders where no
// name holds a "/", and files and folders are no more open than the limit allows.
TEST_F(ArchiveFileTest, ArchivesMadeByDosKeepTheirReadingRule) {
  const std::string archive = FDir / "Backup.zip";
  test::WriteBytes(FDir / "a.txt", "a");
  {
    TZipArchive zip;
    zip.Create(archive);
    ASSERT_EQ(zip.AddFile(FDir / "a.txt", "dir\\a.txt"), 0);
    zip.Close();
  }
  std::string bytes = test::ReadBytes(archive);
  for (size_t at = bytes.find("PK\x01\x02"); at != std::string::npos; at = bytes.find("PK\x01\x02", at + 4)) {
    bytes[at + 5] = 0;
  }
  test::WriteBytes(archive, bytes);
  TArchiveFile file;
  file.SetFileName(archive);
  file.Options().FolderModeLimit = 0700;
  std::vector<TUnpackError> errors;
  EXPECT_EQ(file.UnpackFiles(FDest, {}, errors), 0);
  EXPECT_EQ(ReadTree(FDest, {.IsModes = true, .IsAllFolders = true}),
            (TTree{{"dir/", {}, Mode(0700)}, {"dir/a.txt", "a", Mode(0600)}}));
}

}  // namespace
}  // namespace kiv
