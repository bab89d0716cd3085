/*
 * Handles the command line before a program does real work. It spots help and version requests,
 * checks each option argument against the program's option table, and builds a usage text whose
 * columns are aligned by terminal width. HandleLaunchArguments joins these steps: it returns an
 * exit code when the program must stop at once (help, version or a usage error) and nullopt when
 * it should go on. Option names are matched without regard to case. StartWindowProgram checks for
 * a display and then replaces the process with the window program found beside this one.
 */
#include "automation/ProgramLauncher.h"

#include <algorithm>
#include <ostream>

#include "automation/CommandLine.h"
#include "platform/AsciiCase.h"
#include "platform/CommandRunner.h"

namespace kiv {

namespace {

// True when Text begins with Name (upper case), comparing ASCII letters without case.
// Bytes of UTF-8 sequences never equal an ASCII name byte, so they simply do not match.
bool StartsWithName(std::string_view text, std::string_view name) {
  // A text shorter than the name cannot start with it, and this check also keeps the indexed loop
  // inside Text.
  if (text.size() < name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // Only Text is upper-cased, so a row name must already be upper case; "backup" matches
    // "BACKUP", but never a lower-case name.
    if (AsciiUpper(text[i]) != name[i]) return false;
  }
  return true;
}

// Columns a terminal gives Text: one per ASCII character, two per other character (the
// usage's value names are Japanese, which terminals draw twice as wide).
std::size_t DisplayWidth(std::string_view text) {
  std::size_t width = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes 0x80 to 0xBF are continuation bytes and count zero. E.g. "-X:値" is three ASCII bytes
    // plus a three-byte character whose lead byte adds 2, giving width 5.
    if (byte < 0x80) {
      ++width;
    } else if (byte >= 0xC0) {
      width += 2;  // a lead byte; continuation bytes add nothing
    }
  }
  return width;
}

std::string OptionColumn(const TOptionRow& row) {
  std::string column = "-" + std::string(row.Name);
  switch (row.Value) {
    case TOptionValue::ovNone: break;
    // An optional value is shown as "-NAME[:value]" and a required one as "-NAME:value".
    case TOptionValue::ovOptional: column += "[:" + std::string(row.ValueName) + "]"; break;
    case TOptionValue::ovRequired: column += ":" + std::string(row.ValueName); break;
  }
  return column;
}

bool IsHelpArgument(std::string_view argument) {
  return argument == "--help" || argument == "-h" || argument == "-?" || argument == "/?";
}

}  // namespace

const TOptionRow* FindOptionRow(std::span<const TOptionRow> table, std::string_view body,
                                std::size_t* nameLength) {
  // When there is no colon, find gives npos and substr keeps the whole body. For "LOG:/tmp/a" the
  // part is "LOG".
  const std::string_view beforeValue = body.substr(0, body.find(':'));
  for (const TOptionRow& row : table) {
    // A prefix row matches any body starting with its name, so row "A" matches "ABC". Other rows
    // need the part before the colon to be exactly the name. Rows are tried in table order and the
    // first match wins, so an earlier prefix row hides any later name it begins.
    const bool isMatch = row.IsPrefix ? StartsWithName(body, row.Name)
                                      : beforeValue.size() == row.Name.size() &&
                                            StartsWithName(beforeValue, row.Name);
    if (isMatch) {
      if (nameLength != nullptr) *nameLength = row.Name.size();
      return &row;
    }
  }
  return nullptr;
}

std::optional<std::string> OptionValueAfter(std::string_view body, std::size_t nameLength) {
  // A colon must follow the name directly, with at least one character after it. For a
  // three-letter name, "LOG:" gives nullopt and "LOG:x" gives "x".
  if (body.size() <= nameLength + 1 || body[nameLength] != ':') return std::nullopt;
  return std::string(body.substr(nameLength + 1));
}

std::string UsageText(const TProgramInfo& program) {
  std::string text;
  for (std::size_t i = 0; i < program.Synopsis.size(); ++i) {
    text += (i == 0 ? "使い方: " : "        ") + std::string(program.Name) + " " +
            std::string(program.Synopsis[i]) + "\n";
  }
  if (!program.Description.empty()) text += std::string(program.Description) + "\n";
  text += "\nオプション (名前は大文字小文字を区別しません。「-」の代わりに「/」も使えます):\n";

  struct TLine {
    std::string Column;
    std::string_view Text;
  };
  std::vector<TLine> lines;
  for (const TOptionRow& row : program.Options) lines.push_back({OptionColumn(row), row.Text});
  lines.push_back({"-h, --help", "この使い方を表示します"});
  lines.push_back({"--version", "バージョンを表示します"});
  std::size_t width = 0;
  // The widest column sets the alignment. Each row is padded to that width plus two spaces,
  // measured by DisplayWidth, so columns holding Japanese value names still line up.
  for (const TLine& line : lines) width = std::max(width, DisplayWidth(line.Column));
  for (const TLine& line : lines) {
    text += "  " + line.Column + std::string(width - DisplayWidth(line.Column) + 2, ' ') +
            std::string(line.Text) + "\n";
  }
  return text;
}

