#pragma once
// KivDecode's command line, and the decode it runs without a window.
//
//   KivDecode [-APPDATAFOLDER] [-DECODE:path]... [path]...
//
// "-" or "/" starts an option ("/NAME" only when the text before its first ":" holds no
// further "/", so "/home/u/x" is a path); option names are compared without regard to
// case, by their beginning: "APPDATAFOLDER..." puts the settings in the per-user
// application-data folder, "DECODE..." decodes the path after "DECODE:" (kept in the case
// it was typed in; an option without ":" has an empty path). Every other argument that
// names an existing file or folder is decoded too; one that names nothing is ignored.
// All of them are decoded in turn, with the saved destination folder, key and cipher,
// and the program ends: no window is needed when a key is saved.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "automation/ProgramLauncher.h"
#include "decode/model/DecodeFormModel.h"
#include "engine/records/Progress.h"
#include "platform/FileSystem.h"
#include "platform/SystemInfo.h"

namespace kiv::decode {

// Exit statuses of a command-line decode.
inline constexpr int kDecodeExitSuccess = 0;      // every file decoded
inline constexpr int kDecodeExitFailed = 1;       // a file or path failed, an existing file was
                                                  // left alone (key unproven), or it was stopped
inline constexpr int kDecodeExitCannotStart = 2;  // no key (or one CP932 cannot hold), no
                                                  // destination, unreadable settings

struct TDecodeCommandLine {
  bool IsAppDataFolder = false;
  // Paths of "DECODE" options and existing plain paths, in command-line order.
  std::vector<std::string> DecodePaths;
  // A "DECODE" option or an existing plain path was given: decode and end, no window.
  bool IsDecodeAndEnd = false;
  // Unknown options and plain arguments that name nothing.
  std::vector<std::string> IgnoredArguments;

  bool operator==(const TDecodeCommandLine&) const = default;
};

// Reads the arguments (without the program name). Never throws.
TDecodeCommandLine ParseDecodeCommandLine(const std::vector<std::string>& arguments,
                                          TFileSystem& fileSystem = TFileSystem::Default());

struct TDecodeCommandLineServices {
  // Asked when no key is saved: the typed key, or nothing when none can be asked (no
  // display) or the user cancelled.
  std::function<std::optional<std::string>()> AskKey;
  // A line for standard error.
  std::function<void(const std::string& line)> Notice;
  // Progress of the decode (may be null), and what ends its display before the failures
  // are told (may be empty).
  TProgress* Progress = nullptr;
  std::function<void()> EndProgress;
};

// Decodes the paths of Line with the rules of Model (started already) and gives the exit
// status.
int RunDecodeCommandLine(const TDecodeCommandLine& line, TDecodeFormModel& model,
                         const TDecodeCommandLineServices& services,
                         TFileSystem& fileSystem = TFileSystem::Default());

}  // namespace kiv::decode
