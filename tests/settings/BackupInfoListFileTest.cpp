/*
 * Checks that backup entries survive the trip through the list file: TBackupInfoListFile::Write
 * and ToStringList turn a TBackupInfoList into tab-separated text lines, and Read and AddRead turn
 * such a file back into entries. The helpers build files in the current layout, which is a version
 * header, a section heading, an entry count, one fixed block per entry and a closing file-settings
 * section, and encode them as UTF-16 LE. Tests can then feed exact text in or compare exact
 * output. Each file object needs FileName and BackupInfoList set before Read or Write. The cases
 * cover round trips, version-1 and older current-format blocks, files without a mark, damaged
 * input, and texts or secrets that must be refused.
 */
#include "settings/BackupInfoListFile.h"

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "crypto/SuiteCipher.h"
#include "platform/KivError.h"
#include "platform/TextCodec.h"

namespace kiv {
namespace {

using Lines = std::vector<std::string>;

// The section that closes every current-format file is its heading plus 17 empty lines, 18 lines
// in all. The layout test counts all 18 of them.
const Lines kFileSectionLines = [] {
  Lines lines{"[ファイル設定]"};
  lines.insert(lines.end(), 17, "");
  return lines;
}();

// Appends the parts in the order given, so a whole expected file can be written as header, blocks
// and closing section.
Lines Concat(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

// An entry with every stored field away from its default.
std::unique_ptr<TBackupInfo> FullEntry() {
  // Brackets inside the title, non-ASCII text, an empty folder pattern and non-empty secrets make
  // every test built on this entry check more than plain ASCII fields.
  auto info = std::make_unique<TBackupInfo>();
  info->Title = "[写真] のバックアップ";
  info->InputSourceFolder = "<WIN_マイピクチャ>/旅行";
  info->InputDestFolder = "<VOL_USB>/backup";
  info->IsSubFolder = false;
  info->IsHighSpeedFileCheck = true;
  info->BackupCondition.BackupType = btAlways;
  info->BackupCondition.IsNew = false;
  info->BackupCondition.IsTime = false;
  info->BackupCondition.IsSize = false;
  info->BackupCondition.IsDifferTime = true;
  info->BackupCondition.IsMirroring = true;
  info->SubJectFileCondition.ConditionList = {"*.jpg", "<SIZE>1M"};
  info->SubJectFileCondition.NoConditionList = {"*.tmp"};
  info->SubJectFolderCondition.ConditionList = {"unused"};
  info->SubJectFolderCondition.NoConditionList = {"キャッシュ", ".thumbnails", ""};
  info->IsRecycleBin = true;
  info->IsOverrideHistory = true;
  info->OverrideHistoryFormat = "'old' yyyymmdd hhnnss";
  info->OverrideHistoryPeriod = 30;
  info->IsOverrideHistoryFolder = true;
  info->InputOverrideHistoryFolder = "/srv/history";
  info->IsOverrideWarning = true;
  info->IsArchiver = true;
  info->ArchiverFileName = "写真.zip";
  info->ArchiverMode = amIncrement;
  info->IsCipher = true;
  info->CipherKind = ctCipherDecode;
  info->CipherKey = "key123";
  info->CipherAlgorism = "Blowfish";
  info->IsDestFileProtection = true;
  info->IsNetworkLogin = true;
  info->IsNetworkLogoff = true;
  info->NetworkLoginName = "user";
  info->NetworkLoginPassword = "パスワード";
  info->IsSourceNetworkLogin = true;
  info->IsSourceNetworkLogoff = true;
  info->SourceNetworkLoginName = "src";
  info->SourceNetworkLoginPassword = "p@ss";
  info->IsVolumeLabelCheck = true;
  info->VolumeLabel = "BACKUP";
  info->IsVolumeShadowCopy = true;
  return info;
}

// Compares the stored fields one by one instead of whole objects, because derived fields such as
// DestFolder are not written and would differ after a read.
void ExpectSameStoredFields(const TBackupInfo& a, const TBackupInfo& b) {
  EXPECT_EQ(a.Title, b.Title);
  EXPECT_EQ(a.InputSourceFolder, b.InputSourceFolder);
  EXPECT_EQ(a.InputDestFolder, b.InputDestFolder);
  EXPECT_EQ(a.IsSubFolder, b.IsSubFolder);
  EXPECT_EQ(a.IsHighSpeedFileCheck, b.IsHighSpeedFileCheck);
  EXPECT_EQ(a.BackupCondition.BackupType, b.BackupCondition.BackupType);
  EXPECT_EQ(a.BackupCondition.IsNew, b.BackupCondition.IsNew);
  EXPECT_EQ(a.BackupCondition.IsTime, b.BackupCondition.IsTime);
  EXPECT_EQ(a.BackupCondition.IsSize, b.BackupCondition.IsSize);
  EXPECT_EQ(a.BackupCondition.IsDifferTime, b.BackupCondition.IsDifferTime);
  EXPECT_EQ(a.BackupCondition.IsMirroring, b.BackupCondition.IsMirroring);
  EXPECT_EQ(a.SubJectFileCondition.ConditionList, b.SubJectFileCondition.ConditionList);
  EXPECT_EQ(a.SubJectFileCondition.NoConditionList, b.SubJectFileCondition.NoConditionList);
  EXPECT_EQ(a.SubJectFolderCondition.ConditionList, b.SubJectFolderCondition.ConditionList);
  EXPECT_EQ(a.SubJectFolderCondition.NoConditionList, b.SubJectFolderCondition.NoConditionList);
  EXPECT_EQ(a.IsRecycleBin, b.IsRecycleBin);
  EXPECT_EQ(a.IsOverrideHistory, b.IsOverrideHistory);
  EXPECT_EQ(a.OverrideHistoryFormat, b.OverrideHistoryFormat);
  EXPECT_EQ(a.OverrideHistoryPeriod, b.OverrideHistoryPeriod);
  EXPECT_EQ(a.IsOverrideHistoryFolder, b.IsOverrideHistoryFolder);
  EXPECT_EQ(a.InputOverrideHistoryFolder, b.InputOverrideHistoryFolder);
  EXPECT_EQ(a.IsOverrideWarning, b.IsOverrideWarning);
  EXPECT_EQ(a.IsArchiver, b.IsArchiver);
  EXPECT_EQ(a.ArchiverFileName, b.ArchiverFileName);
  EXPECT_EQ(a.ArchiverMode, b.ArchiverMode);
  EXPECT_EQ(a.IsCipher, b.IsCipher);
  EXPECT_EQ(a.CipherKind, b.CipherKind);
  EXPECT_EQ(a.CipherKey, b.CipherKey);
  EXPECT_EQ(a.CipherAlgorism, b.CipherAlgorism);
  EXPECT_EQ(a.IsDestFileProtection, b.IsDestFileProtection);
  EXPECT_EQ(a.IsNetworkLogin, b.IsNetworkLogin);
  EXPECT_EQ(a.IsNetworkLogoff, b.IsNetworkLogoff);
  EXPECT_EQ(a.NetworkLoginName, b.NetworkLoginName);
  EXPECT_EQ(a.NetworkLoginPassword, b.NetworkLoginPassword);
  EXPECT_EQ(a.IsSourceNetworkLogin, b.IsSourceNetworkLogin);
  EXPECT_EQ(a.IsSourceNetworkLogoff, b.IsSourceNetworkLogoff);
  EXPECT_EQ(a.SourceNetworkLoginName, b.SourceNetworkLoginName);
  EXPECT_EQ(a.SourceNetworkLoginPassword, b.SourceNetworkLoginPassword);
  EXPECT_EQ(a.IsVolumeLabelCheck, b.IsVolumeLabelCheck);
  EXPECT_EQ(a.VolumeLabel, b.VolumeLabel);
  EXPECT_EQ(a.IsVolumeShadowCopy, b.IsVolumeShadowCopy);
}

// A current-format block of a default entry, as the writer lays it out.
Lines DefaultBlock(const std::string& title) {
  // Block index map as the tests use it: 0 is the bracketed title, 1 the source, 2 the
  // destination, 3 the subfolder flag, 5 the backup type and condition flags, 6 the history
  // options, 9 the archiver, 10 the cipher, 12 the network log-ins, 14 shadow copy and 16 recycle
  // bin. Indices 22 to 25 are the four pattern-list counts, all zero here.
  return {"[" + title + "]", "/src", "/dst", "1", "0", "0\t1\t1\t1\t0\t",
          "0\t'世代' yyyy-mm-dd\t0\t0\t\t", "0\t", "0\t\t\t", "0\tBackup.zip\t0\t\t",
          "0\t0\t\tBlowfish\t", "0", "0\t\t\t0\t0\t\t\t0", "0\t", "0", "", "0", "\t\t\t\t", "\t\t",
          "", "", "", "0", "0", "0", "0"};
}

// The count is passed apart from the blocks, so a test can claim more entries than the file holds.
Lines CurrentFile(std::initializer_list<Lines> blocks, int count) {
  Lines lines{"KivBackup\tVer.\t3\t0", "[バックアップ設定]", std::to_string(count)};
  for (const Lines& block : blocks) {
    lines.insert(lines.end(), block.begin(), block.end());
  }
  lines.insert(lines.end(), kFileSectionLines.begin(), kFileSectionLines.end());
  return lines;
}

class BackupInfoListFileTest : public ::testing::Test {
 protected:
  // Writes the raw bytes first, so the read goes through the same decoding as any file on disk. It
  // then reads them into a fresh list.
  TBackupInfoList ReadFile(const std::string& bytes) {
    test::WriteBytes(FPath, bytes);
    TBackupInfoList list;
    TBackupInfoListFile file;
    file.FileName = FPath;
    file.BackupInfoList = &list;
    file.Read();
    return list;
  }
  // Writes the given list to the fixture path. Later tests expect this call to throw TKivError for
  // refused texts.
  void WriteFile(TBackupInfoList& list) {
    TBackupInfoListFile file;
    file.FileName = FPath;
    file.BackupInfoList = &list;
    file.Write();
  }

  test::TTempDir FDir;
  // Built from FDir, which works only because FDir is declared first and members are initialised
  // in declaration order.
  std::string FPath = FDir / "設定.lbk";
};

TEST_F(BackupInfoListFileTest, EmptyListIsWrittenByteExactAndReadsBackEmpty) {
  TBackupInfoList list;
  WriteFile(list);
  const Lines expected = Concat({{"KivBackup\tVer.\t3\t0", "[バックアップ設定]", "0"}, kFileSectionLines});
  // The expected bytes are the header, a count of "0" and the closing section, encoded as UTF-16
  // LE. The file is then read back and must yield no entries.
  EXPECT_EQ(test::ReadBytes(FPath), EncodeUtf16LELines(expected));
  EXPECT_EQ(ReadFile(test::ReadBytes(FPath)).Count(), 0);
}

TEST_F(BackupInfoListFileTest, FullEntryBlockHasTheExactLineLayout) {
  TBackupInfoList list;
  list.Add(FullEntry());
  Lines lines;
  TBackupInfoListFile::ToStringList(list, lines);
  // 54 lines in total: 3 header lines, the 22 fixed lines of the block, 11 lines for the four
  // counted pattern lists (2, 1, 1 and 3 items, each list with its count line) and the 18 closing
  // lines.
  ASSERT_EQ(lines.size(), 3u + 22 + 4 + 2 + 1 + 1 + 3 + 18);
  // The expectation can only match if the same secret always enciphers to the same text. The check
  // that key is not empty keeps the expectation from passing on two empty strings.
  const std::string key = CipherEncodeString("key123", ProgramKey());
  const std::string password = CipherEncodeString("パスワード", ProgramKey());
  const std::string sourcePassword = CipherEncodeString("p@ss", ProgramKey());
  ASSERT_FALSE(key.empty());
  // The title gets a second pair of brackets around its own brackets. btAlways is written as 1 in
  // the condition line. The folder list ends with its empty pattern as an empty line after the
  // count 3.
  const Lines expected = Concat(
      {{"KivBackup\tVer.\t3\t0", "[バックアップ設定]", "1", "[[写真] のバックアップ]",
        "<WIN_マイピクチャ>/旅行", "<VOL_USB>/backup", "0", "1", "1\t0\t0\t0\t1\t",
        "1\t'old' yyyymmdd hhnnss\t30\t1\t/srv/history\t", "1\t", "1\t\t\t", "1\t写真.zip\t1\t\t",
        "1\t1\t" + key + "\tBlowfish\t", "1",
        "1\tuser\t" + password + "\t1\t1\tsrc\t" + sourcePassword + "\t1", "1\tBACKUP", "1", "",
        "1", "\t\t\t\t", "\t\t", "", "", "", "2", "*.jpg", "<SIZE>1M", "1", "*.tmp", "1", "unused",
        "3", "キャッシュ", ".thumbnails", ""},
       kFileSectionLines});
  EXPECT_EQ(lines, expected);
  // Secrets never appear in the clear.
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("key123"), std::string::npos);
    EXPECT_EQ(line.find("パスワード"), std::string::npos);
  }
}

TEST_F(BackupInfoListFileTest, WriteThenReadKeepsEveryStoredField) {
  TBackupInfoList list;
  list.Add(FullEntry());
  // The second entry keeps every default, so empty secrets and empty pattern lists also go through
  // a write and a read.
  list.Add(std::make_unique<TBackupInfo>());  // defaults, empty secrets and lists
  WriteFile(list);
  const std::string written = test::ReadBytes(FPath);
  // FF FE is the UTF-16 LE byte-order mark, which the writer must put first.
  ASSERT_EQ(written.substr(0, 2), "\xFF\xFE");

  TBackupInfoList read = ReadFile(written);
  ASSERT_EQ(read.Count(), 2);
  ExpectSameStoredFields(read[0], list[0]);
  ExpectSameStoredFields(read[1], list[1]);
  EXPECT_TRUE(read[0].DestFolder.empty());  // derived fields are never stored

  // Written again, the file is byte-identical.
  WriteFile(read);
  EXPECT_EQ(test::ReadBytes(FPath), written);
}

// Older blocks stop short of options added later. Reading must keep the default for each missing
// option instead of failing.
TEST_F(BackupInfoListFileTest, OlderCurrentFormatBlocksKeepDefaultsForLaterOptions) {
  Lines block = DefaultBlock("old");
  block[5] = "0\t1\t1\t1";                   // no IsDifferTime value
  block[9] = "1\told.zip\t\t\t";             // no archiver mode
  block[12] = "1\tuser\t\t0";                // no source log-in values
  block[14] = "x";                           // shadow copy not a number
  block[16] = "";                            // recycle bin missing
  // A non-number on the shadow-copy line is taken as absent here. In the damaged-file test, by
  // contrast, "yes" on the subfolder line is an error.
  TBackupInfoList list = ReadFile(EncodeUtf16LELines(CurrentFile({block}, 1)));
  ASSERT_EQ(list.Count(), 1);
  EXPECT_FALSE(list[0].BackupCondition.IsDifferTime);
  EXPECT_TRUE(list[0].IsArchiver);
  EXPECT_EQ(list[0].ArchiverFileName, "old.zip");
  EXPECT_EQ(list[0].ArchiverMode, amFull);
  EXPECT_TRUE(list[0].IsNetworkLogin);
  EXPECT_FALSE(list[0].IsSourceNetworkLogin);
  EXPECT_FALSE(list[0].IsVolumeShadowCopy);
  EXPECT_FALSE(list[0].IsRecycleBin);
}

// An empty archiver or cipher line leaves the default archive name and algorithm in place, not
// empty strings.
TEST_F(BackupInfoListFileTest, EmptyArchiverAndCipherLinesKeepDefaults) {
  Lines block = DefaultBlock("x");
  block[9] = "";
  block[10] = "";
  TBackupInfoList list = ReadFile(EncodeUtf16LELines(CurrentFile({block}, 1)));
  EXPECT_EQ(list[0].ArchiverFileName, "Backup.zip");
  EXPECT_EQ(list[0].CipherAlgorism, "Blowfish");
}

// The title is its line without the first and last character, whether those are brackets
// or not; characters, never bytes of one.
TEST_F(BackupInfoListFileTest, TitleLinesLoseTheirFirstAndLastCharacter) {
  const struct Case {
    const char* Line;
    const char* Title;
  } cases[] = {
      {.Line = "[写真]", .Title = "写真"},
      {.Line = "[[x]]", .Title = "[x]"},
      {.Line = "写真のバックアップ", .Title = "真のバックアッ"},
      {.Line = "«Łódź»", .Title = "Łódź"},
      {.Line = "\xF0\x9F\x98\x80x\xF0\x9F\x98\x80", .Title = "x"},  // four-byte characters
      {.Line = "aあ", .Title = ""},
      {.Line = "あ", .Title = ""},
      {.Line = "[", .Title = ""},
      {.Line = "", .Title = ""},
  };
  std::vector<Lines> all;
  for (const Case& c : cases) {
    // Each case gets a full default block whose title line is then replaced by the raw case line.
    Lines block = DefaultBlock("");
    block[0] = c.Line;
    all.push_back(block);
  }
  // No file-settings section follows the blocks, and the read still succeeds with all nine
  // entries.
  Lines file = {"KivBackup\tVer.\t3\t0", "[バックアップ設定]", std::to_string(all.size())};
  for (const Lines& block : all) {
    file.insert(file.end(), block.begin(), block.end());
  }
  TBackupInfoList list = ReadFile(EncodeUtf16LELines(file));
  ASSERT_EQ(list.Count(), static_cast<int>(std::size(cases)));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].Line);
    EXPECT_EQ(list[static_cast<int>(i)].Title, cases[i].Title);
  }
}

