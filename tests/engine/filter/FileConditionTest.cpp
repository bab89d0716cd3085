/*
 * Tests the parsing and matching of a single filter line: wildcard names, bracketed attribute,
 * size, time-range and regular-expression tags, and absolute folder exclusions. Parse cases build
 * a condition from a line and a pattern use (file or folder) and check its kind, plus the
 * attribute bit or size limit where the kind has one. The matching suites build records with a
 * given name, size, time and attribute bits through Record and probe Matches at the boundaries.
 * The remaining tests check the error raised for bad expressions and that bracketed lines never
 * fall back to matching names.
 */
#include "engine/filter/FileCondition.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/KivError.h"

namespace kiv {
namespace {

using K = TConditionKind;

// Every record lies under "/src/"; the time is given as local time and converted with
// FileTimeFromLocal, and all fields default to zero.
TBackupFileInfo Record(const std::string& name, int64_t size = 0, TDateTime time = 0,
                       int32_t attr = 0) {
  TBackupFileInfo record;
  record.SetFileName("/src/", "", name);
  record.Size = size;
  record.MTime = FileTimeFromLocal(time);
  record.Attr = attr;
  return record;
}

// --- Parsing ---------------------------------------------------------------------------

struct TParseCase {
  std::string Line;
  TPatternUse Use;
  TConditionKind Kind;
  int64_t Value;  // attribute bit or size limit, where the kind has one
};

class FileConditionParseTest : public ::testing::TestWithParam<TParseCase> {};

// The kind is always checked; the value is compared only for kinds that carry one, so other rows
// pass 0.
TEST_P(FileConditionParseTest, ReadsTheLine) {
  const TParseCase& c = GetParam();
  const TFileCondition condition(c.Line, c.Use);
  EXPECT_EQ(condition.Kind(), c.Kind) << c.Line;
  if (c.Kind == K::ckAttribute) {
    EXPECT_EQ(condition.Attribute(), c.Value) << c.Line;
  }
  if (c.Kind == K::ckSizeOver || c.Kind == K::ckSizeUnder) {
    EXPECT_EQ(condition.SizeLimit(), c.Value) << c.Line;
  }
}

// Short aliases keep the rows of the table below on one line.
constexpr TPatternUse F = TPatternUse::puFile;
constexpr TPatternUse D = TPatternUse::puFolder;

// Units are powers of 1024: 100K = 100*1024 = 102400, 1M = 1048576, 2G = 2*1073741824 =
// 2147483648. "9999999999999999G" is nothing because multiplying by 1073741824 exceeds the int64
// range. The same size and time lines read as folder conditions give nothing.
INSTANTIATE_TEST_SUITE_P(
    Lines, FileConditionParseTest,
    ::testing::Values(
        TParseCase{"*.doc", F, K::ckWildcard, 0},
        // Attributes, in any case.
        TParseCase{"<READONLY>", F, K::ckAttribute, faReadOnly},
        TParseCase{"<hidden>", F, K::ckAttribute, faHidden},
        TParseCase{"<SysFile>", F, K::ckAttribute, faSysFile},
        TParseCase{"<ARCHIVE>", F, K::ckAttribute, faArchive},
        TParseCase{"<TEMPORARY>", F, K::ckAttribute, faTemporary},
        TParseCase{"<SYMLINK>", D, K::ckAttribute, faSymLink},
        TParseCase{"<COMPRESSED>", F, K::ckAttribute, faCompressed},
        TParseCase{"<ENCRYPTED>", D, K::ckAttribute, faEncrypted},
        // Sizes: units K, M, G; any other last character is simply dropped.
        TParseCase{"<SIZEO100K>", F, K::ckSizeOver, 102400},
        TParseCase{"<sizeu1m>", F, K::ckSizeUnder, 1048576},
        TParseCase{"<SIZEO2G>", F, K::ckSizeOver, 2147483648LL},
        TParseCase{"<SIZEO100X>", F, K::ckSizeOver, 100},
        TParseCase{"<SIZEO10>", F, K::ckSizeOver, 10},
        TParseCase{"<SIZEO5K>", F, K::ckSizeOver, 5120},
        // Too short, wrong direction, unreadable or overflowing numbers: nothing.
        TParseCase{"<SIZEO5>", F, K::ckNothing, 0}, TParseCase{"<SIZEX100K>", F, K::ckNothing, 0},
        TParseCase{"<SIZEO1.5M>", F, K::ckNothing, 0}, TParseCase{"<SIZEO-100>", F, K::ckNothing, 0},
        TParseCase{"<SIZEO99999999999999999999>", F, K::ckNothing, 0},
        TParseCase{"<SIZEO9999999999999999G>", F, K::ckNothing, 0},
        // Time ranges: exact lengths and real dates only.
        TParseCase{"<TERM20220101-20220131>", F, K::ckTerm, 0},
        TParseCase{"<TERM20220101~20220131>", F, K::ckTerm, 0},
        TParseCase{"<TERM20220101090000-20220131100000>", F, K::ckTerm, 0},
        TParseCase{"<TERM20220230-20220301>", F, K::ckNothing, 0},
        TParseCase{"<TERM2022010a-20220131>", F, K::ckNothing, 0},
        TParseCase{"<TERM20220101246000-20220131100000>", F, K::ckNothing, 0},
        TParseCase{"<REGEX:^a>", F, K::ckRegex, 0}, TParseCase{"<REGEX:^a>", D, K::ckRegex, 0},
        // Short and odd lines never read past their end.
        TParseCase{"<", F, K::ckWildcard, 0}, TParseCase{"<>", F, K::ckNothing, 0},
        TParseCase{"<REGEX>", F, K::ckNothing, 0}, TParseCase{"<REGEX:>", F, K::ckRegex, 0},
        TParseCase{"<SIZE", F, K::ckNothing, 0}, TParseCase{"<SIZE>", F, K::ckNothing, 0},
        TParseCase{"<TERM", F, K::ckNothing, 0}, TParseCase{"<TERM2022>", F, K::ckNothing, 0},
        TParseCase{"<UNKNOWN>", F, K::ckNothing, 0}, TParseCase{"<HIDDEN", F, K::ckNothing, 0},
        // Folder exclusions: absolute folders; size and time say nothing about folders.
        TParseCase{"/src/tmp", D, K::ckAbsoluteFolder, 0},
        TParseCase{"/src/tmp", F, K::ckWildcard, 0},
        TParseCase{"<SIZEO100K>", D, K::ckNothing, 0},
        TParseCase{"<TERM20220101-20220131>", D, K::ckNothing, 0}));

// Trailing slashes are stripped, so "/" leaves an empty folder.
TEST(FileConditionTest, AbsoluteFolderLosesTrailingSlashes) {
  EXPECT_EQ(TFileCondition("/src/tmp/", D).AbsoluteFolder(), "/src/tmp");
  EXPECT_EQ(TFileCondition("/", D).AbsoluteFolder(), "");
}

// --- Matching ----------------------------------------------------------------------------

struct TSizeCase {
  std::string Line;
  int64_t Size;
  bool Expected;
};

class FileConditionSizeTest : public ::testing::TestWithParam<TSizeCase> {};

// The records use time 0, so only the size decides.
TEST_P(FileConditionSizeTest, ComparesWithTheLimit) {
  const TSizeCase& c = GetParam();
  EXPECT_EQ(TFileCondition(c.Line).Matches(Record("f.bin", c.Size)), c.Expected)
      << c.Line << " size " << c.Size;
}

// Over includes the limit (102400 matches <SIZEO100K>) and under excludes it (1048576 fails
// <SIZEU1M>); <SIZEO5> parses to nothing and matches no size, not even 1 << 30 = 1073741824.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, FileConditionSizeTest,
    ::testing::Values(TSizeCase{"<SIZEO100K>", 102399, false}, TSizeCase{"<SIZEO100K>", 102400, true},
                      TSizeCase{"<SIZEU1M>", 1048575, true}, TSizeCase{"<SIZEU1M>", 1048576, false},
                      TSizeCase{"<SIZEU1M>", 0, true}, TSizeCase{"<SIZEO100X>", 99, false},
                      TSizeCase{"<SIZEO100X>", 100, true},
                      TSizeCase{"<SIZEO1G>", 1073741823, false},
                      TSizeCase{"<SIZEO1G>", 1073741824, true},
                      TSizeCase{"<SIZEO5>", 0, false}, TSizeCase{"<SIZEO5>", 1 << 30, false}));

struct TTermCase {
  std::string Line;
  TDateTime Time;
  bool Expected;
};

class FileConditionTermTest : public ::testing::TestWithParam<TTermCase> {};

// Both ends of a range count as inside it.
TEST_P(FileConditionTermTest, IncludesBothEnds) {
  const TTermCase& c = GetParam();
  EXPECT_EQ(TFileCondition(c.Line).Matches(Record("f.txt", 0, c.Time)), c.Expected)
      << c.Line << " at " << DateTimeToStr(c.Time);
}

// A range given as dates only ends at 00:00:00 of the last day, so 10:00 on 2022-01-31 is outside;
// full instants include their last second and nothing after it.
INSTANTIATE_TEST_SUITE_P(
    Ranges, FileConditionTermTest,
    ::testing::Values(
        // Dates alone end at 00:00:00 of the last day.
        TTermCase{"<TERM20220101-20220131>", EncodeDateTime(2022, 1, 1), true},
        TTermCase{"<TERM20220101-20220131>", EncodeDateTime(2022, 1, 31), true},
        TTermCase{"<TERM20220101-20220131>", EncodeDateTime(2022, 1, 31, 10, 0, 0), false},
        TTermCase{"<TERM20220101-20220131>", EncodeDateTime(2021, 12, 31, 23, 59, 59), false},
        TTermCase{"<TERM20220101-20220131>", EncodeDateTime(2022, 1, 15, 12, 0, 0), true},
        // Full instants, seconds included.
        TTermCase{"<TERM20220101090000-20220131100000>", EncodeDateTime(2022, 1, 31, 10, 0, 0), true},
        TTermCase{"<TERM20220101090000-20220131100000>", EncodeDateTime(2022, 1, 31, 10, 0, 1), false},
        TTermCase{"<TERM20220101090000-20220131100000>", EncodeDateTime(2022, 1, 1, 9, 0, 0), true},
        TTermCase{"<TERM20220101090000-20220131100000>", EncodeDateTime(2022, 1, 1, 8, 59, 59), false},
        // An unreadable date matches nothing, not "everything after day 0".
        TTermCase{"<TERM20220230-20220301>", EncodeDateTime(2022, 2, 28), false}));

struct TRegexCase {
  std::string Line;
  std::string Name;
  bool Expected;
};

class FileConditionRegexTest : public ::testing::TestWithParam<TRegexCase> {};

// The expression is searched for anywhere in the name unless it is anchored with ^, and letter
// case in the name is ignored.
TEST_P(FileConditionRegexTest, SearchesTheNameWithoutCase) {
  const TRegexCase& c = GetParam();
  EXPECT_EQ(TFileCondition(c.Line).Matches(Record(c.Name)), c.Expected) << c.Line << " / " << c.Name;
}

INSTANTIATE_TEST_SUITE_P(
    Names, FileConditionRegexTest,
    ::testing::Values(TRegexCase{"<REGEX:^report\\d+>", "report12.txt", true},
                      TRegexCase{"<REGEX:^report\\d+>", "Report7.doc", true},
                      TRegexCase{"<REGEX:^report\\d+>", "my-report1.txt", false},
                      TRegexCase{"<REGEX:^report\\d+>", "report.txt", false},
                      // Anywhere in the name; the case of the expression is kept as written.
                      TRegexCase{"<regex:\\d{4}>", "log2022.txt", true},
                      TRegexCase{"<REGEX:\\D{4}>", "1234", false},
                      // UTF-8: one Japanese character is one character.
                      TRegexCase{"<REGEX:^月.報告>", "月次報告.xls", true},
                      TRegexCase{"<REGEX:^月.報告>", "月報告.xls", false},
                      // Matches the name only, never the folder.
                      TRegexCase{"<REGEX:src>", "a.txt", false},
                      // Names that are not valid UTF-8 are searched in their valid parts.
                      TRegexCase{"<REGEX:\\.txt$>", "\xff\xfe.txt", true},
                      // An empty expression is found in every name (with any separator);
                      // without a separator the line is no expression at all.
                      TRegexCase{"<REGEX:>", "a.txt", true},
                      TRegexCase{"<REGEX;>", "\xff\xfe", true},
                      TRegexCase{"<REGEX>", "a.txt", false}));

TEST(FileConditionTest, InvalidRegexIsReportedWithThePattern) {
  try {
    // An unbalanced parenthesis makes the constructor throw a TKivError whose message starts with
    // a fixed prefix, the line itself and CRLF, followed by further detail.
    TFileCondition condition("<REGEX:(abc>");
    FAIL() << "no error";
  } catch (const TKivError& error) {
    const std::string message = error.what();
    EXPECT_EQ(message.rfind("正規表現が正しくありません: <REGEX:(abc>\r\n", 0), 0u) << message;
    EXPECT_GT(message.size(), std::string("正規表現が正しくありません: <REGEX:(abc>\r\n").size());
  }
  // Bad expressions are rejected for folder conditions too.
  EXPECT_THROW(TFileCondition("<REGEX:[a>", TPatternUse::puFolder), TKivError);
}

TEST(FileConditionTest, AttributesTestTheRecordBits) {
  // A record with the hidden and read-only bits set; each attribute condition tests only its own
  // bit.
  const TBackupFileInfo record = Record("a.txt", 0, 0, faHidden | faReadOnly);
  EXPECT_TRUE(TFileCondition("<HIDDEN>").Matches(record));
  EXPECT_TRUE(TFileCondition("<READONLY>").Matches(record));
  EXPECT_FALSE(TFileCondition("<SYSFILE>").Matches(record));
  EXPECT_FALSE(TFileCondition("<SYMLINK>").Matches(record));
}

// Linux names may hold "<" and ">": a bracketed line is never a name pattern, while a
// lone "<" is an ordinary name.
TEST(FileConditionTest, BracketedLinesNeverMatchByName) {
  // Each bracketed line fails even against a record whose name is that exact text.
  EXPECT_FALSE(TFileCondition("<HIDDEN>").Matches(Record("<HIDDEN>")));
  EXPECT_FALSE(TFileCondition("<REGEX:x;b>").Matches(Record("b>")));
  EXPECT_FALSE(TFileCondition("<>").Matches(Record("<>")));
  EXPECT_FALSE(TFileCondition("<REGEX:x>").MatchesName("<REGEX:x>"));
  // A lone "<" parses as a wildcard, so it matches the name "<" literally.
  EXPECT_TRUE(TFileCondition("<").Matches(Record("<")));
}

TEST(FileConditionTest, NamePatternsMatchExactlyOrAsPatternList) {
  // "a;b" matches the whole name exactly, or any of its ';'-separated patterns with case ignored,
  // as "B" shows; it is no regex, so RegexSearch finds nothing.
  const TFileCondition condition("a;b");
  EXPECT_TRUE(condition.MatchesName("a;b"));
  EXPECT_TRUE(condition.MatchesName("B"));
  EXPECT_FALSE(condition.MatchesName("c"));
  EXPECT_FALSE(condition.RegexSearch("a"));
  // Wildcards ignore letter case: "*.doc" matches "X.DOC".
  EXPECT_TRUE(TFileCondition("*.doc").Matches(Record("X.DOC")));
}

}  // namespace
}  // namespace kiv
