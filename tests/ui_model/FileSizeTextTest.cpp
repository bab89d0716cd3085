/*
 * Checks that FileSizeText picks a unit and a precision from the byte count, adds a trailing
 * space, and uses the separators passed in.
 */
#include "ui/model/FileSizeText.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace kiv {
namespace {

TEST(FileSizeTextTest, Table) {
  struct TCase {
    int64_t Size;
    const char* Text;
  };
  // Up to 1,024 of a unit keeps that unit with digit grouping. Above that, the next unit is used
  // with 2 decimals up to 10.00 and 1 decimal up to 100.0, then none. For example, 10241 bytes is
  // 10.0 KB. GB is the largest unit, so 5120 GB stays grouped.
  const TCase cases[] = {
      {-1, "-1 Byte "},
      {0, "0 Byte "},
      {1024, "1,024 Byte "},
      {1025, "1.00 KB "},
      {10240, "10.00 KB "},
      {10241, "10.0 KB "},
      {102400, "100.0 KB "},
      {102401, "100 KB "},
      {1048576, "1,024 KB "},
      {1048577, "1.00 MB "},
      {10485760, "10.00 MB "},
      {104857600, "100.0 MB "},
      {1073741824, "1,024 MB "},
      {1073741825, "1.00 GB "},
      {10737418240, "10.00 GB "},
      {107374182400, "100.0 GB "},
      {107374182401, "100 GB "},
      {5497558138880, "5,120 GB "},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Size);
    EXPECT_EQ(FileSizeText(c.Size), c.Text);
  }
  // A locale with other separators (German: "." groups, "," marks the decimals).
  const TNumberFormat german{.Thousands = ".", .Decimal = ","};
  EXPECT_EQ(FileSizeText(1024, german), "1.024 Byte ");
  // 1536 bytes is 1.5 KB, written with a comma as the decimal mark.
  EXPECT_EQ(FileSizeText(1536, german), "1,50 KB ");
  // The plain overload rounds to the given number of decimals, keeps the sign, and uses comma
  // grouping with a dot for decimals.
  EXPECT_EQ(FormatNumber(-1234567.891, 2), "-1,234,567.89");
}

}  // namespace
}  // namespace kiv