// Version-1 files have no entry count. Each entry is a bracketed title, source, destination, one
// tab-separated options line and four counted pattern lists.
TEST_F(BackupInfoListFileTest, Version1LinesReadTheirOptionalGroups) {
  const std::string key = CipherEncodeString("k", ProgramKey());
  const std::string password = CipherEncodeString("pw", ProgramKey());
  // Options lines of 12, 17 and 26 fields end at the group boundaries the titles name. Each later
  // line extends the one before it: v17 adds the history period, the cipher flag and kind, the key
  // and the algorithm.
  const std::string v12 = "1\t1\t0\t1\t1\t0\t1\t1\tfmt\t1\t1\ta.zip";
  const std::string v17 = v12 + "\t7\t1\t1\t" + key + "\tBlowfish";
  const std::string v26 = v17 + "\t1\t/hist\t1\t1\tuser\t" + password + "\t1\tLABEL\t1";
  const Lines file = {"KivBackup\tVer.\t1\t0",
                      "[twelve]", "/s1", "/d1", v12, "0", "0", "0", "0",
                      "[seventeen]", "/s2", "/d2", v17, "1", "*.txt", "0", "0", "1", "tmp",
                      "[twenty-six]", "/s3", "/d3", v26, "0", "0", "0", "0",
                      "[ファイル設定]", "", ""};
  // The file-settings heading after the third block is not taken as a fourth entry, as the count
  // of 3 shows.
  TBackupInfoList list = ReadFile(EncodeUtf16LELines(file));
  ASSERT_EQ(list.Count(), 3);

  const TBackupInfo& twelve = list[0];
  EXPECT_EQ(twelve.Title, "twelve");
  EXPECT_TRUE(twelve.IsSubFolder);
  EXPECT_TRUE(twelve.IsHighSpeedFileCheck);
  EXPECT_EQ(twelve.BackupCondition.BackupType, btCondition);
  EXPECT_FALSE(twelve.BackupCondition.IsSize);
  EXPECT_TRUE(twelve.BackupCondition.IsMirroring);
  EXPECT_EQ(twelve.OverrideHistoryFormat, "fmt");
  EXPECT_TRUE(twelve.IsArchiver);
  EXPECT_EQ(twelve.ArchiverFileName, "a.zip");
  EXPECT_EQ(twelve.OverrideHistoryPeriod, 0);  // group not present
  EXPECT_FALSE(twelve.IsCipher);

  const TBackupInfo& seventeen = list[1];
  EXPECT_EQ(seventeen.OverrideHistoryPeriod, 7);
  EXPECT_TRUE(seventeen.IsCipher);
  EXPECT_EQ(seventeen.CipherKind, ctCipherDecode);
  EXPECT_EQ(seventeen.CipherKey, "k");
  EXPECT_FALSE(seventeen.IsOverrideHistoryFolder);
  EXPECT_EQ(seventeen.SubJectFileCondition.ConditionList, Lines{"*.txt"});
  EXPECT_EQ(seventeen.SubJectFolderCondition.NoConditionList, Lines{"tmp"});

  const TBackupInfo& all = list[2];
  EXPECT_TRUE(all.IsOverrideHistoryFolder);
  EXPECT_EQ(all.InputOverrideHistoryFolder, "/hist");
  EXPECT_TRUE(all.IsDestFileProtection);
  EXPECT_TRUE(all.IsNetworkLogin);
  EXPECT_EQ(all.NetworkLoginName, "user");
  EXPECT_EQ(all.NetworkLoginPassword, "pw");
  EXPECT_TRUE(all.IsVolumeLabelCheck);
  EXPECT_EQ(all.VolumeLabel, "LABEL");
  EXPECT_TRUE(all.IsNetworkLogoff);
  // Options the old format never had keep their defaults.
  EXPECT_EQ(all.ArchiverMode, amFull);
  EXPECT_FALSE(all.IsSourceNetworkLogin);
  EXPECT_FALSE(all.IsRecycleBin);
}

