#pragma once
// Ini files the way the Windows profile functions see them: "[section]" lines and
// "key=value" lines, section and key names compared without regard to ASCII case, the
// first of duplicate names winning. The whole file is held in memory; UpdateFile writes
// it back whole and atomically.
//
// Encodings: a file is read by its byte-order mark (UTF-16 LE/BE, UTF-8) or, without one,
// as UTF-8 when its bytes are valid UTF-8 and as CP932 otherwise. It is written back in the
// encoding it was read in; a file that did not exist is written in the encoding given at
// construction (plain UTF-8, the Linux system code page, for the suite's own default
// files), unless SetEncoding chose another. A CP932 file whose new contents CP932 cannot
// hold ("/home/josé/Łódź") is written as plain UTF-8 instead, so that what the user set
// comes back. Every line ends in CR LF; UTF-16 and marked UTF-8 files start with their mark.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/TextCodec.h"

namespace kiv {

class TIniFile {
 public:
  // Loads FileName when it exists (a missing file is an empty ini). Throws TSystemError
  // when an existing file cannot be read.
  explicit TIniFile(std::string fileName,
                    TTextEncoding newFileEncoding = TTextEncoding::teUtf8NoMark,
                    TFileSystem& fileSystem = TFileSystem::Default());
  TIniFile(const TIniFile&) = delete;
  TIniFile& operator=(const TIniFile&) = delete;

  const std::string& FileName() const { return FFileName; }
  // The encoding UpdateFile writes (after UpdateFile: the one it wrote).
  TTextEncoding Encoding() const { return FEncoding; }
  void SetEncoding(TTextEncoding encoding) { FEncoding = encoding; }

  // The value of Key, blanks around it removed and one pair of enclosing single or double
  // quotes dropped; Default when the section or key is missing.
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& defaultValue) const;
  // A decimal (or "0x"/"$" hexadecimal) 32-bit number; Default when missing or not a number.
  int32_t ReadInteger(const std::string& section, const std::string& key,
                      int32_t defaultValue) const;
  // ReadInteger(...) != 0: "0" false, other numbers true, anything else Default.
  bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;

  // Sets Key (adding the section at the end and the key at the end of its section when new).
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, int32_t value);
  // Written as "1" or "0".
  void WriteBool(const std::string& section, const std::string& key, bool value);

  bool SectionExists(const std::string& section) const;
  bool ValueExists(const std::string& section, const std::string& key) const;
  // Section names in file order (the lines before the first section are not a section).
  std::vector<std::string> Sections() const;
  // Key names of a section in file order; empty when the section is missing.
  std::vector<std::string> Keys(const std::string& section) const;
  void DeleteKey(const std::string& section, const std::string& key);
  void EraseSection(const std::string& section);

  // Writes the whole file through SaveWholeFile (temporary file, then rename; a file
  // behind a symbolic link is replaced where the link points, and the link stays).
  // Throws TSystemError on failure; the file on disk is then unchanged.
  void UpdateFile();

 private:
  struct TLine {
    std::string Key;    // empty for a line kept as it stands (comment, no "=")
    std::string Value;  // the value, or the whole line when Key is empty
  };
  struct TSection {
    std::string Name;
    std::vector<TLine> Lines;
  };

  void Load(const std::string& bytes);
  const TSection* FindSection(const std::string& name) const;
  TSection* FindSection(const std::string& name);
  static const TLine* FindLine(const TSection& section, const std::string& key);

  std::string FFileName;
  TTextEncoding FEncoding;
  TFileSystem& FFileSystem;
  std::vector<TLine> FPreamble;  // lines before the first section
  std::vector<TSection> FSections;
};

// Line lists kept as a count key and keys Prefix0, Prefix1, ... (recent files, file-
// selection lines). Reads the lines in order; a count that is no number or negative reads
// as 0, and reading stops at the first missing line, so a hand-edited count never makes
// up empty lines or keeps the program from starting.
std::vector<std::string> ReadNumberedList(const TIniFile& ini, const std::string& section,
                                          const std::string& countKey, const std::string& prefix);
// Deletes every key Prefix followed by digits only (ASCII case ignored), so that lines
// beyond a shorter list do not come back when the count is raised by hand.
void DeleteNumberedKeys(TIniFile& ini, const std::string& section, const std::string& prefix);

}  // namespace kiv
