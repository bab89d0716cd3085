// The indirect-folder expander and the text splitter on arbitrary text. Input: the name to
// expand on the first line, "NAME=value" environment variables on the following lines,
// and after a NUL byte the text of the ini file that every INI token reads. Everything
// outside the text is a fake, so no token reaches the real machine.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "platform/DesktopEntry.h"
#include "platform/FileSystem.h"
#include "platform/KivError.h"
#include "platform/SystemInfo.h"
#include "platform/Volumes.h"
#include "settings/DateTime.h"
#include "settings/Func.h"

namespace {

// Answers environment lookups from the map built from the input, with an empty string for an
// unknown name. The home folder, program folder, computer name and user name are fixed. The lambda
// holds env by reference, so the map must outlive this object, as it does in the entry point.
class TFuzzSystemInfo : public kiv::TLinuxSystemInfo {
 public:
  explicit TFuzzSystemInfo(const std::map<std::string, std::string>& env)
      : TLinuxSystemInfo(
            [&env](const std::string& name) {
              const auto it = env.find(name);
              return it == env.end() ? std::string() : it->second;
            },
            "/home/fuzz") {}
  std::string ProgramFolder() override { return "/opt/kiv"; }
  std::string ComputerName() override { return "host1"; }
  std::string UserName() override { return "taro"; }
};

class TFuzzVolumes : public kiv::TLinuxVolumes {
 public:
  // Any non-empty label maps to a folder under /media/fuzz, and an empty label finds nothing.
  std::string FindMountByLabel(const std::string& label) override {
    return label.empty() ? std::string() : "/media/fuzz/" + label;
  }
};

class TFuzzDesktopEntries : public kiv::TLinuxDesktopEntries {
 public:
  // Built with an empty argument. An application lookup gives a folder under /usr/lib for any
  // non-empty name.
  TFuzzDesktopEntries() : TLinuxDesktopEntries({}) {}
  std::string FindApplicationFolder(const std::string& name) override {
    return name.empty() ? std::string() : "/usr/lib/" + name;
  }
};

// Every file an INI token names holds the ini text of the input.
class TFuzzFileSystem : public kiv::TFileSystemWrapper {
 public:
  explicit TFuzzFileSystem(std::string ini)
      : TFileSystemWrapper(kiv::TFileSystem::Default()), FIni(std::move(ini)) {}
  // Whatever path is asked for, it exists, is not a folder and holds the ini text.
  std::string ReadWholeFile(const std::string&) override { return FIni; }
  bool Exists(const std::string&) override { return true; }
  bool IsDirectory(const std::string&) override { return false; }

 private:
  std::string FIni;
};

void CheckStringToken(const std::string& text, const std::string& delimiter, int maxIndex) {
  std::vector<std::string> tokens;
  const int count = kiv::StringToken(text, delimiter, tokens, maxIndex);
  // A negative maxIndex keeps no pieces. Otherwise at most maxIndex+1 are kept: "a;b;c" with
  // maxIndex 1 gives count 3 and two pieces, so the join check is skipped.
  const int kept = maxIndex < 0 ? 0 : std::min(count, maxIndex + 1);
  // Even an empty text must count as one piece.
  if (count < 1 || static_cast<int>(tokens.size()) != kept) __builtin_trap();
  if (count == kept) {  // nothing dropped: the pieces give the text back
    std::string joined;
    for (size_t i = 0; i < tokens.size(); ++i) joined += (i ? delimiter : "") + tokens[i];
    if (joined != text) __builtin_trap();
  }
  // The fixed-size overload must give the same count and the same leading pieces. maxIndex can
  // reach 381, so the comparison stops at the array's 256 slots.
  std::array<std::string, 256> fixed;
  if (kiv::StringToken(text, delimiter, fixed, maxIndex) != count) __builtin_trap();
  for (size_t i = 0; i < tokens.size() && i < fixed.size(); ++i) {
    if (fixed[i] != tokens[i]) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = kiv::fuzz::AsText(data, size);
  // With no NUL the whole input is the head, and the ini text is empty.
  const size_t nul = input.find('\0');
  const std::string_view head = input.substr(0, nul);
  const std::string ini(nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1));

  std::vector<std::string> lines;
  // At most 65 lines are kept. Each line after the first is split at its first '=', so a value may
  // hold '='. Lines without one are ignored, and a repeated name keeps its last value.
  kiv::StringToken(std::string(head), "\n", lines, 64);
  const std::string name = lines.empty() ? std::string() : lines[0];
  std::map<std::string, std::string> env;
  for (size_t i = 1; i < lines.size(); ++i) {
    const size_t equal = lines[i].find('=');
    if (equal != std::string::npos) env[lines[i].substr(0, equal)] = lines[i].substr(equal + 1);
  }

  TFuzzSystemInfo info(env);
  TFuzzVolumes volumes;
  TFuzzDesktopEntries desktop;
  TFuzzFileSystem fileSystem(ini);
  kiv::TInDirectContext context;
  context.SystemInfo = &info;
  context.Volumes = &volumes;
  context.DesktopEntries = &desktop;
  context.FileSystem = &fileSystem;
  // A settings file name with non-ASCII characters, and a fixed clock so that date tokens expand
  // the same way on every run.
  context.SettingsFileName = "/home/fuzz/設定.lbk";
  context.Clock = [] { return kiv::EncodeDateTime(2024, 3, 5, 7, 8, 9); };

  const std::string expanded = kiv::GetInDirectFolder(name, context);
  // Expansion only happens at a '<', so a name without one must come back unchanged.
  if (name.find('<') == std::string::npos && expanded != name) __builtin_trap();
  kiv::IsInDirectFolder(name);
  std::string device;
  std::string path;
  if (kiv::GetWpdInDirectFolder(name, device, path)) {
    // On success the name must end in "<WPD_device>path", with a non-empty device.
    const std::string tail = "<WPD_" + device + ">" + path;
    if (device.empty() || name.size() < tail.size() ||
        name.compare(name.size() - tail.size(), tail.size(), tail) != 0) {
      __builtin_trap();
    }
  }

  // The delimiter is the first four bytes of the second line, which may be empty. With a single
  // line, ";" is used.
  const std::string delimiter = lines.size() > 1 ? lines[1].substr(0, 4) : std::string(";");
  // The first byte is read as signed and tripled: 0xFE gives -6 and keeps nothing, while 0x05
  // gives 15.
  const int maxIndex = size > 0 ? static_cast<int>(static_cast<int8_t>(data[0])) * 3 : 0;
  CheckStringToken(name, delimiter, maxIndex);
  return 0;
}
