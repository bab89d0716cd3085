// The ".lbk" reader on arbitrary bytes: any encoding, format 3.0 and 1.0, damaged counts
// and blocks. A file the reader accepts must also survive being written and read again:
// what the writer makes of it is what the next program reads.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "platform/KivError.h"
#include "settings/BackupInfoList.h"
#include "settings/BackupInfoListFile.h"

namespace {

std::vector<std::string> Written(const kiv::TBackupInfoList& list) {
  std::vector<std::string> lines;
  kiv::TBackupInfoListFile::ToStringList(list, lines);
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = kiv::fuzz::WriteInput(data, size, "settings.lbk");
  kiv::TBackupInfoList list;
  kiv::TBackupInfoListFile file;
  file.FileName = path;
  file.BackupInfoList = &list;
  try {
    file.Read();
  } catch (const kiv::TKivError& error) {
    kiv::fuzz::Note("read", error);
    return 0;  // a damaged file is refused with a message: that is the contract
  }

  // Written once, the text is in the current format; reading it back and writing it again
  // must give the same lines, or a save and reopen would change the user's entries.
  std::vector<std::string> first;
  try {
    first = Written(list);
  } catch (const kiv::TKivError&) {
    return 0;  // a text with a line break is refused by the writer on purpose
  }
  kiv::TBackupInfoList again;
  kiv::TBackupInfoListFile::FromStringList(again, first);
  if (again.Count() != list.Count() || Written(again) != first) {
    __builtin_trap();
  }
  return 0;
}
