// Scans a folder tree the way a backup run scans its source, silently, and prints what it
// found: the number of files, their total size, and the folders and errors met. Used by
// bench/scan.sh to compare the scan with find on the same tree.
//
//   kivscan FOLDER

#include <cstdio>
#include <exception>

#include "engine/scan/FolderInfo.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kivscan FOLDER\n");
    return 2;
  }
  kiv::TFileInfoList files;
  kiv::TFileInfoList errors;
  kiv::TFolderList folders;
  kiv::TFolderList skipped;
  kiv::TFolderInfo scanner;
  scanner.Name = argv[1];
  scanner.IsSilent = true;
  scanner.FileInfoList = &files;
  scanner.FolderList = &folders;
  scanner.ErrorList = &errors;
  scanner.SkippedFolders = &skipped;
  try {
    scanner.GetInfo();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  std::printf("%d files, %lld bytes, %d folders, %d errors\n", files.Count(),
              static_cast<long long>(files.Size()), folders.Count(), errors.Count());
  return 0;
}
