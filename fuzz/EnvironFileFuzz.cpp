// The environment settings and the ini reader under them on arbitrary bytes: byte-order
// marks, UTF-8 or CP932 without one, sections and keys of any shape, numbers of any size.
// Whatever the file was, a value it is given must survive the save and the next read.

#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "platform/KivError.h"
#include "platform/TextCodec.h"
#include "settings/EnvironData.h"
#include "settings/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Whatever the bytes, the text in memory is valid UTF-8.
  if (!kiv::IsValidUtf8(kiv::DecodeText(kiv::fuzz::AsText(data, size)).Text)) __builtin_trap();
  const std::string path = kiv::fuzz::WriteInput(data, size, "KivBackup.env");
  try {
    kiv::TEnvironData environ;
    environ.FileName = path;
    environ.Read();
  } catch (const kiv::TKivError& error) {
    kiv::fuzz::Note("environment", error);
  }

  try {
    kiv::TIniFile ini(path);
    for (const std::string& section : ini.Sections()) {
      for (const std::string& key : ini.Keys(section)) {
        const std::string value = ini.ReadString(section, key, "");
        ini.ReadInteger(section, key, -1);
        ini.ReadBool(section, key, false);
        // What Keys lists must be found again by its own name.
        if (!ini.ValueExists(section, key)) __builtin_trap();
        (void)value;
      }
      if (!ini.SectionExists(section)) __builtin_trap();
    }
    // Editing the loaded file must keep it consistent.
    ini.WriteString("Fuzz", "Key", "value");
    if (ini.ReadString("fuzz", "KEY", "") != "value") __builtin_trap();
    ini.DeleteKey("Fuzz", "Key");
    const auto sections = ini.Sections();
    if (!sections.empty()) ini.EraseSection(sections.front());

    // A path CP932 cannot hold, saved into a file of any encoding, reads back unchanged.
    const std::string kept = "/home/josé/Łódź/\xF0\x9F\x98\x80";
    ini.WriteString("Fuzz", "Path", kept);
    ini.UpdateFile();
    if (kiv::TIniFile(ini.FileName()).ReadString("Fuzz", "Path", "") != kept) __builtin_trap();
  } catch (const kiv::TKivError& error) {
    kiv::fuzz::Note("ini", error);
  }
  return 0;
}