// Files without a mark: UTF-8 when they are valid UTF-8 (written on Linux), else CP932
// (written on Windows). Either way the next save is UTF-16 with a mark, texts unchanged.
TEST_F(BackupInfoListFileTest, FilesWithoutMarkReadAsUtf8OrCp932AndAreRewrittenAsUtf16) {
  const struct Case {
    const char* Name;
    std::string Source;
    bool Cp932;
  } cases[] = {
      {.Name = "cp932", .Source = "/home/ユーザー/写真", .Cp932 = true},
      {.Name = "cp932 half-width kana", .Source = "/home/ﾕｰｻﾞｰ", .Cp932 = true},
      {.Name = "utf-8", .Source = "/home/josé/Łódź/写真", .Cp932 = false},
      {.Name = "ascii", .Source = "/home/user", .Cp932 = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Lines block = DefaultBlock("写真");
    block[1] = c.Source;
    std::string text;
    // Lines joined with CRLF as plain bytes with no mark, unlike the UTF-16 files built by
    // EncodeUtf16LELines.
    for (const std::string& line : CurrentFile({block}, 1)) {
      text += line + "\r\n";
    }
    TBackupInfoList list = ReadFile(c.Cp932 ? Utf8ToCp932(text) : text);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0].Title, "写真");
    EXPECT_EQ(list[0].InputSourceFolder, c.Source);
    // Saving again must switch to UTF-16 LE with a mark, and a further read must give back the
    // same path.
    WriteFile(list);
    EXPECT_EQ(test::ReadBytes(FPath).substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(ReadFile(test::ReadBytes(FPath))[0].InputSourceFolder, c.Source);
  }
}

