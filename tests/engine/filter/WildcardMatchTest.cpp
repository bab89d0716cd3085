#include "engine/filter/WildcardMatch.h"

#include <gtest/gtest.h>

#include <string>

namespace kiv {
namespace {

struct TWildcardCase {
  std::string Name;
  std::string Pattern;
  bool Expected;
};

class WildcardMatchTest : public ::testing::TestWithParam<TWildcardCase> {};

TEST_P(WildcardMatchTest, MatchesLikeTheShell) {
  const TWildcardCase& c = GetParam();
  EXPECT_EQ(WildcardMatch(c.Name, c.Pattern), c.Expected) << c.Name << " / " << c.Pattern;
  // The compiled form must agree with the one-shot function.
  EXPECT_EQ(TWildcardPattern(c.Pattern).Matches(c.Name), c.Expected) << c.Name << " / " << c.Pattern;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WildcardMatchTest,
    ::testing::Values(
        // Extensions, ASCII case ignored.
        TWildcardCase{"report.doc", "*.doc", true}, TWildcardCase{"REPORT.DOC", "*.doc", true},
        TWildcardCase{"report.docx", "*.doc", false}, TWildcardCase{"report.doc", "*.do", false},
        TWildcardCase{"file.tar.gz", "*.gz", true},
        // "*.*" takes every name, also one without a dot.
        TWildcardCase{"Makefile", "*.*", true}, TWildcardCase{".bashrc", "*.*", true},
        TWildcardCase{"", "*", true}, TWildcardCase{"abc", "*", true},
        // "?" is one character: one code point, not one byte.
        TWildcardCase{"a.txt", "?.txt", true}, TWildcardCase{"ab.txt", "?.txt", false},
        TWildcardCase{".txt", "?.txt", false}, TWildcardCase{"日本.txt", "??.txt", true},
        TWildcardCase{"日本.txt", "?.txt", false}, TWildcardCase{"日本.txt", "日*", true},
        // Only ASCII letters fold: full-width letters keep their case.
        TWildcardCase{"Ａ.txt", "ａ.txt", false}, TWildcardCase{"Ａ.txt", "Ａ.TXT", true},
        // A name that is not valid UTF-8 still matches byte by byte.
        TWildcardCase{"\xff.txt", "?.txt", true}, TWildcardCase{"a\xff", "A\xff", true},
        // Backtracking over "*".
        TWildcardCase{"abcabd", "*abd", true}, TWildcardCase{"aaa", "a*a*a", true},
        TWildcardCase{"aa", "a*a*a", false}, TWildcardCase{"x", "x**", true},
        TWildcardCase{"abc", "a*?", true}, TWildcardCase{"a", "a*?", false},
        TWildcardCase{"mississippi", "*iss*ppi", true},
        TWildcardCase{"mississippi", "*iss*pp", false},
        // Pattern lists: any piece matches; blanks around pieces and empty pieces ignored.
        TWildcardCase{"x.doc", "*.xls;*.doc", true}, TWildcardCase{"x.doc", "*.xls; *.doc ", true},
        TWildcardCase{"x.ppt", "*.xls;*.doc", false}, TWildcardCase{"x.doc", ";;", false},
        TWildcardCase{"", "", false}, TWildcardCase{"a;b", "a;b", false},
        TWildcardCase{"b", "a;b", true}));

TEST(WildcardMatchOneTest, SemicolonAndBlanksAreOrdinaryInOnePattern) {
  EXPECT_TRUE(WildcardMatchOne("a;b", "a;b"));
  EXPECT_TRUE(WildcardMatchOne(" x", " x"));
  EXPECT_FALSE(WildcardMatchOne("x", " x"));
}

TEST(WildcardPatternTest, EmptyPatternMatchesNothing) {
  TWildcardPattern pattern;
  EXPECT_TRUE(pattern.Empty());
  EXPECT_FALSE(pattern.Matches(""));
  EXPECT_FALSE(pattern.Matches("a"));
  EXPECT_TRUE(TWildcardPattern(" ; ").Empty());
}

// Long names against many stars must stay quick (no exponential backtracking).
TEST(WildcardMatchOneTest, ManyStarsOnALongNameStayLinearEnough) {
  const std::string name(5000, 'a');
  EXPECT_FALSE(WildcardMatchOne(name, "*a*a*a*a*a*a*a*a*a*a*b"));
  EXPECT_TRUE(WildcardMatchOne(name + "b", "*a*a*a*a*a*a*a*a*a*a*b"));
}

}  // namespace
}  // namespace kiv
