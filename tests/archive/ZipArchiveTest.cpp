/*
 * Tests of TZipArchive: the byte layout it writes, reading back, acceptance by unzip and Python's
 * zipfile, removing and replacing members, refusing damaged archives, member name rules under
 * either separator, flags and times, and extraction. The fixture is what most tests go through:
 * Source writes a member's bytes to a numbered temporary file and records them in FContents under
 * the member's name, Build writes a new archive from such sources, and Names and ExpectContents
 * reopen the archive for reading. FContents is shared across Build calls, so a test that builds
 * more than once clears it first.
 */
#include "archive/ZipArchive.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "platform/KivError.h"
#include "platform/DateTime.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;
using TNames = std::vector<std::string>;

// Little-endian read of two bytes at At, as zip stores its fields: bytes 0x50 0x4B give 0x4B50.
// The caller keeps At + 1 inside Bytes.
uint32_t Get16(const std::string& bytes, size_t at) {
  return static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8);
}
// Low half first, so the bytes "PK\x03\x04" read as 0x04034B50, the local header signature checked
// below.
uint32_t Get32(const std::string& bytes, size_t at) {
  return Get16(bytes, at) | (Get16(bytes, at + 2) << 16);
}

// Little-endian write into bytes that already exist: 44 becomes 2C 00 00 00 at At..At+3.
void Set32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}
// Grows Bytes by four zero bytes, then overwrites them with Value.
void Append32(std::string& bytes, uint32_t value) {
  bytes.append(4, '\0');
  Set32(bytes, bytes.size() - 4, value);
}
// Low word then high word: 1 << 62 appends 00 00 00 00 00 00 00 40.
void Append64(std::string& bytes, uint64_t value) {
  Append32(bytes, static_cast<uint32_t>(value));
  Append32(bytes, static_cast<uint32_t>(value >> 32));
}

// Peak resident memory of this process so far, in bytes.
int64_t PeakMemory() {
  // ru_maxrss is a high-water mark in kilobytes on Linux, hence the factor 1024; it never falls,
  // so callers compare a difference taken around one step.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<int64_t>(usage.ru_maxrss) * 1024;
}