// AddRead keeps the three entries already in the list and appends the file's two after them, in
// file order.
TEST_F(BackupInfoListFileTest, AddReadAppendsAfterTheEntriesAlreadyThere) {
  test::WriteBytes(FPath, EncodeUtf16LELines(CurrentFile({DefaultBlock("d"), DefaultBlock("e")}, 2)));
  TBackupInfoList list;
  for (const char* title : {"a", "b", "c"}) {
    auto info = std::make_unique<TBackupInfo>();
    info->Title = title;
    list.Add(std::move(info));
  }
  TBackupInfoListFile file;
  file.FileName = FPath;
  file.BackupInfoList = &list;
  file.AddRead();
  ASSERT_EQ(list.Count(), 5);
  EXPECT_EQ(list[0].Title, "a");
  EXPECT_EQ(list[3].Title, "d");
  EXPECT_EQ(list[4].Title, "e");
}

TEST_F(BackupInfoListFileTest, DamagedFilesFailClearlyAndKeepTheEntriesReadSoFar) {
  const Lines good = DefaultBlock("good");
  Lines badNumber = DefaultBlock("bad");
  badNumber[3] = "yes";
  Lines negativeCount = DefaultBlock("bad");
  // Index 22 is the first pattern-list count.
  negativeCount[22] = "-1";
  Lines hugeCount = DefaultBlock("bad");
  // The largest 32-bit int. The file holds nowhere near that many lines, so the read must end in
  // the format error.
  hugeCount[22] = "2147483647";
  Lines badOrdinal = DefaultBlock("bad");
  // The backup type is given an ordinal that names no type.
  badOrdinal[5] = "7\t1\t1\t1\t0\t";
  // Only the first 10 of the block's 26 lines, so the file ends inside the second entry.
  const Lines truncated(good.begin(), good.begin() + 10);
  struct Case {
    const char* name;
    Lines lines;
    int entriesKept;
  };
  const Case cases[] = {
      {"not a number", CurrentFile({good, badNumber}, 2), 1},
      {"negative pattern count", CurrentFile({good, negativeCount}, 2), 1},
      {"huge pattern count", CurrentFile({good, hugeCount}, 2), 1},
      {"ordinal out of range", CurrentFile({good, badOrdinal}, 2), 1},
      {"file ends inside a block",
       Concat({{"KivBackup\tVer.\t3\t0", "[バックアップ設定]", "2"}, good, truncated}), 1},
      {"more entries counted than stored", CurrentFile({good}, 3), 1},
      {"entry count not a number", {"KivBackup\tVer.\t3\t0", "[バックアップ設定]", "many"}, 0},
      {"negative entry count", {"KivBackup\tVer.\t3\t0", "[バックアップ設定]", "-4"}, 0},
      {"no line 0", {}, 0},
      {"version 1 block cut short", {"KivBackup\tVer.\t1\t0", "[t]", "/s", "/d"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteBytes(FPath, EncodeUtf16LELines(c.lines));
    TBackupInfoList list;
    TBackupInfoListFile file;
    file.FileName = FPath;
    file.BackupInfoList = &list;
    try {
      file.Read();
      ADD_FAILURE() << "no error";
    } catch (const TKivError& error) {
      // Every kind of damage must raise TKivError carrying the same message, which says the
      // settings file format is not correct.
      EXPECT_NE(std::string(error.what()).find("設定ファイルの形式が正しくありません"), std::string::npos)
          << error.what();
    }
    // Entries read completely before the damage stay in the caller's list. A failure in the first
    // block or in the header leaves the list empty.
    EXPECT_EQ(list.Count(), c.entriesKept);
  }
}

TEST_F(BackupInfoListFileTest, MissingFileRaises) {
  TBackupInfoList list;
  TBackupInfoListFile file;
  file.FileName = FDir / "missing.lbk";
  file.BackupInfoList = &list;
  EXPECT_THROW(file.Read(), TKivError);
}

// A CR or LF in any stored text, or a tab in a field that shares its line with others, would shift
// every later line. Write must throw and leave the previous file byte for byte as it was.
TEST_F(BackupInfoListFileTest, TextsThatWouldSplitALineAreRefusedAndTheOldFileStays) {
  TBackupInfoList list;
  list.Add(FullEntry());
  WriteFile(list);
  const std::string before = test::ReadBytes(FPath);

  const std::function<void(TBackupInfo&)> breakers[] = {
      [](TBackupInfo& i) { i.Title = "two\nlines"; },
      [](TBackupInfo& i) { i.InputDestFolder = "/dst\r"; },
      [](TBackupInfo& i) { i.VolumeLabel = "A\tB"; },
      [](TBackupInfo& i) { i.SubJectFileCondition.NoConditionList.push_back("x\ny"); },
  };
  for (const auto& breakEntry : breakers) {
    TBackupInfoList broken;
    broken.Add(FullEntry());
    breakEntry(broken[0]);
    EXPECT_THROW(WriteFile(broken), TKivError);
    EXPECT_EQ(test::ReadBytes(FPath), before);
  }
  // A tab is fine on a line of its own.
  TBackupInfoList tabbed;
  tabbed.Add(FullEntry());
  // The title is the only field on its line, so a tab inside it cannot move another field.
  tabbed[0].Title = "a\tb";
  WriteFile(tabbed);
  EXPECT_EQ(ReadFile(test::ReadBytes(FPath))[0].Title, "a\tb");
}

// Secrets are stored as enciphered CP932: what CP932 cannot give back unchanged is refused
// before anything is written, instead of being stored as another password.
TEST_F(BackupInfoListFileTest, SecretsCp932CannotHoldAreRefusedAndTheOldFileStays) {
  TBackupInfoList original;
  original.Add(FullEntry());
  WriteFile(original);
  const std::string before = test::ReadBytes(FPath);

  const struct Case {
    const char* Name;
    // A pointer to a string member, so each case can target a different secret field through the
    // .* operator.
    std::string TBackupInfo::*Secret;
    const char* Value;
    bool Accepted;
  } cases[] = {
      {.Name = "japanese cipher key", .Secret = &TBackupInfo::CipherKey,
       .Value = "秘密の鍵①ｶﾅ～", .Accepted = true},
      {.Name = "japanese password", .Secret = &TBackupInfo::NetworkLoginPassword,
       .Value = "パス\\ワード", .Accepted = true},
      {.Name = "emoji cipher key", .Secret = &TBackupInfo::CipherKey,
       .Value = "key\xF0\x9F\x98\x80", .Accepted = false},
      {.Name = "polish password", .Secret = &TBackupInfo::NetworkLoginPassword,
       .Value = "Łódź", .Accepted = false},
      {.Name = "yen sign in the source password", .Secret = &TBackupInfo::SourceNetworkLoginPassword,
       .Value = "¥100", .Accepted = false},
      {.Name = "wave dash cipher key", .Secret = &TBackupInfo::CipherKey, .Value = "a〜b",
       .Accepted = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TBackupInfoList list;
    list.Add(FullEntry());
    list[0].*c.Secret = c.Value;
    if (c.Accepted) {
      WriteFile(list);
      TBackupInfoList read = ReadFile(test::ReadBytes(FPath));
      EXPECT_EQ(read[0].*c.Secret, c.Value);
      // Restores the original bytes, so that the next refused case compares against the same file.
      test::WriteBytes(FPath, before);
      continue;
    }
    try {
      WriteFile(list);
      ADD_FAILURE() << "accepted";
    } catch (const TKivError& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find("CP932"), std::string::npos) << message;
      // The error names CP932 and the entry by its bracketed title, but never repeats the secret
      // itself.
      EXPECT_NE(message.find("[" + list[0].Title + "]"), std::string::npos) << message;
      EXPECT_EQ(message.find(c.Value), std::string::npos) << "a secret never shows";
    }
    EXPECT_EQ(test::ReadBytes(FPath), before);
  }
}

}  // namespace
}  // namespace kiv
