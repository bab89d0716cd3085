#pragma once
// The rules of "バックアップ詳細設定" without any window library: every option of an entry
// as a plain value the window shows and edits, which controls the environment's view
// switches show, which controls the current check boxes and radios enable, the exclusion
// of the two time conditions, the OK check table (every failure is reported, not only the
// first) and writing the values back into the entry.
//
// Values of controls the view switches hide are never checked nor written: the entry
// keeps them byte for byte, so switching a feature's view off never changes an entry.
// Nothing is written into the entry unless Accept found no failure.
//
// Control names are the window's object names:
//   tabs        BackupWayTab, MirroringTabSheet, VolumeLabelTab, NetworkLoginTab,
//               OverrideHistoryTab, SubjectFolderTab, ArchiverTab, CipherTab,
//               HighSpeedCopyTab, FileCheckHighSpeedTab
//   way         AlwaysRadio, ConditionRadio, NewCheck, TimeCheck, SizeCheck,
//               DifferTimeCheck, FileListBox, NoFileListBox, SubFolderCheck
//   mirroring   MirroringCheck, RecycleBinCheck, NoMirroringFolderGroup
//   label       VolumeLabelCheck, VolumeLabelLabel, VolumeLabelEdit, VolumeLabelGetBtn
//   log-in      NetworkLoginCheck, NetworkLoginNameLabel, NetworkLoginNameEdit,
//               NetworkLoginPasswordLabel, NetworkLoginPasswordEdit,
//               NetworkLoginPasswordBtn, NetworkLogoffCheck, NetworkLoginTestBtn, and the
//               same with the prefix "Source" (SourceNetworkLoginCheck, ...)
//   history     OverrideHistoryCheck, OverrideHistoryLabel, OverrideHistoryEdit,
//               OverrideHistoryNote, OverrideHistoryPeriodLabel, OverrideHistoryPeriodEdit,
//               OverrideHistoryPeriodUnitLabel, OverrideHistoryPeriodNote,
//               OverrideHistoryFolderCheck, OverrideHistoryFolderLabel,
//               OverrideHistoryFolderEdit, OverrideHistoryFolderBtn
//   folders     NoFolderListBox
//   archive     ArchiverBackupCheck, ArchiverFileNameLabel, ArchiverFileNameEdit,
//               ArchiverNote1, ArchiverNote2, ArchiverNote3, ArchiverFileOpenBtn,
//               ArchiverModeRadio
//   cipher      CipherCheck, CipherRadio, CipherKeyLabel, CipherKeyEdit, CipherKeyBtn,
//               CipherNote1, CipherNote2, CipherNote3
//   other       HighSpeedCheck, HighSpeedCheckNote, OverrideWarningCheck,
//               DestFileProtectionCheck, VolumeShadowCopyCheck, VolumeShadowCopyNote

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "settings/BackupInfo.h"
#include "settings/EnvironData.h"
#include "settings/Func.h"
#include "ui/model/FieldMessage.h"
#include "ui/model/NetworkLoginCheck.h"
#include "ui/model/PatternList.h"

