#pragma once
// Decoding files and folders that a backup encrypted, into a destination folder: a file
// under its own name there, a folder into a new folder of its name there with its whole
// sub-tree. Paths are decoded in turn; the files of one folder tree are decoded on a few
// threads at once.
//
// What keeps the user's files safe:
// - Every decoded file is written to a unique temporary in its final folder and renamed
//   over its name only when complete, so a failure (or a stop, a kill, a full disk)
//   leaves an existing file of that name, or the encrypted file decoded in place, as it
//   was. Temporaries of a killed decode are removed by the next one into that folder.
// - A folder is decoded only into a folder that does not exist yet: decoding the same
//   folder twice stops at once and changes nothing.
// - A destination that is the folder being decoded or lies inside it is refused (the
//   decode would read what it writes).
// - Links inside a folder tree are never followed into folders; a link to a file is
//   decoded from the file it names. Devices, pipes and sockets are left alone.
// - A trailing "/" of a path is ignored.
//
// Per-file failures become failure records with the Windows-numbered code and the decode
// goes on with the next file; a path that cannot be decoded at all (missing, its folder
// cannot be created, the destination inside it) is one failure record.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "crypto/CipherManager.h"
#include "engine/records/Progress.h"
#include "platform/FileSystem.h"

namespace kiv::decode {

// Start of the names of the temporaries decoded files are written under.
inline constexpr const char* kDecodeTempPrefix = "KivDecode";

struct TDecodeSettings {
  std::string DestFolder;
  std::string Key;  // UTF-8; converted to CP932 as the format demands; empty is a key
  // The cipher by name; a name no cipher answers to means Blowfish, the only cipher the
  // suite writes.
  std::string Algorism = "Blowfish";
  // Files decoded at once; 0: as many as the machine has cores, at most four.
  int Threads = 0;
};

struct TDecodeFailure {
  std::string Path;     // the file or folder that failed
  int Code = 0;         // Windows-numbered code
  std::string Message;  // Japanese text for the user
  bool operator==(const TDecodeFailure&) const = default;
};

struct TDecodeResult {
  int64_t FileCount = 0;  // files decoded
  int64_t ByteCount = 0;
  std::vector<TDecodeFailure> Failures;
  // Links to folders and special files inside a decoded folder, left alone.
  std::vector<std::string> Skipped;
  bool IsStopped = false;

  bool IsSuccess() const { return Failures.empty() && !IsStopped; }
};

// Messages of the decode.
inline constexpr const char* kFolderCreateFailed = "フォルダの作成に失敗しました";
inline constexpr const char* kDestFolderMissing = "復号先フォルダがありません";
inline constexpr const char* kDestInsideSource = "復号先フォルダが復号するフォルダの中にあります";
inline constexpr const char* kPathMissing = "ファイルが見つかりません";
inline constexpr const char* kNotAFile = "通常のファイルではありません";
inline constexpr const char* kDecodeFailed = "復号できません";

class TDecodeJob {
 public:
  // Progress (may be null): the item's total bytes as Max, bytes done as Position, the
  // file being decoded as Text; its stop ends the decode at the next chunk.
  explicit TDecodeJob(TDecodeSettings settings, TProgress* progress = nullptr,
                      TFileSystem& fileSystem = TFileSystem::Default());

  // Decodes every path in turn. Throws TKivError (kDestFolderMissing) when the
  // destination folder does not exist, before anything is decoded. Ends with a flush of
  // the destination's file system, so what it reports decoded is on the device.
  TDecodeResult Run(const std::vector<std::string>& paths);

  // The number of files decoded at once for Settings.Threads.
  static int ThreadCount(int wanted);

 private:
  struct TPlannedFile {
    std::string Source;
    std::string Target;
    int64_t Size = 0;
  };

  struct TFileOutcome {
    std::optional<TDecodeFailure> Failure;
    bool IsStopped = false;
  };

  void DecodeItem(const std::string& path, TDecodeResult& result);
  void PlanFolder(const std::string& source, const std::string& target,
                  std::vector<TPlannedFile>& plan, TDecodeResult& result);
  void DecodeFiles(const std::vector<TPlannedFile>& plan, TDecodeResult& result);
  // Through a temporary in the target's folder, renamed over the target when complete.
  TFileOutcome DecodeOneFile(TCipherManager& manager, const TPlannedFile& file);
  void RemoveAbandonedTemporaries(const std::string& folder);

  TDecodeSettings FSettings;
  TProgress* FProgress;
  TFileSystem& FFs;
};

// Path without trailing separators; "/" stays "/".
std::string WithoutTrailingSeparators(const std::string& path);

}  // namespace kiv::decode
