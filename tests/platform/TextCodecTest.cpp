/*
 * Tests the text codec functions: UTF-8 to and from UTF-16 LE/BE and CP932, encoding detection in
 * DecodeText, the lossless check TryUtf8ToCp932, line splitting, UTF-16 LE line output and UTF-8
 * validation. Input a conversion can't represent is replaced, with a replacement character towards
 * UTF-8 and "?" towards CP932. In every DecodeText case here the result is valid UTF-8.
 */
#include "platform/TextCodec.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

const std::string kJapanese = "バックアップ設定";  // UTF-8
// The same text in CP932 bytes.
const std::string kJapaneseCp932 =
    "\x83\x6F\x83\x62\x83\x4E\x83\x41\x83\x62\x83\x76\x90\xDD\x92\xE8";

TEST(TextCodecTest, Utf16RoundTripKeepsSurrogatePairs) {
  const std::string text = "a\xE3\x81\x82\xF0\x9F\x98\x80z";  // a, あ, 😀, z
  const std::string le = Utf8ToUtf16LE(text);
  // Four characters give 10 bytes: a, あ and z take one 16-bit unit each, and the emoji takes a
  // surrogate pair of two units.
  ASSERT_EQ(le, std::string("a\0\x42\x30\x3D\xD8\x00\xDEz\0", 10));
  EXPECT_EQ(Utf16LEToUtf8(le), text);
}

// Long texts decode in blocks: characters of every width must survive the block edges.
TEST(TextCodecTest, LongMixedTextRoundTripsAcrossDecodingBlocks) {
  std::string text;
  const char* const pieces[] = {"a", "\xC3\xA9", "\xE6\x97\xA5", "\xF0\x9F\x98\x80", "\t"};
  // The index (i*7 + i/3) % 5 varies the piece width irregularly, so multi-byte characters land at
  // changing offsets. For example, i = 1 gives 2, i = 3 gives 22 % 5 = 2, and i = 4 gives 29 % 5 =
  // 4.
  for (int i = 0; i < 20000; ++i) text += pieces[(i * 7 + i / 3) % 5];
  EXPECT_EQ(Utf16LEToUtf8(Utf8ToUtf16LE(text)), text);
}

TEST(TextCodecTest, UnpairedSurrogateAndOddByteDoNotCrash) {
  // A high surrogate followed by a lone trailing byte becomes one replacement character, and the
  // odd last byte adds nothing.
  EXPECT_EQ(Utf16LEToUtf8(std::string("\x00\xD8x", 3)), "\xEF\xBF\xBD");
  // The two bytes form one big-endian unit, 0x0041.
  EXPECT_EQ(Utf16BEToUtf8(std::string("\x00" "A", 2)), "A");
}

TEST(TextCodecTest, Cp932BothWays) {
  EXPECT_EQ(Utf8ToCp932(kJapanese), kJapaneseCp932);
  EXPECT_EQ(Cp932ToUtf8(kJapaneseCp932), kJapanese);
}

TEST(TextCodecTest, Cp932ReplacesWhatItCannotHoldWithQuestionMark) {
  // Hangul and an emoji have no CP932 form; invalid UTF-8 is one "?" too.
  EXPECT_EQ(Utf8ToCp932("a\xED\x95\x9C" "b\xF0\x9F\x98\x80" "c\xFF" "d"), "a?b?c?d");
  // A lone lead byte at the end of CP932 input.
  EXPECT_EQ(Cp932ToUtf8("ab\x83"), "ab?");
}

// Marks decide first; without one, valid UTF-8 is UTF-8 and anything else is CP932.
TEST(TextCodecTest, DecodeTextByMarkThenByValidUtf8) {
  // A path with multi-byte UTF-8 letters, to show that valid UTF-8 without a mark is not taken for
  // CP932.
  const std::string path = "/home/josé/Łódź/Log.txt";
  const struct Case {
    const char* Name;
    std::string Bytes;
    TTextEncoding Encoding;
    std::string Text;
  } cases[] = {
      {.Name = "utf-16 le mark", .Bytes = "\xFF\xFE" + Utf8ToUtf16LE(kJapanese),
       .Encoding = TTextEncoding::teUtf16LE, .Text = kJapanese},
      {.Name = "utf-16 be mark",
       .Bytes = std::string("\xFE\xFF\x30\xD0\x30\xC3\x30\xAF\x30\xA2\x30\xC3\x30\xD7\x8A\x2D\x5B\x9A", 18),
       .Encoding = TTextEncoding::teUtf16BE, .Text = kJapanese},
      {.Name = "utf-8 mark", .Bytes = "\xEF\xBB\xBF" + kJapanese,
       .Encoding = TTextEncoding::teUtf8, .Text = kJapanese},
      {.Name = "utf-8 mark, malformed byte", .Bytes = "\xEF\xBB\xBF" "a\xFF" "b",
       .Encoding = TTextEncoding::teUtf8, .Text = "a\xEF\xBF\xBD" "b"},
      {.Name = "utf-8 without mark", .Bytes = kJapanese + "\r\n" + path,
       .Encoding = TTextEncoding::teUtf8NoMark, .Text = kJapanese + "\r\n" + path},
      {.Name = "four-byte utf-8 without mark", .Bytes = "a\xF0\x9F\x98\x80",
       .Encoding = TTextEncoding::teUtf8NoMark, .Text = "a\xF0\x9F\x98\x80"},
      {.Name = "ascii", .Bytes = "[Log]\r\nx=1", .Encoding = TTextEncoding::teUtf8NoMark,
       .Text = "[Log]\r\nx=1"},
      {.Name = "empty", .Bytes = "", .Encoding = TTextEncoding::teUtf8NoMark, .Text = ""},
      {.Name = "cp932", .Bytes = kJapaneseCp932, .Encoding = TTextEncoding::teCp932,
       .Text = kJapanese},
      {.Name = "cp932 half-width kana", .Bytes = "\xB6\xC5", .Encoding = TTextEncoding::teCp932,
       .Text = "ｶﾅ"},
      // Each of these is invalid UTF-8 somewhere after a valid start: CP932 takes all of it.
      {.Name = "overlong utf-8", .Bytes = "a\xC0\xAF", .Encoding = TTextEncoding::teCp932,
       .Text = "aﾀｯ"},
      {.Name = "utf-8 cut short at the end", .Bytes = "é\xE3\x81",
       .Encoding = TTextEncoding::teCp932, .Text = Cp932ToUtf8("é\xE3\x81")},
      {.Name = "surrogate in utf-8", .Bytes = "\xED\xA0\x80", .Encoding = TTextEncoding::teCp932,
       .Text = Cp932ToUtf8("\xED\xA0\x80")},
      {.Name = "past U+10FFFF", .Bytes = "\xF4\x90\x80\x80", .Encoding = TTextEncoding::teCp932,
       .Text = Cp932ToUtf8("\xF4\x90\x80\x80")},
  };
  // The detected encoding is compared as well as the text, so a right text with the wrong guess
  // still fails.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const TDecodedText decoded = DecodeText(c.Bytes);
    EXPECT_EQ(decoded.Encoding, c.Encoding);
    EXPECT_EQ(decoded.Text, c.Text);
    EXPECT_TRUE(IsValidUtf8(decoded.Text));  // whatever came in, memory holds valid UTF-8
  }
}

