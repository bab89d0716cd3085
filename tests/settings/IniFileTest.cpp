/*
 * Tests TIniFile, which loads an INI file into memory, detects its text encoding, serves
 * case-insensitive lookups, and writes everything back with CRLF line ends on UpdateFile. The
 * cases pin down how the encoding is chosen on load (byte-order marks, and UTF-8 versus CP932 when
 * there is no mark) and on save. A new file is written as UTF-8 without a mark, and a CP932 file
 * stays CP932 until a value needs more. Other cases cover duplicate keys and sections, integer and
 * boolean parsing with defaults, and a failed save. Most tests open a second TIniFile to check the
 * bytes that were actually written.
 */
#include "settings/IniFile.h"

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/KivError.h"
#include "platform/TextCodec.h"

namespace kiv {
namespace {

using test::ReadBytes;
using test::TTempDir;
using test::WriteBytes;

class IniFileTest : public ::testing::Test {
 protected:
  // Each test gets a fresh temporary folder, so the file starts out absent.
  std::string File() const { return Temp / "test.ini"; }
  TTempDir Temp;
};

TEST_F(IniFileTest, NewFileIsWrittenInUtf8WithoutMarkAndReadBack) {
  {
    TIniFile ini(File());
    ini.WriteString("設定", "フォルダ", "/home/josé/Łódź");
    ini.WriteInteger("Num", "Value", -42);
    ini.WriteBool("Num", "Flag", true);
    ini.UpdateFile();
    // The encoding is settled only by the save.
    EXPECT_EQ(ini.Encoding(), TTextEncoding::teUtf8NoMark);
  }
  // Sections are separated by a blank line, and true is written as 1.
  EXPECT_EQ(ReadBytes(File()), "[設定]\r\nフォルダ=/home/josé/Łódź\r\n\r\n"
                               "[Num]\r\nValue=-42\r\nFlag=1\r\n");
  const TIniFile back(File());
  EXPECT_EQ(back.Encoding(), TTextEncoding::teUtf8NoMark);
  EXPECT_EQ(back.ReadString("設定", "フォルダ", ""), "/home/josé/Łódź");
  EXPECT_EQ(back.ReadInteger("Num", "Value", 0), -42);
  EXPECT_TRUE(back.ReadBool("Num", "Flag", false));
}

// A CP932 file stays CP932 while CP932 holds what it says; a value it cannot hold turns
// the file into UTF-8 rather than into "?".
TEST_F(IniFileTest, Cp932FileTurnsUtf8OnlyWhenAValueNeedsIt) {
  const std::string old = Utf8ToCp932("[Log]\r\nFileName=/古い/log.txt\r\n");
  WriteBytes(File(), old);
  {
    TIniFile ini(File());
    ASSERT_EQ(ini.Encoding(), TTextEncoding::teCp932);
    // The new path, half-width kana included, still fits in CP932, so the file stays CP932.
    ini.WriteString("Log", "FileName", "/新しい/ｶﾅ.txt");
    ini.UpdateFile();
    EXPECT_EQ(ini.Encoding(), TTextEncoding::teCp932);
  }
  EXPECT_EQ(ReadBytes(File()), Utf8ToCp932("[Log]\r\nFileName=/新しい/ｶﾅ.txt\r\n"));
  {
    TIniFile ini(File());
    // These letters are outside CP932, so the whole file, old value included, is rewritten in
    // UTF-8 without a mark.
    ini.WriteString("Log", "Other", "/home/josé/Łódź/Log.txt");
    ini.UpdateFile();
    EXPECT_EQ(ini.Encoding(), TTextEncoding::teUtf8NoMark);
  }
  EXPECT_EQ(ReadBytes(File()),
            "[Log]\r\nFileName=/新しい/ｶﾅ.txt\r\nOther=/home/josé/Łódź/Log.txt\r\n");
  const TIniFile back(File());
  EXPECT_EQ(back.ReadString("Log", "FileName", ""), "/新しい/ｶﾅ.txt");
  EXPECT_EQ(back.ReadString("Log", "Other", ""), "/home/josé/Łódź/Log.txt");
}

TEST_F(IniFileTest, Utf16FileHasMarkAndCrLfAndRoundTrips) {
  {
    TIniFile ini(File(), TTextEncoding::teUtf16LE);
    ini.WriteString("View", "Name", "世代管理");
    ini.UpdateFile();
  }
  EXPECT_EQ(ReadBytes(File()), EncodeUtf16LELines({"[View]", "Name=世代管理"}));
  const TIniFile back(File());
  EXPECT_EQ(back.Encoding(), TTextEncoding::teUtf16LE);
  EXPECT_EQ(back.ReadString("View", "Name", ""), "世代管理");
}

TEST_F(IniFileTest, ExistingFileKeepsItsEncodingUnlessToldOtherwise) {
  WriteBytes(File(), EncodeUtf16LELines({"[A]", "x=1"}));
  {
    TIniFile ini(File(), TTextEncoding::teCp932);  // only for a new file
    ini.WriteString("A", "y", "2");
    ini.UpdateFile();
  }
  EXPECT_EQ(ReadBytes(File()), EncodeUtf16LELines({"[A]", "x=1", "y=2"}));

  WriteBytes(File(), Utf8ToCp932("[A]\r\nx=1\r\n"));
  {
    TIniFile ini(File());
    // Converts an existing file on the next save, even with no value changed.
    ini.SetEncoding(TTextEncoding::teUtf16LE);
    ini.UpdateFile();
  }
  EXPECT_EQ(ReadBytes(File()), EncodeUtf16LELines({"[A]", "x=1"}));
}

TEST_F(IniFileTest, ReadsEveryEncodingByItsMark) {
  const std::string text = "[日本]\r\nキー=値\r\n";
  const std::string le = Utf8ToUtf16LE(text);
  std::string be = le;
  // Swapping each byte pair turns the little-endian code units into big-endian ones.
  for (size_t i = 0; i + 1 < be.size(); i += 2) {
    std::swap(be[i], be[i + 1]);
  }
  const struct {
    const char* Name;
    std::string Bytes;
    TTextEncoding Encoding;
  } cases[] = {
      {"cp932 without mark", Utf8ToCp932(text), TTextEncoding::teCp932},
      {"utf-8 without mark", text, TTextEncoding::teUtf8NoMark},
      {"utf-16 le", "\xFF\xFE" + le, TTextEncoding::teUtf16LE},
      {"utf-16 be", "\xFE\xFF" + be, TTextEncoding::teUtf16BE},
      {"utf-8", "\xEF\xBB\xBF" + text, TTextEncoding::teUtf8},
  };
  for (const auto& c : cases) {
    WriteBytes(File(), c.Bytes);
    {
      TIniFile ini(File());
      EXPECT_EQ(ini.Encoding(), c.Encoding) << c.Name;
      EXPECT_EQ(ini.ReadString("日本", "キー", ""), "値") << c.Name;
      ini.WriteString("日本", "キー", "新");
      // The rewrite must keep the detected encoding, including its byte-order mark.
      ini.UpdateFile();
    }
    // Rewritten in the same encoding: still readable, mark and all.
    const TIniFile again(File());
    EXPECT_EQ(again.Encoding(), c.Encoding) << c.Name;
    EXPECT_EQ(again.ReadString("日本", "キー", ""), "新") << c.Name;
  }
}

// A value holding bytes that are not UTF-8 (a path from a Latin-1 disk) must not turn a
// UTF-8 file into one that reads as CP932: those bytes become U+FFFD, the rest stays.
TEST_F(IniFileTest, BytesThatAreNotUtf8DoNotSpoilTheOtherValues) {
  {
    TIniFile ini(File());
    ini.WriteString("Log", "FileName", "/home/josé/Łódź/Log.txt");
    // A lone 0xE9 byte is not valid UTF-8.
    ini.WriteString("Log", "Latin1", "/mnt/caf\xE9");
    ini.UpdateFile();
  }
  const TIniFile back(File());
  EXPECT_EQ(back.Encoding(), TTextEncoding::teUtf8NoMark);
  EXPECT_EQ(back.ReadString("Log", "FileName", ""), "/home/josé/Łódź/Log.txt");
  // The replacement character shows up as its three-byte UTF-8 form.
  EXPECT_EQ(back.ReadString("Log", "Latin1", ""), "/mnt/caf\xEF\xBF\xBD");
}

TEST_F(IniFileTest, LookupIgnoresCaseAndTheFirstDuplicateWins) {
  // The text mixes a comment, spaces around the key and value, a duplicate key that differs only
  // in case, quoted values, a line with no "=", and a [LOG] section that repeats [Log] in another
  // case.
  WriteBytes(File(),
             "; comment kept\r\n"
             "[Log]\r\n"
             "  FileName = /home/a/log.txt  \r\n"
             "filename=second\r\n"
             "Quoted=\"  spaced  \"\r\n"
             "Single='x'\r\n"
             "no equals sign\r\n"
             "\r\n"
             "[Device]\r\n"
             "Eject=1\r\n"
             "[LOG]\r\n"
             "Extra=3\r\n");
  TIniFile ini(File());
  // Spaces around the key and the value are trimmed, and FileName wins over the later filename.
  EXPECT_EQ(ini.ReadString("log", "FILENAME", "?"), "/home/a/log.txt");
  // Matching outer quotes are removed, but the spaces inside them are kept.
  EXPECT_EQ(ini.ReadString("Log", "Quoted", "?"), "  spaced  ");
  EXPECT_EQ(ini.ReadString("Log", "Single", "?"), "x");
  EXPECT_EQ(ini.ReadString("Log", "Extra", "?"), "3");  // a repeated section continues the first
  EXPECT_EQ(ini.ReadString("Log", "Missing", "?"), "?");
  EXPECT_EQ(ini.ReadString("Nowhere", "Eject", "?"), "?");
  // A section name is listed once, spelled as it first appears.
  EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"Log", "Device"}));
  // Keys keep duplicates and their own spelling, take in keys from the repeated section, and skip
  // the line without "=".
  EXPECT_EQ(ini.Keys("LOG"), (std::vector<std::string>{"FileName", "filename", "Quoted", "Single", "Extra"}));
  EXPECT_TRUE(ini.ValueExists("DEVICE", "eject"));

  ini.WriteString("LOG", "FILENAME", "/new");  // replaces the first in place, keeps its name
  ini.WriteString("device", "Preview", "0");   // new key at the end of the existing section
  ini.DeleteKey("log", "single");
  ini.UpdateFile();
  // On the rewrite, the comment and the line without "=" are kept, Extra moves into the first Log
  // section, the rewritten value loses its surrounding spaces, and a blank line is put before each
  // section header.
  EXPECT_EQ(ReadBytes(File()),
            "; comment kept\r\n\r\n"
            "[Log]\r\nFileName=/new\r\nfilename=second\r\nQuoted=\"  spaced  \"\r\n"
            "no equals sign\r\nExtra=3\r\n\r\n"
            "[Device]\r\nEject=1\r\nPreview=0\r\n");

  // Erasing works on the in-memory copy, with no UpdateFile needed.
  ini.EraseSection("LOG");
  EXPECT_FALSE(ini.SectionExists("Log"));
  EXPECT_EQ(ini.ReadString("Log", "FileName", "gone"), "gone");
}