namespace kiv {

inline constexpr const char* kBackupDetailsCaption = "バックアップ詳細設定";

// Messages of the details check, shared with the tests and the window.
inline constexpr const char* kMsgHistoryFormatEmpty = "世代管理のフォルダフォーマットが設定されていません";
inline constexpr const char* kMsgHistoryFormatInvalid =
    "世代管理のフォルダーフォーマットには\r\n/:*?\"<>| を含むことはできません";
inline constexpr const char* kMsgHistoryPeriodInvalid =
    "保存期間には0以上の整数を入力してください";
inline constexpr const char* kMsgHistoryFolderEmpty = "世代管理を保存するフォルダが設定されていません";
inline constexpr const char* kMsgHistoryFolderInSource =
    "世代管理フォルダはバックアップ元フォルダとは別のフォルダに設定してください";
inline constexpr const char* kMsgHistoryFolderInDest =
    "世代管理フォルダはバックアップ先フォルダとは別のフォルダに設定してください";
inline constexpr const char* kMsgArchiverNameEmpty = "圧縮ファイル名が設定されていません";
inline constexpr const char* kMsgArchiverAndFastCheck = "圧縮と高速ファイルチェックを同時に使うことはできません";
inline constexpr const char* kMsgArchiverAndHistory =
    "圧縮と世代管理を同時に使う場合は別フォルダに保存の設定にしてください";
// The extension an archive name without one gets: the format the zip step writes.
inline constexpr const char* kArchiverDefaultExt = ".zip";

// Captions of the confirm-input boxes of the key and password buttons.
inline constexpr const char* kCipherKeyInputCaption = "暗号化キー";
inline constexpr const char* kCipherKeyInputPrompt = "キー";
inline constexpr const char* kPasswordInputCaption = "ログインパスワード";

// True when Inner is Outer or lies below it, comparing normalised paths part by part
// ("/a" holds "/a/x", not "/ab"), ASCII letters without case as the suite compares names.
bool IsPathWithin(const std::string& inner, const std::string& outer);

// Every option of the dialog as a plain value.
struct TBackupDetailsValues {
  // "バックアップ方法"
  TBackupType BackupType = btCondition;
  bool IsNew = true;
  bool IsTime = true;
  bool IsSize = true;
  bool IsDifferTime = false;
  TPatternList FileList{TPatternList::pkFile};      // target files
  TPatternList NoFileList{TPatternList::pkFile};    // excluded files
  bool IsSubFolder = true;
  // "ミラーリング"
  bool IsMirroring = false;
  bool IsRecycleBin = false;
  // "ボリュームラベル"
  bool IsVolumeLabelCheck = false;
  std::string VolumeLabel;
  // "ログイン"
  bool IsNetworkLogin = false;
  bool IsNetworkLogoff = false;
  std::string NetworkLoginName;
  std::string NetworkLoginPassword;  // memory only; the settings file enciphers it
  bool IsSourceNetworkLogin = false;
  bool IsSourceNetworkLogoff = false;
  std::string SourceNetworkLoginName;
  std::string SourceNetworkLoginPassword;
  // "世代管理"
  bool IsOverrideHistory = false;
  std::string OverrideHistoryFormat;
  std::string OverrideHistoryPeriodText;  // the edit's text; a whole number >= 0 on OK
  bool IsOverrideHistoryFolder = false;
  std::string OverrideHistoryFolder;  // as entered (InputOverrideHistoryFolder)
  // "除外フォルダ"
  TPatternList NoFolderList{TPatternList::pkFolder};
  // "圧縮"
  bool IsArchiver = false;
  std::string ArchiverFileName;
  TArchiverMode ArchiverMode = amFull;
  // "暗号化"
  bool IsCipher = false;
  TCipherType CipherKind = ctCipherEncode;
  std::string CipherKey;  // memory only
  // "その他"
  bool IsHighSpeedFileCheck = false;
  bool IsOverrideWarning = false;
  bool IsDestFileProtection = false;
  bool IsVolumeShadowCopy = false;
};

class TBackupDetailsModel {
 public:
  explicit TBackupDetailsModel(const TInDirectContext& context = TInDirectContext());

  // Fills Values from Entry and keeps the view switches of Environ and the texts of the
  // entry dialog's two folder edits (SourceFolder, DestFolder: the history-folder check,
  // the log-in tests, the pickers' start folders).
  void Load(const TBackupInfo& entry, const TEnvironData& environ,
            const std::string& sourceFolder, const std::string& destFolder);

  TBackupDetailsValues Values;
  const std::string& SourceFolder() const { return FSourceFolder; }
  const std::string& DestFolder() const { return FDestFolder; }
  // The source folder with tokens expanded (the extension picker's folder); empty when
  // it cannot be expanded.
  std::string ExpandedSourceFolder() const;

  // The visibility table: false for a tab or control the view switches hide (and the
  // always hidden "高速コピー" tab and NoMirroringFolderGroup); true for every other name.
  bool IsVisible(std::string_view name) const;
  // Names IsVisible has a rule for.
  static const std::vector<std::string>& VisibilityRuledNames();

  // The enabling rules over the current Values: false for a control its check box or
  // radio disables; true for every other name.
  bool IsEnabled(std::string_view name) const;
  // Names IsEnabled has a rule for; the window applies IsEnabled to each after every
  // click of a check box or radio.
  static const std::vector<std::string>& EnablingRuledNames();

  // The two time conditions exclude each other: checking one unchecks the other.
  void SetTime(bool checked);
  void SetDifferTime(bool checked);

  // OK: runs every check of the visible tabs and reports all failures in order (history
  // format, period, history folder, archive, secrets). Also carries out the check's
  // corrections: one trailing separator leaves the history folder, an archive name
  // without extension gets kArchiverDefaultExt, and with the archive the fast file check
  // is unchecked (when its control is visible). Empty means the values may be stored.
  TFieldMessages Accept();

  // Writes the values of the visible controls into Entry in the dialog's property order;
  // fields of hidden controls keep Entry's values. Call after Accept returned no failure
  // (an invalid period is never written).
  void Store(TBackupInfo& entry) const;

  // The log-in test buttons over the entry dialog's folders (tokens expanded).
  TLoginTestOutcome LoginTest(bool isSource, TNetworkShares& shares = TNetworkShares::Default()) const;

 private:
  TInDirectContext FContext;
  TBackupInfo FEntry;  // the loaded entry: what hidden controls keep
  std::string FSourceFolder;
  std::string FDestFolder;
  // The view switches that decide visibility.
  bool FIsMirroringView = false;
  bool FIsFileCheckHighSpeedView = false;
  bool FIsOverrideWarningView = false;
  bool FIsDestFileProtectionView = false;
  bool FIsVolumeShadowCopyView = false;
  bool FIsOverrideHistoryView = false;
  bool FIsSubjectFolderListView = false;
  bool FIsArchiverBackupView = false;
  bool FIsCipherView = false;
  bool FIsVolumeLabelCheckView = false;
  bool FIsNetworkLoginView = false;
};

}  // namespace kiv