std::string RandomBytes(size_t size, unsigned seed) {
  // A fixed seed gives the same bytes on every run, so a failing case repeats; each draw keeps
  // only its low byte. Such bytes barely compress, which keeps packed members large.
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// Runs a shell command; its exit status.
int Shell(const std::string& command) {
  // std::system returns a wait status; output is discarded, and a command ended by a signal reads
  // as -1 rather than as an exit code.
  const int status = std::system((command + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Rewrites the archive at Path as if an MS-DOS program had made every member: the host
// byte of each central header's "version made by" becomes 0.
void MarkMadeByDos(const std::string& path) {
  std::string bytes = test::ReadBytes(path);
  // "PK\x01\x02" starts a central header; its "version made by" is the two bytes after the
  // signature, the host being the second (offset 5). Searching on from At + 4 skips the match just
  // handled.
  for (size_t at = bytes.find("PK\x01\x02"); at != std::string::npos; at = bytes.find("PK\x01\x02", at + 4)) {
    bytes[at + 5] = 0;
  }
  test::WriteBytes(path, bytes);
}

class ZipArchiveTest : public ::testing::Test {
 protected:
  std::string Source(const std::string& name, const std::string& bytes) {
    // A counter names each source (src-0, src-1, ...), so two members with the same name still get
    // their own files; FContents keeps the latest bytes per name, which is what an update that
    // replaces a member expects.
    const std::string path = FTemp / ("src-" + std::to_string(FCount++));
    test::WriteBytes(path, bytes);
    FContents[name] = bytes;
    return path;
  }

  // A new archive holding the given members (name, contents), in order.
  void Build(const std::vector<std::pair<std::string, std::string>>& members) {
    TZipArchive zip;
    zip.Create(FArchive);
    for (const auto& [name, bytes] : members) {
      // The third argument reappears in the low half of the member's ExternalAttr (checked against
      // 0x20 below). An ASSERT here returns from Build only, leaving the caller to go on.
      ASSERT_EQ(zip.AddFile(Source(name, bytes), name, 0x20), 0) << name;
    }
    zip.Close();
  }

  TNames Names() {
    // A fresh reader sees what Close left on disk, not any state of the writer.
    TZipArchive zip;
    zip.OpenRead(FArchive);
    TNames names;
    for (const auto& member : zip.Members()) names.push_back(member.Name);
    return names;
  }

  // Every member reads back as what was added under its name.
  void ExpectContents() {
    TZipArchive zip;
    zip.OpenRead(FArchive);
    for (size_t i = 0; i < zip.Members().size(); ++i) {
      // Looked up by name, so order of members does not matter; a name never given to Source reads
      // through operator[] as an empty expectation.
      EXPECT_TRUE(zip.ReadMember(static_cast<int>(i)) == FContents[zip.Members()[i].Name])
          << zip.Members()[i].Name;
    }
  }

  test::TTempDir FTemp;
  std::string FArchive = FTemp / "Backup.zip";
  std::map<std::string, std::string> FContents;
  int FCount = 0;
};

TEST_F(ZipArchiveTest, WritesTheFixedLayoutAndReadsItBack) {
  // 300000 repeated bytes make the member compress below its size even though the 1.5 MB of random
  // bytes after them do not.
  const std::string big = std::string(300000, 'x') + RandomBytes(1500000, 1);
  Build({{"a.txt", "alpha"}, {"sub/dir/b.bin", big}, {"empty", ""}, {"日本語/名前.txt", "utf8"}});
  const std::string bytes = test::ReadBytes(FArchive);
  // First local header: version 20, UTF-8 flag, deflate, the "UT" time field.
  EXPECT_EQ(Get32(bytes, 0), 0x04034b50u);
  // Local header offsets: 4 version needed, 6 flags, 8 method, 28 extra field length, 30 the name;
  // with the five-byte "a.txt" the extra field starts at 35.
  EXPECT_EQ(Get16(bytes, 4), 20u);
  EXPECT_EQ(Get16(bytes, 6), 0x0800u);
  EXPECT_EQ(Get16(bytes, 8), 8u);
  EXPECT_EQ(Get16(bytes, 28), 9u);
  EXPECT_EQ(bytes.substr(30, 5), "a.txt");
  EXPECT_EQ(Get16(bytes, 35), 0x5455u);

  TZipArchive zip;
  zip.OpenRead(FArchive);
  EXPECT_EQ(Names(), (TNames{"a.txt", "sub/dir/b.bin", "empty", "日本語/名前.txt"}));
  const TZipMember& member = zip.Members()[1];
  EXPECT_EQ(member.Size, big.size());
  EXPECT_LT(member.CompressedSize, member.Size);
  EXPECT_EQ(member.ExternalAttr & 0xFFFF, 0x20u);
  EXPECT_EQ(member.MadeBy >> 8, 3u);  // Unix: the mode is in the upper half
  // src-1 is the second Source call, the file behind "sub/dir/b.bin"; the upper half holds the
  // regular-file type bits with that file's mode.
  EXPECT_EQ(member.ExternalAttr >> 16, 0100000u | test::ModeOf(FTemp / "src-1"));
  EXPECT_NE(member.DosDateTime, 0u);
  ExpectContents();
}

TEST_F(ZipArchiveTest, OtherToolsAcceptTheArchive) {
  Build({{"a.txt", "alpha"}, {"sub/b.bin", RandomBytes(200000, 2)}, {"c.txt", std::string(5000, 'c')}});
  // unzip -t tests every member's data; Python then checks names in order, contents and that each
  // member is deflated (8) and marked as made on Unix (3).
  EXPECT_EQ(Shell("unzip -t '" + FArchive + "'"), 0);
  const std::string script =
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "assert z.testzip() is None\n"
      "assert z.namelist() == ['a.txt', 'sub/b.bin', 'c.txt'], z.namelist()\n"
      "assert z.read('a.txt') == b'alpha'\n"
      "assert all(i.compress_type == 8 and i.create_system == 3 for i in z.infolist())\n";
  test::WriteBytes(FTemp / "check.py", script);
  EXPECT_EQ(Shell("python3 '" + (FTemp / "check.py") + "' '" + FArchive + "'"), 0);
}

// More members than the classic end record can count: the Zip64 end records carry them.
TEST_F(ZipArchiveTest, ManyMembersUseZip64EndRecords) {
  const std::string source = Source("x", "x");
  // 70000 exceeds the largest count the 16-bit field of the classic end record can hold (65535).
  // Every member is packed from the same one-byte source.
  const int count = 70000;
  {
    TZipArchive zip;
    zip.Create(FArchive);
    for (int i = 0; i < count; ++i) ASSERT_EQ(zip.AddFile(source, "m" + std::to_string(i)), 0);
    zip.Close();
  }
  TZipArchive zip;
  zip.OpenRead(FArchive);
  ASSERT_EQ(zip.Members().size(), static_cast<size_t>(count));
  EXPECT_EQ(zip.Members().back().Name, "m69999");
  EXPECT_EQ(zip.ReadMember(count - 1), "x");
  test::WriteBytes(FTemp / "count.py",
                   "import sys, zipfile\nassert len(zipfile.ZipFile(sys.argv[1]).namelist()) == 70000\n");
  EXPECT_EQ(Shell("python3 '" + (FTemp / "count.py") + "' '" + FArchive + "'"), 0);
}

TEST_F(ZipArchiveTest, DeleteHeadersCompactsInOnePass) {
  struct TCase {
    const char* Title;
    TNames Remove;
    TNames Left;
  };
  // Matching ignores case ("C/d" removes "c/d"), "\\" matches no "/" in this suite's archives, and
  // a name given twice in two spellings removes one member.
  const std::vector<TCase> cases = {
      {"first", {"a"}, {"b", "c/d", "e"}},
      {"middle, other case", {"C/d"}, {"a", "b", "e"}},
      {"\\ is no separator here", {"c\\d"}, {"a", "b", "c/d", "e"}},
      {"several at once", {"e", "a", "c/d"}, {"b"}},
      {"all", {"a", "b", "c/d", "e"}, {}},
      {"twice the same name", {"b", "B"}, {"a", "c/d", "e"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Title);
    // Build adds every member again, so the previous case's expectations must go.
    FContents.clear();
    Build({{"a", RandomBytes(3000, 3)}, {"b", "bee"}, {"c/d", RandomBytes(70000, 4)}, {"e", "e"}});
    {
      TZipArchive zip;
      zip.OpenUpdate(FArchive);
      zip.DeleteHeaders(c.Remove);
      zip.Close();
    }
    EXPECT_EQ(Names(), c.Left);
    ExpectContents();
    // The test expects unzip's status 1 when no member is left, and 0 otherwise.
    EXPECT_EQ(Shell("unzip -tq '" + FArchive + "'"), c.Left.empty() ? 1 : 0);
  }
}

TEST_F(ZipArchiveTest, DeleteHeaderOfAnAbsentNameLeavesTheFileAlone) {
  Build({{"a", "a"}, {"b", "b"}});
  // Byte-for-byte equality shows that removing nothing rewrites nothing.
  const std::string before = test::ReadBytes(FArchive);
  TZipArchive zip;
  zip.OpenUpdate(FArchive);
  zip.DeleteHeader("zzz");
  zip.Close();
  EXPECT_EQ(test::ReadBytes(FArchive), before);
}

TEST_F(ZipArchiveTest, DeleteHeaderOfTheLastMemberKeepsTheOthersInPlace) {
  Build({{"a", RandomBytes(5000, 5)}, {"b", "b"}, {"c", "c"}});
  std::vector<uint64_t> before;
  {
    TZipArchive zip;
    zip.OpenRead(FArchive);
    // Local header offsets before the removal, to show the remaining members were not moved.
    for (const auto& member : zip.Members()) before.push_back(member.LocalOffset);
  }
  {
    TZipArchive zip;
    zip.OpenUpdate(FArchive);
    zip.DeleteHeader("c");
    zip.Close();
  }
  TZipArchive zip;
  zip.OpenRead(FArchive);
  ASSERT_EQ(zip.Members().size(), 2u);
  EXPECT_EQ(zip.Members()[0].LocalOffset, before[0]);
  EXPECT_EQ(zip.Members()[1].LocalOffset, before[1]);
}

// An update replaces a member: the new version comes after every member left in place.
TEST_F(ZipArchiveTest, UpdateReplacesAndAppends) {
  Build({{"a", "old a"}, {"b", "b"}, {"c", "c"}});
  {
    TZipArchive zip;
    zip.OpenUpdate(FArchive);
    zip.DeleteHeaders({"a"});
    ASSERT_EQ(zip.AddFile(Source("a", "new a"), "a"), 0);
    ASSERT_EQ(zip.AddFile(Source("n", "new"), "n"), 0);
    zip.Close();
  }
  // The untouched members keep their order; the replaced "a" and the new "n" follow in the order
  // they were added.
  EXPECT_EQ(Names(), (TNames{"b", "c", "a", "n"}));
  ExpectContents();
}

// An unreadable source leaves nothing behind; the next member is written as usual.
TEST_F(ZipArchiveTest, FailedAddLeavesNoTrace) {
  TZipArchive zip;
  zip.Create(FArchive);
  // Status 2 is what this test expects for a source that does not exist; a folder as source fails
  // with some other nonzero status.
  EXPECT_EQ(zip.AddFile(FTemp / "missing", "missing"), 2);
  EXPECT_NE(zip.AddFile(FTemp.Path().string(), "folder"), 0);
  ASSERT_EQ(zip.AddFile(Source("ok", "ok"), "ok"), 0);
  zip.Close();
  EXPECT_EQ(Names(), (TNames{"ok"}));
  // unzip -t passing shows no partial member of either failed add was left in the archive.
  EXPECT_EQ(Shell("unzip -t '" + FArchive + "'"), 0);
}

TEST_F(ZipArchiveTest, DamagedArchivesAreRefused) {
  struct TCase {
    const char* Title;
    std::string Bytes;
  };
  Build({{"a", "alpha"}});
  std::string good = test::ReadBytes(FArchive);
  std::string badCentral = good;
  // With no archive comment the end record is the last 22 bytes, and the central directory's
  // offset is at its byte 16, i.e. size - 6; overwriting that directory's first byte breaks its
  // signature.
  badCentral[Get32(good, good.size() - 6)] = 'X';  // first byte of the central directory
  const std::vector<TCase> cases = {
      {"text", "not an archive at all, just some words"},
      {"empty", ""},
      {"cut", good.substr(0, good.size() - 10)},
      {"central signature", badCentral},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Title);
    test::WriteBytes(FArchive, c.Bytes);
    TZipArchive zip;
    EXPECT_THROW(zip.OpenRead(FArchive), TKivError);
  }
  TZipArchive missing;
  // A file that cannot be opened is expected as TSystemError, unlike the damaged contents above.
  EXPECT_THROW(missing.OpenRead(FTemp / "none.zip"), TSystemError);
}

// The sizes and the member count of the directory are the archive's word: a damaged one
// must be refused with the reader's message, not believed with gigabytes of memory (or an
// exception that is no TKivError).
TEST_F(ZipArchiveTest, DamagedSizesAndCountsCostNoMemory) {
  Build({{"a", std::string(2000, 'a')}});
  const std::string good = test::ReadBytes(FArchive);
  // The classic end record, 22 bytes with no comment; its directory size sits at size - 10 and its
  // offset at size - 6.
  const size_t endRecord = good.size() - 22;
  const uint32_t dirOffset = Get32(good, good.size() - 6);
  const uint32_t dirSize = Get32(good, good.size() - 10);

  std::string packedSize = good;
  // Central header offsets 20 and 24 hold the packed and the unpacked size of the only member.
  Set32(packedSize, dirOffset + 20, 0xFFFFFFF0);
  std::string size = good;
  Set32(size, dirOffset + 24, 0xFFFFFFF0);
  // A Zip64 end record (with its locator) whose member count is absurd.
  std::string count = good.substr(0, endRecord);
  // Zip64 end record: signature, then 44, its length after this field (56 bytes minus the 12 of
  // signature and length).
  Append32(count, 0x06064b50);
  Append64(count, 44);
  // Version made by and version needed, both 45, then the two disk numbers.
  Append32(count, 45 | (45 << 16));
  Append32(count, 0);
  Append32(count, 0);
  // Entries on this disk and in total, both 2^62, far beyond any memory a reader could set aside
  // for them.
  Append64(count, uint64_t{1} << 62);
  Append64(count, uint64_t{1} << 62);
  Append64(count, dirSize);
  Append64(count, dirOffset);
  // The locator: its signature, disk 0, where the Zip64 record starts (the old end record's place,
  // since it is inserted there), and one disk in all.
  Append32(count, 0x07064b50);
  Append32(count, 0);
  Append64(count, endRecord);
  Append32(count, 1);
  count += good.substr(endRecord);

  struct TCase {
    const char* Title;
    // A reference to the local strings above, which outlive the loop.
    const std::string& Bytes;
    bool IsRefusedAtOpen;
  };
  const TCase cases[] = {
      {"packed size past the end of the file", packedSize, false},
      {"size far beyond what the data inflates to", size, false},
      {"member count of the Zip64 end record", count, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Title);
    test::WriteBytes(FArchive, c.Bytes);
    const int64_t peak = PeakMemory();
    TZipArchive zip;
    // A damaged count is expected to be refused while opening; damaged sizes only when the member
    // is read.
    if (c.IsRefusedAtOpen) {
      EXPECT_THROW(zip.OpenRead(FArchive), TKivError);
    } else {
      zip.OpenRead(FArchive);
      EXPECT_THROW(zip.ReadMember(0), TKivError);
    }
    // The peak may rise by less than 256 MiB per case, so a reader that trusted the 4 GiB sizes or
    // the 2^62 count would fail here.
    EXPECT_LT(PeakMemory() - peak, 256 << 20);
  }
}

TEST(MemberNameTest, SafeNamesUnderEitherSeparator) {
  struct TCase {
    std::string Name;
    bool IsSafe;           // in an archive of this suite ("/")
    bool IsSafeElsewhere;  // in an archive made with "\\"
  };
  const std::vector<TCase> cases = {
      {"a.txt", true, true},           {"sub/a.txt", true, true},
      {"sub\\a.txt", true, true},      {"..a/b..", true, true},
      {"../a", false, false},          {"a/../../b", false, false},
      {"a\\..\\b", true, false},       {"..\\x", true, false},
      {"/etc/passwd", false, false},   {"\\x", true, false},
      {"C:/x", true, false},           {"c:x", true, false},
      {"./a", false, false},           {"", false, false},
      {"a//b", false, false},          {"dir/", false, false},
      {"dir\\", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The second argument says the archive uses "\\" between folders; with it, "\\" can climb out
    // or start an absolute name, and a drive prefix such as "C:" is refused too.
    EXPECT_EQ(IsSafeMemberName(c.Name, false), c.IsSafe);
    EXPECT_EQ(IsSafeMemberName(c.Name, true), c.IsSafeElsewhere);
  }
}

// "\\" and ":" are characters of Linux names: in the archives this suite writes only "/"
// separates folders. An archive without any "/" but with "\\" was made on Windows.
TEST_F(ZipArchiveTest, MemberNamesFollowTheArchivesSeparator) {
  struct TLookup {
    std::string Name;
    int Index;
  };
  struct TCase {
    const char* Title;
    TNames Members;
    bool IsMadeByDos;
    // Set only in the case that needs it; the designated initializers of the other cases leave it
    // false.
    bool IsUpdated = false;  // a member "x/new.txt" added afterwards
    bool IsBackslashSeparated;
    std::vector<std::pair<std::string, std::string>> Split;  // folder and name of each member
    std::vector<TLookup> Lookups;
  };
  const TCase cases[] = {
      {.Title = "this suite's: \\ and : are part of the name",
       .Members = {"dir/a\\b.txt", "c:d.txt", "a\\b.txt", "x/y:z\\w"},
       .IsMadeByDos = false,
       .IsBackslashSeparated = false,
       .Split = {{"dir", "a\\b.txt"}, {"", "c:d.txt"}, {"", "a\\b.txt"}, {"x", "y:z\\w"}},
       .Lookups = {{"DIR/A\\b.txt", 0}, {"dir/a/b.txt", -1}, {"a\\b.txt", 2}, {"a/b.txt", -1},
                   {"c:d.txt", 1}, {"c/d.txt", -1}}},
      {.Title = "made elsewhere: \\ between folders",
       .Members = {"dir\\sub\\a.txt", "b.txt"},
       .IsMadeByDos = true,
       .IsBackslashSeparated = true,
       .Split = {{"dir/sub", "a.txt"}, {"", "b.txt"}},
       .Lookups = {{"DIR/sub/A.txt", 0}, {"dir\\sub\\a.txt", 0}, {"b.txt", 1}}},
      {.Title = "made by Unix: \\ is a name character even without any /",
       .Members = {"dir\\sub\\a.txt", "b.txt"},
       .IsMadeByDos = false,
       .IsBackslashSeparated = false,
       .Split = {{"", "dir\\sub\\a.txt"}, {"", "b.txt"}},
       .Lookups = {{"DIR\\sub\\A.txt", 0}, {"dir/sub/a.txt", -1}, {"b.txt", 1}}},
      {.Title = "made by MS-DOS, then updated by this suite: the convention stays",
       .Members = {"dir\\sub\\a.txt", "b.txt"},
       .IsMadeByDos = true,
       .IsUpdated = true,
       .IsBackslashSeparated = true,
       .Split = {{"dir/sub", "a.txt"}, {"", "b.txt"}},
       .Lookups = {{"dir/sub/a.txt", 0}, {"x/new.txt", 2}, {"x\\new.txt", 2}}},
      {.Title = "no separator at all",
       .Members = {"a", "B"},
       .IsMadeByDos = false,
       .IsBackslashSeparated = false,
       .Split = {{"", "a"}, {"", "B"}},
       .Lookups = {{"A", 0}, {"b", 1}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Title);
    std::vector<std::pair<std::string, std::string>> members;
    // Member contents are "m0", "m1", ... so each member's bytes differ.
    for (size_t i = 0; i < c.Members.size(); ++i) members.emplace_back(c.Members[i], "m" + std::to_string(i));
    Build(members);
    // The host byte is changed after Build and before any update, as an archive from another
    // program would arrive.
    if (c.IsMadeByDos) MarkMadeByDos(FArchive);
    if (c.IsUpdated) {
      TZipArchive update;
      update.OpenUpdate(FArchive);
      ASSERT_EQ(update.AddFile(Source("x/new.txt", "new"), "x/new.txt"), 0);
      update.Close();
    }
    TZipArchive zip;
    zip.OpenRead(FArchive);
    EXPECT_EQ(zip.IsBackslashSeparated(), c.IsBackslashSeparated);
    for (size_t i = 0; i < c.Members.size(); ++i) {
      std::string folder, name;
      // The folder comes back with "/" between its parts even where the stored name used "\\"
      // ("dir/sub").
      SplitMemberName(zip.Members()[i].Name, zip.IsBackslashSeparated(), folder, name);
      EXPECT_EQ(std::make_pair(folder, name), c.Split[i]) << c.Members[i];
    }
    // IndexOf ignores case and returns -1 when nothing matches; in a backslash-separated archive
    // either separator finds the member.
    for (const TLookup& lookup : c.Lookups) EXPECT_EQ(zip.IndexOf(lookup.Name), lookup.Index) << lookup.Name;
  }
}

// Names that compare equal are still each their own file's member: the member stored
// under exactly the name goes, not the first of its spellings.
TEST_F(ZipArchiveTest, ExactNameWinsOverItsCaseTwin) {
  Build({{"A.txt", "upper"}, {"a.txt", "lower"}, {"b", "b"}, {"X", "x"}});
  TZipArchive zip;
  zip.OpenUpdate(FArchive);
  EXPECT_EQ(zip.IndexOf("a.txt"), 1);
  // An exact match wins over an earlier case twin; without one, the first member that compares
  // equal is taken.
  EXPECT_EQ(zip.IndexOf("A.TXT"), 0);  // no exact member: the first that compares equal
  // "a.txt" removes the exact member at index 1 and leaves "A.txt"; "x" has no exact member and
  // removes "X" by its case-insensitive match.
  zip.DeleteHeaders({"a.txt", "x"});
  zip.Close();
  EXPECT_EQ(Names(), (TNames{"A.txt", "b"}));
  ExpectContents();
}

// The UTF-8 flag only on names that are UTF-8, and the clamped range of packed times:
// every reader opens the archive, and each member's time is the nearest one it can hold.
TEST_F(ZipArchiveTest, FlagsAndTimesAreWhatReadersCanTrust) {
  struct TCase {
    const char* Title;
    std::string Name;
    time_t MTime;
    uint16_t Flags;
    uint32_t DosDateTime;  // 0: whatever the file's own time packs to
  };
  // MS-DOS date in the upper half: year field 0 (1980), month 1, day 1, time 00:00:00.
  const uint32_t first = ((0u << 9) | (1u << 5) | 1u) << 16;
  // The latest MS-DOS date-time: year field 127 (2107), December 31, 23:59, seconds field 29,
  // meaning 58 since seconds are stored halved.
  const uint32_t last = (((127u << 9) | (12u << 5) | 31u) << 16) | ((23u << 11) | (59u << 5) | 29u);
  // 0x0800 is the UTF-8 flag, expected only on names that are valid UTF-8; times before 1980 clamp
  // to first and the year 2200 clamps to last.
  const TCase cases[] = {
      {"ascii, now", "plain.txt", 1700000000, 0x0800, 0},
      {"UTF-8", "日本語.txt", 1700000000, 0x0800, 0},
      {"not UTF-8", "bad\xFF\xFE.txt", 1700000000, 0, 0},
      {"CP932 bytes", "\x93\xFA\x96\x7B.txt", 1700000000, 0, 0},
      {"the epoch", "old.txt", 0, 0x0800, first},
      {"before the epoch", "older.txt", -86400 * 365, 0x0800, first},
      {"year 2200", "future.txt", 7258118400, 0x0800, last},
  };
  TZipArchive zip;
  zip.Create(FArchive);
  for (const TCase& c : cases) {
    const std::string source = Source(c.Name, c.Title);
    ASSERT_TRUE(test::SetMTime(source, c.MTime)) << c.Title;
    ASSERT_EQ(zip.AddFile(source, c.Name), 0) << c.Title;
  }
  zip.Close();
  TZipArchive read;
  read.OpenRead(FArchive);
  ASSERT_EQ(read.Members().size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const TCase& c = cases[i];
    SCOPED_TRACE(c.Title);
    const TZipMember& member = read.Members()[i];
    EXPECT_EQ(member.Name, c.Name);
    EXPECT_EQ(member.Flags, c.Flags);
    const uint32_t expected = c.DosDateTime != 0 ? c.DosDateTime
                                                 : DateTimeToDosDateTime(DateTimeFromTimeT(c.MTime));
    EXPECT_EQ(member.DosDateTime, expected);
  }
  EXPECT_EQ(Shell("unzip -tq '" + FArchive + "'"), 0);
  test::WriteBytes(FTemp / "names.py",
                   "import sys, zipfile\n"
                   "z = zipfile.ZipFile(sys.argv[1])\n"
                   "assert z.testzip() is None\n"
                   "assert len(z.namelist()) == 7 and z.namelist()[1] == '日本語.txt', z.namelist()\n");
  EXPECT_EQ(Shell("python3 '" + (FTemp / "names.py") + "' '" + FArchive + "'"), 0);
}

// The archive keeps no permissions: an extracted member is its owner's alone, also where
// it replaces a file that was open to everyone.
TEST_F(ZipArchiveTest, ExtractedMembersArePrivate) {
  Build({{"a.txt", "alpha"}, {"sub/b.txt", "bravo"}});
  const std::string target = FTemp / "out";
  fs::create_directories(target);
  test::WriteBytes(target + "/a.txt", "old");
  // A file open to everyone must not pass its mode on to the member written over it.
  fs::permissions(target + "/a.txt", fs::perms(0666));
  TZipArchive zip;
  zip.OpenRead(FArchive);
  for (const std::string name : {"a.txt", "sub/b.txt"}) {
    const std::string path = zip.ExtractToFolder(name, target);
    EXPECT_EQ(test::ModeOf(path) & 07777, 0600u) << name;
    EXPECT_EQ(test::ReadBytes(path), FContents[name]);
  }
  // The folder made for "sub/b.txt" has no group or other bits.
  EXPECT_EQ(test::ModeOf(target + "/sub") & 077, 0u);
}

TEST_F(ZipArchiveTest, ExtractionStaysInsideItsFolder) {
  Build({{"../evil.txt", "evil"}, {"/abs.txt", "abs"}, {"ok/dir/f.txt", "fine"}});
  const std::string target = FTemp / "out";
  fs::create_directories(target);
  TZipArchive zip;
  zip.OpenRead(FArchive);
  // Names that climb out or are absolute are refused before anything is written.
  EXPECT_THROW(zip.ExtractToFolder("../evil.txt", target), TKivError);
  EXPECT_THROW(zip.ExtractToFolder("/abs.txt", target), TKivError);
  EXPECT_FALSE(fs::exists(FTemp / "evil.txt"));
  // The lookup ignores case, while the file is written under the member's stored spelling.
  const std::string path = zip.ExtractToFolder("OK/dir/F.TXT", target);
  EXPECT_EQ(path, target + "/ok/dir/f.txt");
  EXPECT_EQ(test::ReadBytes(path), "fine");
}

}  // namespace
}  // namespace kiv

namespace kiv {
namespace {

// Unix readers take a "\" in a name of our archives as a name character and keep the
// modes: two members that differ only in "\" and "/" are two files, a private file stays
// private, and a folder member comes out as a folder with its mode.
TEST_F(ZipArchiveTest, UnixToolsKeepBackslashesFolderMembersAndModes) {
  const std::string privateSource = Source("notes\\2024\\jan.txt", "backslash name");
  // Modes are set before AddFile so the archive records them; the two sources differ only in "\\"
  // and "/" in their member names.
  ASSERT_EQ(::chmod(privateSource.c_str(), 0600), 0);
  const std::string sharedSource = Source("notes/2024/jan.txt", "real folders");
  ASSERT_EQ(::chmod(sharedSource.c_str(), 0644), 0);
  {
    TZipArchive zip;
    zip.Create(FArchive);
    // The folder member is stored as "private/" with the given mode and time, and reads back with
    // no data.
    ASSERT_EQ(zip.AddFolder("private", 0700, 1600000000), 0);
    ASSERT_EQ(zip.AddFile(privateSource, "notes\\2024\\jan.txt"), 0);
    ASSERT_EQ(zip.AddFile(sharedSource, "notes/2024/jan.txt"), 0);
    zip.Close();
  }
  TZipArchive zip;
  zip.OpenRead(FArchive);
  ASSERT_EQ(zip.Members().size(), 3u);
  EXPECT_EQ(zip.Members()[0].Name, "private/");
  EXPECT_EQ(zip.Members()[0].UnixTime, 1600000000);
  EXPECT_EQ(UnixModeOf(zip.Members()[0]), 0700u);
  EXPECT_EQ(UnixModeOf(zip.Members()[1]), 0600u);
  EXPECT_EQ(UnixModeOf(zip.Members()[2]), 0644u);
  EXPECT_EQ(zip.ReadMember(0), "");

  // unzip lists three members and unpacks them without asking (no two land on one name).
  const std::string listing = FTemp / "listing.txt";
  // A raw wait status of 0 means unzip exited normally with 0.
  EXPECT_EQ(std::system(("unzip -l '" + FArchive + "' > '" + listing + "'").c_str()), 0);
  const std::string listed = test::ReadBytes(listing);
  EXPECT_NE(listed.find(" notes\\2024\\jan.txt\n"), std::string::npos) << listed;
  EXPECT_NE(listed.find(" notes/2024/jan.txt\n"), std::string::npos) << listed;
  EXPECT_NE(listed.find("3 files"), std::string::npos) << listed;
  const std::string out = FTemp / "unzipped";
  // -n never overwrites and stdin is /dev/null, so a clash that made unzip ask would get no
  // answer; status 0 shows no two members landed on one path.
  EXPECT_EQ(Shell("unzip -n '" + FArchive + "' -d '" + out + "' < /dev/null"), 0);
  EXPECT_EQ(test::ReadBytes(out + "/notes\\2024\\jan.txt"), "backslash name");
  EXPECT_EQ(test::ReadBytes(out + "/notes/2024/jan.txt"), "real folders");
  EXPECT_EQ(test::ModeOf(out + "/notes\\2024\\jan.txt"), 0600u);
  EXPECT_EQ(test::ModeOf(out + "/private"), 0700u);

  // Python checks the names keep "\\", every member is marked Unix, the folder carries the folder
  // type with mode 0700 and the file the regular type with 0600.
  test::WriteBytes(FTemp / "unix.py",
                   "import sys, zipfile\n"
                   "z = zipfile.ZipFile(sys.argv[1])\n"
                   "assert z.testzip() is None\n"
                   "assert z.namelist() == ['private/', 'notes\\\\2024\\\\jan.txt', 'notes/2024/jan.txt'], z.namelist()\n"
                   "i = z.infolist()\n"
                   "assert all(m.create_system == 3 for m in i)\n"
                   "assert i[0].is_dir() and i[0].external_attr >> 16 == 0o40700, oct(i[0].external_attr)\n"
                   "assert i[1].external_attr >> 16 == 0o100600, oct(i[1].external_attr)\n"
                   "assert z.read('notes\\\\2024\\\\jan.txt') == b'backslash name'\n");
  EXPECT_EQ(Shell("python3 '" + (FTemp / "unix.py") + "' '" + FArchive + "'"), 0);
}

}  // namespace
}  // namespace kiv
