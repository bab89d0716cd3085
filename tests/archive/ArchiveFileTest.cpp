#include "archive/ArchiveFile.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "TestSupport.h"
#include "archive/ZipArchive.h"
#include "platform/KivError.h"

namespace kiv {
namespace {

using test::ReadTree;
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

}  // namespace
}  // namespace kiv
