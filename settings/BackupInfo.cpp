/*
 * Entries cannot be copy-constructed or assigned, so they are copied with Assign, which copies
 * every stored and resolved field while the three portable-device fields keep the target's own
 * values.
 */
#include "settings/BackupInfo.h"

namespace kiv {

void TBackupInfo::Assign(const TBackupInfo& source) {
  // Assigning an entry to itself does nothing.
  if (&source == this) {
    return;
  }
  Title = source.Title;
  InputSourceFolder = source.InputSourceFolder;
  InputDestFolder = source.InputDestFolder;
  SourceFolder = source.SourceFolder;
  DestFolder = source.DestFolder;
  IsSubFolder = source.IsSubFolder;
  IsHighSpeedFileCheck = source.IsHighSpeedFileCheck;
  // The condition members copy through their own Assign, so their copy rules stay with their
  // classes.
  BackupCondition.Assign(source.BackupCondition);
  SubJectFileCondition.Assign(source.SubJectFileCondition);
  SubJectFolderCondition.Assign(source.SubJectFolderCondition);
  IsRecycleBin = source.IsRecycleBin;
  IsOverrideHistory = source.IsOverrideHistory;
  OverrideHistoryFormat = source.OverrideHistoryFormat;
  OverrideHistoryPeriod = source.OverrideHistoryPeriod;
  IsOverrideHistoryFolder = source.IsOverrideHistoryFolder;
  InputOverrideHistoryFolder = source.InputOverrideHistoryFolder;
  OverrideHistoryFolder = source.OverrideHistoryFolder;
  IsOverrideWarning = source.IsOverrideWarning;
  IsArchiver = source.IsArchiver;
  ArchiverFileName = source.ArchiverFileName;
  ArchiverMode = source.ArchiverMode;
  IsCipher = source.IsCipher;
  CipherKind = source.CipherKind;
  // The key and the passwords below are copied as the plain text held in memory.
  CipherKey = source.CipherKey;
  CipherAlgorism = source.CipherAlgorism;
  IsDestFileProtection = source.IsDestFileProtection;
  IsNetworkLogin = source.IsNetworkLogin;
  IsNetworkLogoff = source.IsNetworkLogoff;
  NetworkLoginName = source.NetworkLoginName;
  NetworkLoginPassword = source.NetworkLoginPassword;
  IsSourceNetworkLogin = source.IsSourceNetworkLogin;
  IsSourceNetworkLogoff = source.IsSourceNetworkLogoff;
  SourceNetworkLoginName = source.SourceNetworkLoginName;
  SourceNetworkLoginPassword = source.SourceNetworkLoginPassword;
  IsVolumeLabelCheck = source.IsVolumeLabelCheck;
  VolumeLabel = source.VolumeLabel;
  // The field list stops here: IsWpdSourceFolder, WpdSourceDeviceName and WpdSourcePath are left
  // out, and a new field is copied only once it is added here.
  IsVolumeShadowCopy = source.IsVolumeShadowCopy;
}

}  // namespace kiv
