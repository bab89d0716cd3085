#pragma once
// One include or exclude line of an entry, parsed once and then applied to many records.
// A line is a name pattern (WildcardMatch.h), a bracketed special condition, or, among
// folder exclusions, an absolute folder (a line beginning with "/").
//
// Special conditions ("<" ... ">", the text read without case):
//   <READONLY> <HIDDEN> <SYSFILE> <ARCHIVE> <TEMPORARY> <SYMLINK> <COMPRESSED> <ENCRYPTED>
//       the attribute bit is set
//   <SIZEOn>, <SIZEUn> (n decimal, optionally followed by K, M or G; 7 or more characters
//       between the brackets): size at least / below n bytes
//   <TERMyyyymmddhhnnss-yyyymmddhhnnss>, <TERMyyyymmdd-yyyymmdd> (any one separator):
//       last-write time within the range, both ends included; a date alone means 00:00:00
//   <REGEX:expression> (any one separator): the expression, without case, is found
//       anywhere in the name; an empty expression is found in every name
// A bracketed line that is none of these, or whose number or date cannot be read, matches
// nothing. It is never taken as a name pattern either: Linux names may hold "<" and ">",
// and a file called "b>" must not fall to a line such as <REGEX:a;b>.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/filter/WildcardMatch.h"
#include "engine/records/FileInfo.h"
#include "settings/DateTime.h"

namespace kiv {

// Which list a line comes from: folder exclusions know absolute folders, and of the
// special conditions only the attributes and regular expressions mean something there.
enum class TPatternUse { puFile, puFolder };

enum class TConditionKind {
  ckWildcard,        // a name pattern
  ckAbsoluteFolder,  // folder exclusions only: a full path
  ckAttribute,
  ckSizeOver,
  ckSizeUnder,
  ckTerm,
  ckRegex,
  ckNothing,  // a bracketed line that is not understood (or empty): matches nothing
};

// True when Line is read as a bracketed special condition: "<" and at least one more
// character (the last one is taken as the closing ">" without being checked). A lone
// "<" is an ordinary name.
bool IsSpecialLine(std::string_view line);
// True when Line names an absolute folder (a folder exclusion beginning with "/").
bool IsAbsoluteFolderLine(std::string_view line);

// A regular expression compiled once: without case, UTF-8, a match anywhere counts.
// Names that are not valid UTF-8 are still searched in their valid parts. Holds its match
// buffer, so one object serves one thread at a time.
class TNameRegex {
 public:
  // Throws TKivError "正規表現が正しくありません: <Line>" with the library's reason on a
  // second line when Expression does not compile. Line is the pattern as the user wrote it.
  TNameRegex(const std::string& expression, const std::string& line);
  ~TNameRegex();
  TNameRegex(const TNameRegex&) = delete;
  TNameRegex& operator=(const TNameRegex&) = delete;

  // True when the expression is found in Text.
  bool Search(std::string_view text) const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

class TFileCondition {
 public:
  // Parses Line. Throws TKivError for an invalid regular expression, so that a broken
  // pattern stops the run before any file moves instead of silently matching nothing.
  explicit TFileCondition(std::string line, TPatternUse use = TPatternUse::puFile);
  TFileCondition(TFileCondition&&) noexcept;
  TFileCondition& operator=(TFileCondition&&) noexcept;
  ~TFileCondition();

  const std::string& Line() const { return FLine; }
  TConditionKind Kind() const { return FKind; }
  // The attribute bit (faReadOnly ... faEncrypted) of a ckAttribute condition.
  int32_t Attribute() const { return FAttribute; }
  // The byte limit of ckSizeOver / ckSizeUnder.
  int64_t SizeLimit() const { return FSize; }
  // The range of ckTerm.
  TDateTime TermStart() const { return FTermStart; }
  TDateTime TermEnd() const { return FTermEnd; }
  // The folder of ckAbsoluteFolder without trailing "/" (empty for "/" itself).
  const std::string& AbsoluteFolder() const { return FFolder; }

  // Include and exclude test of a file record: the special condition holds, or (for a
  // name pattern) the name matches.
  bool Matches(const TFileInfo& file) const;
  // A name pattern's test of one name (a file name or a folder component): exactly equal
  // to the line, or matching it as a pattern list. False for every other kind.
  bool MatchesName(std::string_view name) const;
  // The regular expression of a ckRegex condition searched in Text; false otherwise.
  bool RegexSearch(std::string_view text) const;

 private:
  void ParseSpecial(std::string_view text, TPatternUse use);

  std::string FLine;
  TConditionKind FKind = TConditionKind::ckNothing;
  int32_t FAttribute = 0;
  int64_t FSize = 0;
  TDateTime FTermStart = 0;
  TDateTime FTermEnd = 0;
  // The same bounds as instants, to hold against file times.
  TFileTime FTermStartTime = 0;
  TFileTime FTermEndTime = 0;
  std::string FFolder;
  TWildcardPattern FWildcard;
  std::unique_ptr<TNameRegex> FRegex;
};

}  // namespace kiv
