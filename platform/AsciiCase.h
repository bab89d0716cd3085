#pragma once
// The suite's one rule for names that compare "without case": ASCII letters fold, every
// other byte stays as it is. It is what FAT, exFAT and NTFS destinations do with the
// names the suite writes, so mirroring stays safe there, and it never depends on the
// locale: std::toupper follows whatever locale a window library set, and under a
// single-byte locale it would change bytes of UTF-8 sequences (a name with "é" would then
// no longer match its own extension pattern).

#include <cstddef>
#include <string>
#include <string_view>

namespace kiv {

constexpr char AsciiUpper(char c) noexcept {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr char AsciiLower(char c) noexcept {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string AsciiUpperCase(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) c = AsciiUpper(c);
  return folded;
}

inline std::string AsciiLowerCase(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) c = AsciiLower(c);
  return folded;
}

// Orders as the upper-case forms would, byte by byte (unsigned): < 0, 0 or > 0.
constexpr int AsciiCompareText(std::string_view a, std::string_view b) noexcept {
  const std::size_t count = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < count; ++i) {
    const auto x = static_cast<unsigned char>(AsciiUpper(a[i]));
    const auto y = static_cast<unsigned char>(AsciiUpper(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

constexpr bool AsciiSameText(std::string_view a, std::string_view b) noexcept {
  return a.size() == b.size() && AsciiCompareText(a, b) == 0;
}

constexpr bool AsciiStartsWithText(std::string_view text, std::string_view prefix) noexcept {
  return text.size() >= prefix.size() && AsciiSameText(text.substr(0, prefix.size()), prefix);
}

constexpr bool AsciiEndsWithText(std::string_view text, std::string_view suffix) noexcept {
  return text.size() >= suffix.size() &&
         AsciiSameText(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace kiv
