/*
 * Tests TPatternList through a table of adds and edits, a cap on how many patterns one Add takes,
 * the selected row after Delete, drops of files and folders, and extension upper-casing under a
 * Latin-1 locale. Each table case starts from Assign, runs one action and catches a TKivError. It
 * then compares both the rows and the message, so each case also shows what is left after a
 * refusal.
 */
#include "ui/model/PatternList.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cctype>
#include <cstdlib>
#include <functional>

#include "TestSupport.h"
#include "platform/KivError.h"

namespace kiv {
namespace {

using TLines = std::vector<std::string>;

TEST(PatternListTest, AddEditTable) {
  struct TCase {
    const char* Name;
    TLines Before;
    std::function<void(TPatternList&)> Action;
    TLines After;
    std::string Error;  // the message thrown, empty when none
  };
  // In the case-duplicate case "*.doc" stays and "*.xls" is never added, because Add stops at the
  // first clash. In the extension case ".txt" clashes with "*.TXT" and ".JPG" with the just-added
  // "*.JPG", so 2 of 4 are added, and "png" without a dot still becomes "*.PNG".
  const TCase cases[] = {
      {"two patterns", {}, [](TPatternList& l) { l.Add("*.a;*.b"); }, {"*.a", "*.b"}},
      {"empty pieces skipped", {}, [](TPatternList& l) { l.Add(";*.a;;*.b;"); }, {"*.a", "*.b"}},
      {"case duplicate stops adding, earlier stay", {"*.TXT"},
       [](TPatternList& l) { l.Add("*.doc;*.txt;*.xls"); }, {"*.TXT", "*.doc"},
       "*.txt はすでに登録されています"},
      {"duplicate within one add", {}, [](TPatternList& l) { l.Add("a;A"); }, {"a"},
       "A はすでに登録されています"},
      {"full-width letters keep their case", {"ａ"}, [](TPatternList& l) { l.Add("Ａ"); },
       {"ａ", "Ａ"}},
      {"edit with ';' refused", {"*.a"}, [](TPatternList& l) { l.Edit(0, "*.b;*.c"); }, {"*.a"},
       "編集では\";\"を含むことはできません"},
      {"edit without duplicate check", {"*.a", "*.b"}, [](TPatternList& l) { l.Edit(1, "*.A"); },
       {"*.a", "*.A"}},
      {"extensions upper case, duplicates skipped", {"*.TXT"},
       [](TPatternList& l) { EXPECT_EQ(l.AddExtensions({".txt", ".jpg", "png", ".JPG"}), 2); },
       {"*.TXT", "*.JPG", "*.PNG"}},
      {"folder duplicate", {"/home/u/tmp"}, [](TPatternList& l) { l.AddFolder("/HOME/u/tmp"); },
       {"/home/u/tmp"}, "/HOME/u/tmp はすでに登録されています"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TPatternList list;
    list.Assign(c.Before);
    std::string error;
    // Only TKivError is caught, so any other exception fails the test, and Error stays empty when
    // nothing is thrown.
    try {
      c.Action(list);
    } catch (const TKivError& e) {
      error = e.what();
    }
    EXPECT_EQ(list.Rows(), c.After);
    EXPECT_EQ(error, c.Error);
  }
}

TEST(PatternListTest, AddTakesAtMost1024Patterns) {
  std::string text;
  // This builds 1100 pieces, p0 to p1099, each followed by ';'. Only kMaxPatternsPerAdd of them
  // are kept, ending at p1023, and Add is expected to return one less than the number of rows it
  // leaves.
  for (int k = 0; k < 1100; ++k) text += "p" + std::to_string(k) + ";";
  TPatternList list;
  EXPECT_EQ(list.Add(text), kMaxPatternsPerAdd - 1);
  EXPECT_EQ(list.Count(), kMaxPatternsPerAdd);
  EXPECT_EQ(list.Rows().back(), "p1023");
}

TEST(PatternListTest, DeleteMovesTheSelection) {
  TPatternList list;
  list.Assign({"a", "b", "c"});
  EXPECT_EQ(list.Delete(1), 1);  // "c" moved up into the selected row
  EXPECT_EQ(list.Delete(1), 0);  // the last row went: the new last is selected
  // With one row left, -1 is returned both for index 5 and for removing that row, and afterwards
  // the list is empty.
  EXPECT_EQ(list.Delete(5), -1);
  EXPECT_EQ(list.Delete(0), -1);
  EXPECT_EQ(list.Count(), 0);
}

TEST(PatternListTest, DropsAddNamesOrWholeFolders) {
  TPatternList files(TPatternList::pkFile);
  files.Assign({"A.TXT"});
  // A file-kind list adds only the last name of each path, a folder without its trailing slash.
  // Names are compared ignoring case, and each refused name comes back as a message instead of
  // being thrown.
  EXPECT_EQ(files.Drop({"/x/a.txt", "/x/b.doc", "/y/B.DOC", "/x/sub/"}),
            (TLines{"a.txt はすでに登録されています", "B.DOC はすでに登録されています"}));
  EXPECT_EQ(files.Rows(), (TLines{"A.TXT", "b.doc", "sub"}));

  TPatternList folders(TPatternList::pkFolder);
  // A folder-kind list keeps the whole path without its trailing slash, so "/x/Cache" clashes
  // case-blindly with "/x/cache" and yields one message.
  EXPECT_TRUE(folders.Drop({"/x/cache/", "/x/Cache"}).size() == 1);
  EXPECT_EQ(folders.Rows(), (TLines{"/x/cache"}));
}

// Under a single-byte locale std::toupper changes bytes of UTF-8 sequences (Latin-1 turns
// the lead byte 0xE3 of "テ" into 0xC3); an extension's pattern must keep its bytes, as the
// names it is compared with do.
TEST(PatternListTest, ExtensionsWithBytesAbove0x7FKeepThemUnderASingleByteLocale) {
  test::TTempDir locales;
  const std::string command = "localedef -i en_US -f ISO-8859-1 " + locales.Path().string() +
                              "/en_US.ISO-8859-1 >/dev/null 2>&1";
  // localedef builds a Latin-1 locale in the temporary folder and LOCPATH points setlocale at it.
  // Where the tool fails, the test is skipped rather than failed.
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "localedef cannot make a Latin-1 locale";
  setenv("LOCPATH", locales.Path().c_str(), 1);
  const std::string old = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "en_US.ISO-8859-1"), nullptr);
  EXPECT_NE(std::toupper(0xE3), 0xE3);  // the locale really folds bytes above 0x7F

  TPatternList list;
  // ".テキスト" and "ｄｏｃ" keep their bytes, only the ASCII ".txt" is upper-cased, and all three are
  // counted as added.
  EXPECT_EQ(list.AddExtensions({".テキスト", ".txt", "ｄｏｃ"}), 3);
  EXPECT_EQ(list.Rows(), (TLines{"*.テキスト", "*.TXT", "*.ｄｏｃ"}));

  // setlocale changes the whole process, so the saved locale is put back for the tests that
  // follow.
  std::setlocale(LC_ALL, old.c_str());
  unsetenv("LOCPATH");
}

}  // namespace
}  // namespace kiv
