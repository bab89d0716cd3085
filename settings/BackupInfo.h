#pragma once
// One backup entry: copy this source folder to that destination folder, under these
// conditions and with these options. Data only: no input or output, no checks; the dialogs
// and the run procedure check the values.

#include <cstdint>
#include <string>

#include "settings/BackupCondition.h"
#include "settings/SubJectFileCondition.h"

namespace kiv {

// Stored in the settings file by ordinal: keep the order.
enum TCipherType { ctCipherEncode = 0, ctCipherDecode = 1 };
enum TArchiverMode { amFull = 0, amIncrement = 1 };

class TBackupInfo {
 public:
  TBackupInfo() = default;
  // Entries are edited through working copies made with Assign, which leaves out the
  // derived portable-device fields; an implicit copy would carry them along.
  TBackupInfo(const TBackupInfo&) = delete;
  TBackupInfo& operator=(const TBackupInfo&) = delete;

  // Copies every stored and resolved field, but not the portable-device fields: a copy
  // keeps its own derived values until the next run preparation sets them.
  void Assign(const TBackupInfo& source);

  std::string Title;
  std::string InputSourceFolder;  // as entered, may hold indirect tokens
  std::string InputDestFolder;
  std::string SourceFolder;       // resolved before each run; never stored
  std::string DestFolder;
  bool IsSubFolder = true;
  bool IsHighSpeedFileCheck = false;
  TBackupCondition BackupCondition;
  TSubJectFileCondition SubJectFileCondition;    // target and excluded files
  TSubJectFileCondition SubJectFolderCondition;  // NoConditionList: excluded folders
  bool IsRecycleBin = false;
  bool IsOverrideHistory = false;
  std::string OverrideHistoryFormat = "'世代' yyyy-mm-dd";
  int32_t OverrideHistoryPeriod = 0;  // days; 0 keeps history folders for ever
  bool IsOverrideHistoryFolder = false;
  std::string InputOverrideHistoryFolder;
  std::string OverrideHistoryFolder;  // resolved; never stored
  bool IsOverrideWarning = false;
  bool IsArchiver = false;
  std::string ArchiverFileName = "Backup.zip";
  TArchiverMode ArchiverMode = amFull;
  bool IsCipher = false;
  TCipherType CipherKind = ctCipherEncode;
  std::string CipherKey;  // plain in memory; the settings file stores it enciphered
  std::string CipherAlgorism = "Blowfish";
  bool IsDestFileProtection = false;
  bool IsNetworkLogin = false;
  bool IsNetworkLogoff = false;
  std::string NetworkLoginName;
  std::string NetworkLoginPassword;  // enciphered in the settings file
  bool IsSourceNetworkLogin = false;
  bool IsSourceNetworkLogoff = false;
  std::string SourceNetworkLoginName;
  std::string SourceNetworkLoginPassword;  // enciphered in the settings file
  bool IsVolumeLabelCheck = false;
  std::string VolumeLabel;
  bool IsVolumeShadowCopy = false;

  // Derived from InputSourceFolder by the run preparation; never stored, never assigned.
  bool IsWpdSourceFolder = false;
  std::string WpdSourceDeviceName;
  std::string WpdSourcePath;
};

}  // namespace kiv