TEST(TextCodecTest, Cp932HoldsATextOnlyWhenItComesBackUnchanged) {
  const struct Case {
    const char* Text;
    bool Held;
  } cases[] = {
      {.Text = "", .Held = true},
      {.Text = "p@ss?word\\~", .Held = true},
      {.Text = "秘密の鍵①ｶﾅ～", .Held = true},
      {.Text = "Łódź", .Held = false},
      {.Text = "key\xF0\x9F\x98\x80", .Held = false},  // emoji
      {.Text = "\xED\x95\x9C", .Held = false},         // hangul
      {.Text = "¥100", .Held = false},                   // would come back as "\100"
      {.Text = "a〜b", .Held = false},                    // wave dash: would come back as "～"
      {.Text = "bad\xFF", .Held = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    // On failure the output string must be left exactly as it was, hence this sentinel value.
    std::string bytes = "untouched";
    EXPECT_EQ(TryUtf8ToCp932(c.Text, bytes), c.Held);
    if (c.Held) {
      // On success the bytes equal the plain conversion and convert back to the same UTF-8, which
      // is the round trip that defines held.
      EXPECT_EQ(bytes, Utf8ToCp932(c.Text));
      EXPECT_EQ(Cp932ToUtf8(bytes), c.Text);
    } else {
      EXPECT_EQ(bytes, "untouched");
    }
  }
}

TEST(TextCodecTest, SplitLinesAcceptsEveryLineEnd) {
  using Lines = std::vector<std::string>;
  // An empty input gives no lines, and a final line end does not start an empty last line.
  EXPECT_EQ(SplitLines(""), Lines{});
  EXPECT_EQ(SplitLines("a"), Lines{"a"});
  EXPECT_EQ(SplitLines("a\r\n"), Lines{"a"});
  EXPECT_EQ(SplitLines("a\r\nb\rc\nd"), (Lines{"a", "b", "c", "d"}));
  EXPECT_EQ(SplitLines("\r\n\r\n"), (Lines{"", ""}));
  // \n followed by \r counts as two line ends, unlike \r\n, so an empty line sits between a and b.
  EXPECT_EQ(SplitLines("a\n\rb"), (Lines{"a", "", "b"}));
  EXPECT_EQ(SplitLines("a\tb\r\n"), Lines{"a\tb"});
}

TEST(TextCodecTest, EncodeLinesWritesMarkAndCrLfAfterEveryLine) {
  // No lines still writes the two-byte mark.
  EXPECT_EQ(EncodeUtf16LELines({}), "\xFF\xFE");
  // Two mark bytes, plus 3 units for "A" and its CR LF, plus 2 units for the empty line's CR LF: 2
  // + 6 + 4 = 12 bytes.
  EXPECT_EQ(EncodeUtf16LELines({"A", ""}), std::string("\xFF\xFE" "A\0\r\0\n\0\r\0\n\0", 12));
  const auto lines = std::vector<std::string>{kJapanese, "", "x\ty"};
  // DecodeText picks UTF-16 LE from the mark, and splitting drops the CR LF after the last line,
  // so the lines come back equal.
  EXPECT_EQ(SplitLines(DecodeText(EncodeUtf16LELines(lines)).Text), lines);
}

TEST(TextCodecTest, IsValidUtf8RefusesMalformedBytes) {
  struct TCase {
    std::string Bytes;
    bool IsValid;
  };
  const TCase cases[] = {
      {"", true},
      {"plain ascii\t", true},
      {kJapanese, true},
      {"\xF0\x9F\x98\x80", true},       // outside the BMP
      {kJapaneseCp932, false},
      {"\xC0\xAF", false},                // overlong "/"
      {"\xED\xA0\x80", false},           // a surrogate
      {"\xF4\x90\x80\x80", false},      // past U+10FFFF
      {"\xE3\x81", false},                // cut short
      {"a\xFF" "b", false},
  };
  // The bytes are streamed on failure so the message shows which case failed.
  for (const TCase& c : cases) EXPECT_EQ(IsValidUtf8(c.Bytes), c.IsValid) << c.Bytes;
}

}  // namespace
}  // namespace kiv