TEST_F(IniFileTest, NumbersAndBooleans) {
  const struct {
    const char* Text;
    int32_t Integer;  // read with default 7
    bool Bool;        // read with default true
  } cases[] = {
      {"12", 12, true},
      {" -5 ", -5, true},
      {"0", 0, false},
      {"0x1F", 31, true},
      {"$10", 16, true},
      {"$FFFFFFFF", -1, true},
      {"2147483647", 2147483647, true},
      {"2147483648", 7, true},
      {"-2147483648", -2147483647 - 1, true},
      {"abc", 7, true},
      {"1.5", 7, true},
      {"", 7, true},
      {"12abc", 7, true},
  };
  for (const auto& c : cases) {
    WriteBytes(File(), std::string("[S]\r\nk=") + c.Text + "\r\n");
    const TIniFile ini(File());
    EXPECT_EQ(ini.ReadInteger("S", "k", 7), c.Integer) << c.Text;
    // Read with the default true, only the text "0" gives false here.
    EXPECT_EQ(ini.ReadBool("S", "k", true), c.Bool) << c.Text;
  }
  // A file that does not exist reads as empty: each read returns its default.
  const TIniFile missing(Temp / "missing.ini");
  EXPECT_EQ(missing.ReadInteger("S", "k", 7), 7);
  EXPECT_FALSE(missing.ReadBool("S", "k", false));
  EXPECT_TRUE(missing.Sections().empty());
}

TEST_F(IniFileTest, FailedSaveThrowsAndLeavesNoFile) {
  TIniFile ini(Temp / "no-such-folder/test.ini");
  ini.WriteString("A", "b", "c");
  // The missing folder makes the save throw, because TIniFile does not create folders, unlike
  // THistoryMenuList::Save.
  EXPECT_THROW(ini.UpdateFile(), TSystemError);
  EXPECT_FALSE(std::filesystem::exists(Temp / "no-such-folder"));
}

}  // namespace
}  // namespace kiv
