/*
 * Matches names against ";"-separated shell patterns one code point at a time. ForEachPattern
 * splits and trims the list, and WildcardMatchOne walks a name and one pattern together.
 * TWildcardPattern keeps the split pieces, so Matches does not split again. Single bytes compare
 * without ASCII case, while multi-byte UTF-8 sequences must match byte for byte.
 */
#include "engine/filter/WildcardMatch.h"

#include <cstring>

#include "platform/AsciiCase.h"

namespace kiv {

namespace {

// Length of the UTF-8 sequence at Index; a broken or cut-off sequence counts as one byte,
// so that names that are not valid UTF-8 still match byte by byte.
size_t CodePointLength(std::string_view text, size_t index) {
  const auto lead = static_cast<unsigned char>(text[index]);
  size_t length = 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  }
  // A lead byte whose sequence would run past the end, such as 0xE0 as the last byte, counts as
  // one byte.
  if (index + length > text.size()) {
    return 1;
  }
  for (size_t i = 1; i < length; ++i) {
    // Every following byte must have the form 10xxxxxx, or the lead byte stands alone.
    if ((static_cast<unsigned char>(text[index + i]) & 0xC0) != 0x80) {
      return 1;
    }
  }
  return length;
}

bool SameCodePoint(std::string_view a, size_t ai, size_t al, std::string_view b, size_t bi,
                   size_t bl) {
  if (al != bl) {
    return false;
  }
  // Sequences of different lengths never match, and letters beyond ASCII keep their case.
  if (al == 1) {
    return AsciiUpper(a[ai]) == AsciiUpper(b[bi]);
  }
  return std::memcmp(a.data() + ai, b.data() + bi, al) == 0;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') {
    text.remove_prefix(1);
  }
  while (!text.empty() && text.back() == ' ') {
    text.remove_suffix(1);
  }
  return text;
}

template <typename Visit>
void ForEachPattern(std::string_view patternList, Visit visit) {
  size_t start = 0;
  // "<=" lets the piece after the last ";" be visited; empty pieces, as in "a;;b", are skipped.
  while (start <= patternList.size()) {
    size_t end = patternList.find(';', start);
    if (end == std::string_view::npos) {
      end = patternList.size();
    }
    std::string_view piece = TrimBlanks(patternList.substr(start, end - start));
    if (!piece.empty() && visit(piece)) {
      return;
    }
    start = end + 1;
  }
}

}  // namespace

// Greedy matching with one backtrack point: on a mismatch the last "*" takes one more
// character of the name. Linear for ordinary patterns, never worse than names x pattern.
bool WildcardMatchOne(std::string_view name, std::string_view pattern) {
  if (pattern == "*.*") {
    return true;
  }
  size_t n = 0;
  size_t p = 0;
  size_t starPattern = std::string_view::npos;
  size_t starName = 0;
  // Example: "a*c" against "abdc" records the star at name position 1. "b" and then "d" fail
  // against "c", so the star takes each in turn, and then "c" matches.
  while (n < name.size()) {
    if (p < pattern.size()) {
      if (pattern[p] == '*') {
        ++p;
        starPattern = p;
        starName = n;
        continue;
      }
      const size_t nameLength = CodePointLength(name, n);
      if (pattern[p] == '?') {
        n += nameLength;
        ++p;
        continue;
      }
      const size_t patternLength = CodePointLength(pattern, p);
      if (SameCodePoint(name, n, nameLength, pattern, p, patternLength)) {
        n += nameLength;
        p += patternLength;
        continue;
      }
    }
    // A mismatch, or a pattern that ended before the name did, fails unless an earlier star can
    // take one more code point.
    if (starPattern == std::string_view::npos) {
      return false;
    }
    starName += CodePointLength(name, starName);
    n = starName;
    p = starPattern;
  }
  // Stars left at the end of the pattern match the empty rest of the name.
  while (p < pattern.size() && pattern[p] == '*') {
    ++p;
  }
  return p == pattern.size();
}

TWildcardPattern::TWildcardPattern(std::string_view patternList) {
  ForEachPattern(patternList, [this](std::string_view piece) {
    FPatterns.emplace_back(piece);
    return false;
  });
}

bool TWildcardPattern::Matches(std::string_view name) const {
  for (const std::string& pattern : FPatterns) {
    if (WildcardMatchOne(name, pattern)) {
      return true;
    }
  }
  return false;
}

bool WildcardMatch(std::string_view name, std::string_view patternList) {
  bool matched = false;
  // Returning true ends the walk at the first match; a list with no pieces yields false.
  ForEachPattern(patternList, [&](std::string_view piece) {
    matched = WildcardMatchOne(name, piece);
    return matched;
  });
  return matched;
}

}  // namespace kiv
