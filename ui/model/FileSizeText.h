#pragma once
// Sizes as the file trees' labels and the free-space list show them: bytes up to 1,024,
// then KB, MB and GB with two, one or no decimals as the number grows, with the
// separators of the user's locale.

#include <cstdint>
#include <string>

namespace kiv {

// The separators of a locale; the default is the one of a Japanese system.
struct TNumberFormat {
  std::string Thousands = ",";
  std::string Decimal = ".";
};

// The one size rule of the suite's windows: Size bytes followed by ByteSuffix up to 1,024,
// then KB, MB and GB with two, one or no decimals as the number grows ("10.00 KB ",
// "1,024 KB ", "2.50 GB "; the trailing space belongs to the text). Negative sizes count
// as bytes.
std::string SizeText(int64_t size, const std::string& byteSuffix, const TNumberFormat& format = {});

// The file trees' form: "1,024 Byte ", "10.00 KB ".
std::string FileSizeText(int64_t size, const TNumberFormat& format = {});

// The label of a file pane: the number of files, " 個", two spaces and the size text
// ("3 個  1.50 KB ").
std::string FileCountText(int count, int64_t size, const TNumberFormat& format = {});

// Number with Decimals decimals and thousands separators: "12,345.68".
std::string FormatNumber(double value, int decimals, const TNumberFormat& format = {});

}  // namespace kiv