TLaunchRequest LaunchRequestOf(const std::vector<std::string>& arguments) {
  // Help wins over version, and both are found before any option is checked, so "--help -BAD"
  // still prints the usage and exits 0.
  if (std::any_of(arguments.begin(), arguments.end(), IsHelpArgument)) return TLaunchRequest::lrHelp;
  if (std::find(arguments.begin(), arguments.end(), "--version") != arguments.end()) {
    return TLaunchRequest::lrVersion;
  }
  return TLaunchRequest::lrRun;
}

std::string CheckOptions(const TProgramInfo& program, const std::vector<std::string>& arguments,
                         TFileSystem& fileSystem) {
  for (const std::string& argument : arguments) {
    // Arguments that are not options, such as a settings file name, are left alone here.
    if (!IsCommandLineOption(argument)) continue;
    const std::string_view body = std::string_view(argument).substr(1);
    std::size_t nameLength = 0;
    const TOptionRow* row = FindOptionRow(program.Options, body, &nameLength);
    if (row == nullptr) {
      // An argument starting with "/" may be an absolute path rather than a "/"-style option, so
      // it is passed over when such a file exists.
      if (argument.front() == '/' && fileSystem.Exists(argument)) continue;  // "/backup"
      return "不明なオプションです: " + argument;
    }
    const bool hasColon = body.size() > nameLength && body[nameLength] == ':';
    // Both "-NAME" and "-NAME:" fail here, since OptionValueAfter wants at least one character
    // after the colon.
    if (row->Value == TOptionValue::ovRequired && !OptionValueAfter(body, nameLength)) {
      return "オプションに値がありません: " + argument + " (-" + std::string(row->Name) + ":" +
             std::string(row->ValueName) + ")";
    }
    // Prefix rows are exempt, because their names may run on into further text that can contain a
    // colon.
    if (row->Value == TOptionValue::ovNone && !row->IsPrefix && hasColon) {
      return "このオプションに値は指定できません: " + argument;
    }
  }
  // An empty string means every option passed; only the first problem found is ever reported.
  return std::string();
}

int UsageError(const TProgramInfo& program, const std::string& message, std::ostream& err) {
  err << program.Name << ": " << message << "\n\n" << UsageText(program);
  err.flush();
  return kExitUsage;
}

std::optional<int> HandleLaunchArguments(const TProgramInfo& program,
                                         const std::vector<std::string>& arguments,
                                         std::ostream& out, std::ostream& err,
                                         TFileSystem& fileSystem) {
  switch (LaunchRequestOf(arguments)) {
    case TLaunchRequest::lrHelp:
      out << UsageText(program);
      out.flush();
      return 0;
    case TLaunchRequest::lrVersion:
      out << program.Name << " " << program.Version << "\n";
      out.flush();
      return 0;
    case TLaunchRequest::lrRun: break;
  }
  const std::string problem = CheckOptions(program, arguments, fileSystem);
  // A problem is printed to err with the full usage text, and kExitUsage becomes the exit code.
  if (!problem.empty()) return UsageError(program, problem, err);
  return std::nullopt;
}

bool CanShowWindow(TSystemInfo& systemInfo) {
  // One non-empty variable is enough; no connection to a display is attempted.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    if (!systemInfo.EnvironmentValue(name).empty()) return true;
  }
  return false;
}

std::string NoDisplayMessage(std::string_view programName) {
  return std::string(programName) +
         ": 画面 (ディスプレイ) に接続できないため、ウィンドウを表示できません。"
         "--help でコマンドラインでの使い方を表示します";
}

int StartWindowProgram(const TProgramInfo& program, std::string_view windowProgram, int argc,
                       char** argv, std::ostream& err, TSystemInfo& systemInfo) {
  if (!CanShowWindow(systemInfo)) {
    err << NoDisplayMessage(program.Name) << "\n";
    return kExitNoDisplay;
  }
  const std::string window = systemInfo.ProgramFolder() + "/" + std::string(windowProgram);
  std::vector<std::string> arguments(argv, argv + argc);
  // An empty argv still gets slot 0, which is then set to the window program's path.
  if (arguments.empty()) arguments.emplace_back();
  arguments[0] = window;
  // Whatever code comes back is reported as a failure to start the window program, and
  // kExitNoDisplay is returned.
  const int code = ReplaceProcess(arguments);
  err << program.Name << ": " << window << " を起動できません [" << code << "]\n";
  return kExitNoDisplay;
}

}  // namespace kiv
