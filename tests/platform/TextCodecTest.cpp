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
  ASSERT_EQ(le, std::string("a\0\x42\x30\x3D\xD8\x00\xDEz\0", 10));
  EXPECT_EQ(Utf16LEToUtf8(le), text);
}

// Long texts decode in blocks: characters of every width must survive the block edges.
TEST(TextCodecTest, LongMixedTextRoundTripsAcrossDecodingBlocks) {
  std::string text;
  const char* const pieces[] = {"a", "\xC3\xA9", "\xE6\x97\xA5", "\xF0\x9F\x98\x80", "\t"};
  for (int i = 0; i < 20000; ++i) text += pieces[(i * 7 + i / 3) % 5];
  EXPECT_EQ(Utf16LEToUtf8(Utf8ToUtf16LE(text)), text);
}

TEST(TextCodecTest, UnpairedSurrogateAndOddByteDoNotCrash) {
  EXPECT_EQ(Utf16LEToUtf8(std::string("\x00\xD8x", 3)), "\xEF\xBF\xBD");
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

TEST(TextCodecTest, DecodeTextDetectsMarks) {
  struct Case {
    std::string bytes;
    TTextEncoding encoding;
  };
  const Case cases[] = {
      {"\xFF\xFE" + Utf8ToUtf16LE(kJapanese), TTextEncoding::teUtf16LE},
      {std::string("\xFE\xFF\x30\xD0\x30\xC3\x30\xAF\x30\xA2\x30\xC3\x30\xD7\x8A\x2D\x5B\x9A", 18),
       TTextEncoding::teUtf16BE},
      {"\xEF\xBB\xBF" + kJapanese, TTextEncoding::teUtf8},
      {kJapaneseCp932, TTextEncoding::teCp932},
  };
  for (const auto& c : cases) {
    const TDecodedText decoded = DecodeText(c.bytes);
    EXPECT_EQ(decoded.Encoding, c.encoding);
    EXPECT_EQ(decoded.Text, kJapanese);
  }
}

TEST(TextCodecTest, SplitLinesAcceptsEveryLineEnd) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(SplitLines(""), Lines{});
  EXPECT_EQ(SplitLines("a"), Lines{"a"});
  EXPECT_EQ(SplitLines("a\r\n"), Lines{"a"});
  EXPECT_EQ(SplitLines("a\r\nb\rc\nd"), (Lines{"a", "b", "c", "d"}));
  EXPECT_EQ(SplitLines("\r\n\r\n"), (Lines{"", ""}));
  EXPECT_EQ(SplitLines("a\n\rb"), (Lines{"a", "", "b"}));
  EXPECT_EQ(SplitLines("a\tb\r\n"), Lines{"a\tb"});
}

TEST(TextCodecTest, EncodeLinesWritesMarkAndCrLfAfterEveryLine) {
  EXPECT_EQ(EncodeUtf16LELines({}), "\xFF\xFE");
  EXPECT_EQ(EncodeUtf16LELines({"A", ""}), std::string("\xFF\xFE" "A\0\r\0\n\0\r\0\n\0", 12));
  const auto lines = std::vector<std::string>{kJapanese, "", "x\ty"};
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
  for (const TCase& c : cases) EXPECT_EQ(IsValidUtf8(c.Bytes), c.IsValid) << c.Bytes;
}

}  // namespace
}  // namespace kiv
