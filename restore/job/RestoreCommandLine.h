#pragma once
// KivRestore without a window, for servers and scripts:
//   KivRestore -RESTORE:a.lbk [-TITLE:entry title] [-ALWAYS] [-COPYHISTORY] [-ALLDELETE] [-KEYSTDIN]
//   KivRestore -SOURCE:backup -DEST:folder [-LBK:a.lbk] [the same switches but -TITLE]
// Option names without regard to case, values as typed; "-" or "/" before a name (see
// IsCommandLineOption). -KEYSTDIN reads the cipher key as one line of UTF-8 from standard
// input, never from the command line where every user could read it; it serves as the key
// typed for the copy and for the zip entries. -ACLCOPY is taken and reported as not
// carried out by this build. Without -RESTORE and -SOURCE the window opens.
// A folder pair is decrypted when the settings file of -LBK has an encrypting entry whose
// backup folder is -SOURCE (its stored key, else the one of -KEYSTDIN), or, without
// -LBK, when -KEYSTDIN gives a key. A folder pair carries no mark of being encrypted: with
// neither option it is copied as it is.
//
// Exit statuses: 0 everything restored, 1 something failed (files, entries left out, a
// stop), 2 nothing could start.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/records/Progress.h"
#include "platform/FileSystem.h"
#include "platform/Volumes.h"
#include "restore/job/RestoreJob.h"

namespace kiv {

inline constexpr int kRestoreExitSuccess = 0;
inline constexpr int kRestoreExitFailed = 1;
inline constexpr int kRestoreExitCannotStart = 2;

struct TRestoreCommand {
  std::string SettingsFile;  // -RESTORE
  std::optional<std::string> Title;  // -TITLE
  std::string Source;        // -SOURCE
  std::string Dest;          // -DEST
  std::string SettingsOfFolders;  // -LBK: the settings file whose entry made -SOURCE
  TRestoreConditions Conditions;  // defaults of the window: new files only, no history
  bool IsKeyStdin = false;
  bool IsACLCopy = false;
  // Arguments that mean nothing here; a command-line restore refuses to guess.
  std::vector<std::string> Unknown;

  // A restore without a window was asked for.
  bool IsCommandLine() const {
    return !SettingsFile.empty() || !Source.empty() || !Dest.empty() || !SettingsOfFolders.empty();
  }
};

// Reads the arguments (without the program name). Never throws.
TRestoreCommand ParseRestoreCommandLine(const std::vector<std::string>& arguments);

struct TRestoreCommandServices {
  // One line of standard input, without its line end; empty optional at its end.
  std::function<std::optional<std::string>()> ReadLine;
  // A line for standard error.
  std::function<void(const std::string& line)> Notice;
  TProgress* Progress = nullptr;
  TFileSystem* FileSystem = &TFileSystem::Default();
  TVolumes* Volumes = &TVolumes::Default();
  TPasswordDatabase* Passwords = &TPasswordDatabase::Default();
  std::string WorkDir;     // empty: the per-user work folder
  std::string HomeFolder;  // empty: the user's
};

// Carries out a command-line restore and gives its exit status.
int RunRestoreCommandLine(const TRestoreCommand& command, const TRestoreCommandServices& services);

}  // namespace kiv
