#pragma once
// How every program of the suite starts, before it does anything of its own, so that a
// new user trying it over SSH meets the same rules everywhere:
//   - "--help", "-h", "-?" or "/?" print the usage (standard output, status 0), "--version"
//     the program's name and version; neither loads a window library;
//   - an option the program's table does not know, or one that lacks its value, prints
//     why and the usage on standard error, status 2: a typo is never dropped in silence
//     and never opens a window instead;
//   - a window asked for where there is no display prints one line and gives status 3,
//     never an abort of the window library.
// Each program describes its options once, in a table of TOptionRow: its parser looks
// names up in it (FindOptionRow) and its usage text is printed from it.

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/SystemInfo.h"

namespace kiv {

inline constexpr int kExitUsage = 2;      // an unknown option or a missing value
inline constexpr int kExitNoDisplay = 3;  // a window was asked for and none can be shown

enum class TOptionValue {
  ovNone,      // a switch
  ovOptional,  // "NAME" or "NAME:value"
  ovRequired,  // only "NAME:value" with a value means anything
};

// One option of a program: its name (upper case, without "-"), its value, and one line
// for the usage text.
struct TOptionRow {
  std::string_view Name;
  TOptionValue Value = TOptionValue::ovNone;
  std::string_view ValueName;  // how the usage names the value ("設定ファイル")
  std::string_view Text;       // what it does, one line of Japanese
  // True: the name matches the beginning of the option ("/BACKUPNOW" is "BACKUP") and
  // whatever follows the name without ":" is ignored. False: the whole text before ":"
  // is the name, and a switch given a value is an error.
  bool IsPrefix = true;
};

struct TProgramInfo {
  std::string_view Name;      // "KivBackup": the first word of every message
  std::string_view Version;   // "3.0.0"
  // What follows the program name in the usage's first lines, one form per line.
  std::vector<std::string_view> Synopsis;
  std::string_view Description;  // one line under the synopsis
  std::span<const TOptionRow> Options;
};

// The row whose name Body (the option without its "-" or "/") gives, compared without
// regard to ASCII case, in table order; NameLength receives the matched name's length, so
// that Body[NameLength] == ':' starts the value. Null when no row matches.
const TOptionRow* FindOptionRow(std::span<const TOptionRow> table, std::string_view body,
                                std::size_t* nameLength = nullptr);

// The value after "NAME:" when Body has one; an empty value counts as none.
std::optional<std::string> OptionValueAfter(std::string_view body, std::size_t nameLength);

// The usage text: synopsis, description, then one line per option of the table and the
// lines of "--help" and "--version".
std::string UsageText(const TProgramInfo& program);

enum class TLaunchRequest { lrRun, lrHelp, lrVersion };

// "--help", "-h", "-?" or "/?" anywhere: help (it wins over everything else); else
// "--version" anywhere: the version; else the program runs.
TLaunchRequest LaunchRequestOf(const std::vector<std::string>& arguments);

// The first thing wrong with the options of Arguments, as the message the user reads
// ("不明なオプションです: -AUT:x.lbk"), or empty. An argument that looks like an option
// but names an existing file or folder ("/backup", a folder below the root) is a path.
std::string CheckOptions(const TProgramInfo& program, const std::vector<std::string>& arguments,
                         TFileSystem& fileSystem = TFileSystem::Default());

// Message, then the usage, on Err; gives kExitUsage.
int UsageError(const TProgramInfo& program, const std::string& message, std::ostream& err);

// Help, version and option checks, in that order: the exit status when the program ends
// here (the texts printed on Out or Err), or nothing when it goes on.
std::optional<int> HandleLaunchArguments(const TProgramInfo& program,
                                         const std::vector<std::string>& arguments,
                                         std::ostream& out, std::ostream& err,
                                         TFileSystem& fileSystem = TFileSystem::Default());

// True when a window may be tried: a display (X11 or Wayland) or a Qt platform is named
// in the environment. Whether the platform really starts only the window program learns
// (SetupKivApplication turns its failure into kExitNoDisplay too).
bool CanShowWindow(TSystemInfo& systemInfo = TSystemInfo::Default());

// The one line a program prints when it cannot show its window.
std::string NoDisplayMessage(std::string_view programName);

// Hands the process over to the window program WindowProgram beside this one, with the
// same arguments. Returns only when that cannot happen: without a display (one line on
// Err) or when the window program cannot be started; the status is kExitNoDisplay.
int StartWindowProgram(const TProgramInfo& program, std::string_view windowProgram, int argc,
                       char** argv, std::ostream& err,
                       TSystemInfo& systemInfo = TSystemInfo::Default());

}  // namespace kiv
