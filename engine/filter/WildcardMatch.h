#pragma once
// Shell-style name patterns: "*" stands for any run of characters (also none), "?" for
// exactly one character (one UTF-8 code point), every other character for itself, ASCII
// letters without case. "*.*" matches every name, also one without a dot, as users of
// the shell expect. A pattern list holds several patterns separated by ";" and matches
// when any of them does; blanks around each pattern are ignored ("*.doc; *.xls").

#include <string>
#include <string_view>
#include <vector>

namespace kiv {

// A pattern list split once, for matching many names.
class TWildcardPattern {
 public:
  TWildcardPattern() = default;
  explicit TWildcardPattern(std::string_view patternList);

  // True when Name matches one of the patterns; an empty list matches nothing.
  bool Matches(std::string_view name) const;
  bool Empty() const { return FPatterns.empty(); }

 private:
  std::vector<std::string> FPatterns;
};

// Matches Name against a pattern list (split at ";" on every call).
bool WildcardMatch(std::string_view name, std::string_view patternList);

// Matches Name against one pattern; ";" and blanks are ordinary characters here.
bool WildcardMatchOne(std::string_view name, std::string_view pattern);

}  // namespace kiv
