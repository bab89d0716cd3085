// The zip reader on arbitrary bytes: end records, Zip64 records and extra fields, member
// headers and data of any shape, names with either separator. A damaged archive must be
// refused with a message, never read out of bounds, allocate what its numbers claim or
// write outside the target folder.
// Removing a member from an archive that opened must leave one that opens again.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "archive/ZipArchive.h"
#include "platform/KivError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = kiv::fuzz::WriteInput(data, size, "archive.zip");
  const std::string folder = kiv::fuzz::ScratchPath("extract");
  std::vector<std::string> names;
  try {
    kiv::TZipArchive zip;
    zip.OpenRead(path);
    for (const kiv::TZipMember& member : zip.Members()) names.push_back(member.Name);
    std::filesystem::create_directories(folder);
    for (size_t i = 0; i < names.size() && i < 16; ++i) {
      try {
        zip.ReadMember(static_cast<int>(i));
        if (zip.IndexOf(names[i]) < 0) __builtin_trap();  // a listed name is found again
        // A safe name, split into folder and file as the listing splits it and joined
        // again with "/", finds its member: the records of a listing match their members.
        const bool isBackslash = zip.IsBackslashSeparated();
        if (kiv::IsSafeMemberName(names[i], isBackslash)) {
          std::string folder, file;
          kiv::SplitMemberName(names[i], isBackslash, folder, file);
          if (zip.IndexOf(folder.empty() ? file : folder + "/" + file) < 0) __builtin_trap();
        }
        const std::string written = zip.ExtractToFolder(names[i], folder);
        // Whatever was written lies inside the folder.
        if (written.compare(0, folder.size() + 1, folder + "/") != 0) __builtin_trap();
      } catch (const kiv::TKivError& error) {
        kiv::fuzz::Note("member", error);
      }
    }
    zip.Close();
  } catch (const kiv::TKivError& error) {
    kiv::fuzz::Note("open", error);
  }
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  if (names.empty()) return 0;

  // In-place removal of the first member.
  try {
    kiv::TZipArchive zip;
    zip.OpenUpdate(path);
    zip.DeleteHeaders({names.front()});
    zip.Close();
  } catch (const kiv::TKivError& error) {
    kiv::fuzz::Note("remove", error);
    return 0;  // refused: the archive was damaged
  }
  kiv::TZipArchive zip;
  zip.OpenRead(path);  // a throw here means the removal wrote a broken archive
  if (zip.Members().size() != names.size() - 1) __builtin_trap();
  zip.Close();
  return 0;
}
