#pragma once
// Decoding files and folders that a backup encrypted, into a destination folder: a file
// under its own name there, a folder into a new folder of its name there with its whole
// sub-tree. Paths are decoded in turn; the files of one folder tree are decoded on a few
// threads at once.
//
// What keeps the user's files safe:
// - The format cannot tell a wrong key: it decrypts into garbage as readily as into the
//   plain file. So an existing file is replaced only once the key is proven: some file
//   of the decode has its plain original at its target (a regular file of the same size
//   whose last-write time lies within the 2 seconds of a packed time) and decrypts into
//   exactly its bytes (IsKeyProvenBy). One proof serves the whole decode, as the key does.
//   When the proof fails the key is wrong and nothing more is decoded; when no file can
//   prove it, the decode writes only where no file exists yet and lists the files it left
//   alone (KeptFiles).
// - A file decoded in place (its destination is the encrypted file itself) is decoded to
//   a temporary first; only then the encrypted original goes to the Trash and the
//   decoded file takes its name. A second decode of the now plain file, or a wrong saved
//   key, thus never destroys the only copy: the Trash gives it back. When the Trash
//   cannot take the original, the file is not decoded.
// - Every decoded file is written to a unique temporary in its final folder and renamed
//   over its name only when complete, so a failure (or a stop, a kill, a full disk)
//   leaves an existing file of that name as it was. Temporaries of a killed decode are
//   removed by the next one into that folder. Zero blocks of the plain data stay holes.
// - A folder is decoded into a new folder that carries an "incomplete" marker
//   (kIncompleteMarkerPrefix) until its last file is decoded. A decode that finds its
//   folder with the marker of a decode that ended unfinished (killed, stopped) finishes
//   it: the files that decode left are replaced under the key proof above (they prove
//   the key themselves when it is the same); so is an empty folder of that name (nothing
//   to lose). A folder that holds something but no marker (a complete decode, a folder of
//   the user's) or the marker of a decode still running is refused at once and nothing
//   is changed.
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
#include "platform/Trash.h"

namespace kiv::decode {

// Start of the names of the temporaries decoded files are written under.
inline constexpr const char* kDecodeTempPrefix = "KivDecode";
// Start of the name of the marker a folder being decoded holds until it is complete (a
// temporary's name: the digits, the decoding process's id, ".tmp").
inline constexpr const char* kIncompleteMarkerPrefix = "KivDecodeIncomplete";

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
  // Existing files that were not replaced because no file of the decode could prove the
  // key (targets, in decode order).
  std::vector<std::string> KeptFiles;
  bool IsStopped = false;

  bool IsSuccess() const { return Failures.empty() && KeptFiles.empty() && !IsStopped; }
};

// Messages of the decode.
inline constexpr const char* kFolderCreateFailed = "フォルダの作成に失敗しました";
inline constexpr const char* kDestFolderMissing = "復号先フォルダがありません";
inline constexpr const char* kDestInsideSource = "復号先フォルダが復号するフォルダの中にあります";
inline constexpr const char* kPathMissing = "ファイルが見つかりません";
inline constexpr const char* kNotAFile = "通常のファイルではありません";
inline constexpr const char* kDecodeFailed = "復号できません";
inline constexpr const char* kKeyWrong =
    "復号キーが正しくありません。復号先にある元のファイルと復号した内容が一致しないため、復号しません";
inline constexpr const char* kKeyUnproven =
    "復号先に復号キーを確かめられる元のファイルがないため、既にある次のファイルは置き換えませんでした";
inline constexpr const char* kTrashFailed =
    "元の暗号ファイルをごみ箱へ移動できないため、復号したファイルで置き換えません";
inline constexpr const char* kOriginalInTrash = "元の暗号ファイルはごみ箱にあります";

class TDecodeJob {
 public:
  // Progress (may be null): the item's total bytes as Max, bytes done as Position, the
  // file being decoded as Text; its stop ends the decode at the next chunk. Trash takes
  // the encrypted originals of files decoded in place.
  explicit TDecodeJob(TDecodeSettings settings, TProgress* progress = nullptr,
                      TFileSystem& fileSystem = TFileSystem::Default(),
                      TTrash& trash = TTrash::Default());

  // Decodes every path in turn. Throws TKivError, before anything is decoded, when the
  // destination folder does not exist (kDestFolderMissing) or CP932 cannot hold the key
  // (kKeyNotCp932Message). Ends with a flush of the destination's file system, so what
  // it reports decoded is on the device.
  TDecodeResult Run(const std::vector<std::string>& paths);

  // The number of files decoded at once for Settings.Threads.
  static int ThreadCount(int wanted);

 private:
  enum class TKeyState { ksUnknown, ksProven, ksWrong };

  struct TPlannedFile {
    std::string Source;
    std::string Target;
    TFileStat SourceStat;      // of the file read (a link followed)
    bool IsTargetExisting = false;
    bool IsInPlace = false;    // the target is the encrypted file itself
  };

  struct TFolderToMake {
    std::string Path;
    uint32_t Mode = 0;
  };

  // What one path of the decode writes.
  struct TItemPlan {
    std::vector<TFolderToMake> Folders;  // parents before their sub-folders
    std::vector<TPlannedFile> Files;
    bool IsFinishing = false;  // a folder left incomplete by an earlier decode is finished
  };

  struct TFileOutcome {
    std::optional<TDecodeFailure> Failure;
    bool IsStopped = false;
    bool IsKept = false;  // a file appeared at the target meanwhile and was left alone
  };

  void DecodeItem(const std::string& path, TDecodeResult& result);
  // The new folder of a folder item: planned when missing, taken over when an unfinished
  // decode left it; else a failure and false.
  bool ClaimFolder(const std::string& source, const std::string& target, const TFileStat& stat,
                   TItemPlan& plan, TDecodeResult& result);
  void PlanFolder(const std::string& source, const std::string& target, TItemPlan& plan,
                  TDecodeResult& result);
  // Notes which targets exist and which are the encrypted file itself.
  void ExamineTargets(TItemPlan& plan);
  void ProveKey(const std::vector<TPlannedFile>& files);
  // Creates the planned folders; files below a folder that could not be made are dropped
  // (its failure stands for them). False when the item's own folder failed.
  bool MakeFolders(TItemPlan& plan, TDecodeResult& result);
  // Whether every file decoded: the item's marker may go.
  bool DecodeFiles(const std::vector<TPlannedFile>& plan, TDecodeResult& result);
  // Through a temporary in the target's folder, renamed over the target when complete.
  TFileOutcome DecodeOneFile(TCipherManager& manager, const TPlannedFile& file);
  TFileOutcome ReplaceInPlace(const TPlannedFile& file, const std::string& temp);
  void RemoveAbandonedTemporaries(const std::string& folder, bool isWholeTree);

  TDecodeSettings FSettings;
  TProgress* FProgress;
  TFileSystem& FFs;
  TTrash& FTrash;
  TKeyState FKeyState = TKeyState::ksUnknown;
};

// Path without trailing separators; "/" stays "/".
std::string WithoutTrailingSeparators(const std::string& path);

}  // namespace kiv::decode
