#pragma once
// What both halves of KivDecode do with their command line: the program without a window
// library (KivDecode) and the window program (KivDecodeWindow) read the settings the same
// way and decode command-line paths with the same code, so that the window program only
// adds the key dialog when no key is saved.

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "decode/job/AppData.h"
#include "decode/job/DecodeCommandLine.h"

namespace kiv::decode {

struct TDecodeStart {
  TDecodeCommandLine Line;
  std::unique_ptr<TAppData> Settings;  // read (defaults when ReadError is set)
  std::string ReadError;               // why the settings file could not be read
};

// Parses Arguments, decides where the settings live (a notice about that on Err) and
// reads them.
TDecodeStart StartDecode(const std::vector<std::string>& arguments, std::ostream& err);

// True when the settings hold a key, so that a command-line decode asks nothing.
bool HasSavedKey(const TDecodeStart& start);

// Messages keep their CR LF for the message boxes; a terminal wants plain lines.
void PrintDecodeNotice(const std::string& text, std::ostream& err);

// Decodes the command line's paths (Start.Line.IsDecodeAndEnd) and gives the exit status.
// AskKey is asked when no key is saved: the typed key, or nothing (then nothing is
// decoded).
int DecodeAndEnd(TDecodeStart& start, const std::function<std::optional<std::string>()>& askKey,
                 std::ostream& err);

}  // namespace kiv::decode
