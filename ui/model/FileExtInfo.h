#pragma once
// The extensions found below a folder, for the extension picker "拡張子選択": every file
// (links to files too) is visited through the one guarded walk, and each extension, upper
// case with its dot, is kept once, sorted. The scan runs on a worker thread of the window;
// Stop, callable from any thread, ends it within a directory entry.

#include <atomic>
#include <string>
#include <vector>

#include "platform/DirectoryWalker.h"

namespace kiv {

inline constexpr const char* kMsgNoFolderName = "フォルダ名が設定されていません";

// The extension of a file name, upper case with its dot (".TXT"); empty when the name
// has none: no dot, a dot only at the start (".bashrc", a hidden file here) or at the end.
std::string UpperFileExt(std::string_view name);

class TFileExtInfo {
 public:
  std::string FolderName;
  bool IsSubFolder = true;
  TDirectoryWalker* Walker = &TDirectoryWalker::Default();

  // Sorted, distinct, filled by GetInfo.
  const std::vector<std::string>& FileExtList() const { return FFileExtList; }

  // Fills FileExtList afresh. An empty FolderName throws TKivError kMsgNoFolderName.
  // Returns false when Stop ended the scan (FileExtList then holds what was found so
  // far). Folders that cannot be read are passed over.
  bool GetInfo();

  // Asks a running (or the next) GetInfo to end; any thread.
  void Stop() { FStop.store(true); }
  // Clears a stop before the next scan.
  void ResetStop() { FStop.store(false); }
  bool IsStopRequested() const { return FStop.load(); }

 private:
  std::vector<std::string> FFileExtList;
  std::atomic<bool> FStop{false};
};

}  // namespace kiv
