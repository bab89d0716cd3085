#include "platform/AsciiCase.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

// The fold is usable where names are compared at compile time too.
static_assert(AsciiUpper('a') == 'A' && AsciiUpper('Z') == 'Z' && AsciiLower('Q') == 'q');
static_assert(AsciiSameText("Photos/Trip", "photos/TRIP"));

// Only ASCII letters fold; every other byte (UTF-8 sequences, full-width letters, "@[`{")
// stays as it is, so two names that differ in any other byte never compare equal.
TEST(AsciiCaseTest, OnlyAsciiLettersFold) {
  struct TCase {
    const char* A;
    const char* B;
    bool Same;
  };
  for (const TCase& c : {TCase{"readme.TXT", "README.txt", true},
                         TCase{"é.txt", "É.TXT", false},        // not ASCII: two names
                         TCase{"ｄｏｃ", "ＤＯＣ", false},          // full-width letters
                         TCase{"テキスト", "テキスト", true},
                         TCase{"a@", "A`", false},             // neighbours of the letters
                         TCase{"[x]", "{X}", false},
                         TCase{"abc", "abcd", false}}) {
    SCOPED_TRACE(std::string(c.A) + " / " + c.B);
    EXPECT_EQ(AsciiSameText(c.A, c.B), c.Same);
    EXPECT_EQ(AsciiCompareText(c.A, c.B) == 0, c.Same);
  }
  EXPECT_EQ(AsciiUpperCase("Łódź.txt"), "ŁóDź.TXT");
  EXPECT_EQ(AsciiLowerCase("KEY.PEM"), "key.pem");
  EXPECT_LT(AsciiCompareText("a", "B"), 0);   // orders as the upper-case forms
  EXPECT_GT(AsciiCompareText("_", "a"), 0);   // "_" (0x5F) after "A" (0x41)
  EXPECT_TRUE(AsciiStartsWithText("/Media/USB/x", "/media/usb/"));
  EXPECT_TRUE(AsciiEndsWithText("Backup.ZIP", ".zip"));
  EXPECT_FALSE(AsciiEndsWithText("zip", ".zip"));
}

}  // namespace
}  // namespace kiv
