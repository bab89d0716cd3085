#pragma once
// Text splitting and the indirect folder specification: folder and file names may hold
// tokens in angle brackets ("<KIND_argument>") for places known only at run time. Entries
// keep such names unexpanded; whoever needs a real path expands them each time.
//
// Kinds: WIN special folder, REG registry value (always empty: Linux has no registry),
// APP folder of a program found by its .desktop entry, SLF the program folder, LBK the
// open settings file's base name, INI an ini value, ENV environment variable, DAT the
// current date-time formatted, SYS computer or user name, VOL the mount point of a volume
// found by its label, WPD a portable-device folder (left as it stands), INP a path asked
// for when a settings file opens (never expanded here).

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/DesktopEntry.h"
#include "platform/FileSystem.h"
#include "platform/SystemInfo.h"
#include "platform/Volumes.h"
#include "settings/DateTime.h"

namespace kiv {

// Splits Text at every occurrence of Delimiter; empty pieces count. Tokens is filled
// afresh with pieces 0..MaxIndex (the vector holds at most MaxIndex + 1 pieces; the
// array's other elements become empty). Returns the number of pieces, delimiters + 1,
// also those past MaxIndex that were dropped. An empty Delimiter gives one piece.
int StringToken(const std::string& text, const std::string& delimiter,
                std::vector<std::string>& tokens, int maxIndex);
int StringToken(const std::string& text, const std::string& delimiter,
                std::array<std::string, 256>& tokens, int maxIndex);

// Everything that expanding tokens needs from outside the text. The default uses the
// process-wide objects and the real clock; tests replace any part with a fake.
struct TInDirectContext {
  TSystemInfo* SystemInfo = &TSystemInfo::Default();
  TVolumes* Volumes = &TVolumes::Default();
  TDesktopEntries* DesktopEntries = &TDesktopEntries::Default();
  TFileSystem* FileSystem = &TFileSystem::Default();  // reads the files of INI tokens
  // Path of the settings file open in the main window; empty when none is open.
  std::string SettingsFileName;
  // The current local date-time, for DAT tokens.
  TClock Clock;  // empty: the system clock
};

// True when Name holds a "<" and a ">" anywhere.
// Position of Needle in Text from Start, ASCII letters compared without regard to case
// (the bytes of other characters exactly, so UTF-8 text never matches half a character);
// npos when absent or when Needle is empty.
size_t FindNoCase(const std::string& text, const std::string& needle, size_t start);
// Text with every occurrence of Token (found as by FindNoCase, left to right, never
// overlapping) replaced by Value.
std::string ReplaceAllNoCase(const std::string& text, const std::string& token,
                             const std::string& value);

bool IsInDirectFolder(const std::string& name);

// Name with every token expanded, left to right, values that hold tokens expanded in turn;
// a name without tokens comes back unchanged, and so do names whose first ">" stands
// before the first "<", names with "<" but no ">" and portable-device names. Empty when a
// token cannot be expanded (unknown or lower-case kind, empty value, INP) or when the
// expansion does not end (a value holding its own token) or grows past 32767 bytes (a value
// holding its own token twice). Never throws.
std::string GetInDirectFolder(const std::string& name,
                              const TInDirectContext& context = TInDirectContext());

// For "<WPD_device>path": true with Device the text between "<WPD_" and the first ">"
// after it and Path exactly the text after that ">". False when there is no such token or
// the device part is empty (Device and Path are then untouched).
bool GetWpdInDirectFolder(const std::string& name, std::string& device, std::string& path);

}  // namespace kiv
