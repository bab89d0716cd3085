// The fast file-check database reader on arbitrary bytes: short lines, numbers of any size
// and sign, broken dates, unsafe folders and names, any encoding. What was loaded must come
// back unchanged from a save and a second load, since every run saves the database it read.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "engine/records/FileInfoList.h"
#include "engine/run/BackupHistoryDatabase.h"
#include "platform/FileSystem.h"
#include "platform/KivError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = kiv::fuzz::WriteInput(data, size, "FileList.his");
  kiv::TBackupHistoryDatabase db(kiv::TFileSystem::Default());
  db.SetFileName(path);
  db.SetFolder("/dest");
  try {
    db.Load();
  } catch (const kiv::TKivError& error) {
    kiv::fuzz::Note("load", error);
    return 0;  // a broken number or date is refused with a message
  }

  kiv::TFileInfoList listed;
  db.SetFileInfoList(&listed);
  db.GetFileInfo();
  if (listed.Count() > db.DBFileList().Count()) __builtin_trap();
  if (db.DBFileList().Count() > 0) {
    // Re-basing onto the first record's folder must keep every record.
    const int count = db.DBFileList().Count();
    db.SetFolder(db.DBFileList()[0].Path());
    if (db.DBFileList().Count() != count) __builtin_trap();
  }

  db.SetFileName(kiv::fuzz::ScratchPath("FileList2.his"));
  db.Save();
  kiv::TBackupHistoryDatabase again(kiv::TFileSystem::Default());
  again.SetFileName(db.FileName());
  again.Load();  // what this program wrote must load: a throw here is a finding
  if (again.DBFileList().Count() != db.DBFileList().Count()) __builtin_trap();
  for (int i = 0; i < db.DBFileList().Count(); ++i) {
    const kiv::TFileInfo& a = db.DBFileList()[i];
    const kiv::TFileInfo& b = again.DBFileList()[i];
    if (a.FileName() != b.FileName() || a.Size != b.Size || a.Attr != b.Attr ||
        std::llabs(a.MTime - b.MTime) > 1000000000LL) {
      __builtin_trap();
    }
  }
  return 0;
}
