/*
 * Holds the backup-entry details dialog's state without any widget. Load copies an entry into
 * FEntry and its editable fields into Values and takes the environment's view flags; the view then
 * edits Values, through SetTime and SetDifferTime where two checks exclude each other, and asks
 * IsVisible and IsEnabled by widget name. Accept validates Values and returns (field, message)
 * failures; when there are none it stores Values onto a copy of FEntry to check that the settings
 * file can hold it. Store writes Values back, touching only fields whose widgets are visible.
 */
#include "ui/model/BackupDetailsModel.h"

#include <algorithm>
#include <charconv>
#include <functional>

#include "automation/ExecuteBackup.h"
#include "engine/records/FileInfo.h"
#include "platform/FileSystem.h"
#include "platform/KivError.h"
#include "settings/BackupInfoListFile.h"
#include "ui/model/BackupSetModel.h"

namespace kiv {
namespace {

using TValues = TBackupDetailsValues;

// The names of a path, as the suite compares them: "/a//b/" -> "/", "a", "b".
std::vector<std::string> PathParts(const std::string& path) {
  const std::string normal = NormalPath(path);
  std::vector<std::string> parts;
  // The root is a part of its own, so "/a" and "a" never compare equal.
  if (!normal.empty() && normal.front() == '/') parts.push_back("/");
  size_t start = 0;
  // start may reach size (one past the last slash), so the text after the final slash is taken;
  // empty segments are skipped. For "/a/b": the slash at 0 gives nothing, then "a", then "b" up to
  // the end.
  while (start <= normal.size()) {
    size_t end = normal.find('/', start);
    if (end == std::string::npos) end = normal.size();
    if (end > start) parts.push_back(normal.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// A whole number >= 0 that fits the stored 32-bit field; blanks around it are allowed.
bool ParsePeriod(const std::string& text, int32_t& period) {
  // Only spaces are trimmed: " 30 " gives 30, a tab fails.
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return false;
  const size_t last = text.find_last_not_of(' ');
  const char* begin = text.data() + first;
  const char* end = text.data() + last + 1;
  // from_chars accepts a leading minus for signed types, so signs are refused here: "-0" and "+5"
  // fail.
  if (*begin == '+' || *begin == '-') return false;
  int32_t value = 0;
  const auto [stop, error] = std::from_chars(begin, end, value);
  // stop != end refuses trailing text such as "3x"; result_out_of_range refuses values beyond
  // int32_t, such as "3000000000".
  if (error != std::errc() || stop != end || value < 0) return false;
  period = value;
  return true;
}

// A history format may name sub-folders ("a/b") but no part of it may leave the
// destination or be a name FAT and NTFS refuse.
bool IsValidHistoryFormat(const std::string& format) {
  // front and back need a non-empty text; Accept tests for empty first. "a/b" passes, "/a" and
  // "a/" fail.
  if (format.front() == '/' || format.back() == '/') return false;
  return format.find_first_of(":*?\"<>|\\") == std::string::npos;
}

// True for "a.zip"; false for "name." (dot last) and "dir.x/name" (dot before the last slash).
bool HasExtension(const std::string& name) {
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.find_last_of('.');
  return dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
         dot + 1 < name.size();
}

// A folder text ready to compare: tokens expanded when they can be, else as written.
std::string Comparable(const std::string& text, const TInDirectContext& context) {
  // When expansion yields nothing, as for a token that cannot be expanded, the text as written is
  // compared instead.
  const std::string expanded = ExpandedFolderText(text, context);
  return expanded.empty() ? text : expanded;
}

// One widget name and the predicate that decides, from the current Values, whether it is enabled.
struct TEnableRule {
  std::string Name;
  std::function<bool(const TValues&)> IsEnabled;
};

const std::vector<TEnableRule>& EnableRules() {
  // Built once on first use; each name gets its own copy of the predicate. IsEnabled takes the
  // first rule with a matching name.
  static const std::vector<TEnableRule> rules = [] {
    std::vector<TEnableRule> table;
    auto add = [&](std::initializer_list<const char*> names, std::function<bool(const TValues&)> rule) {
      for (const char* name : names) table.push_back({name, rule});
    };
    add({"NewCheck", "TimeCheck", "SizeCheck", "DifferTimeCheck"},
        [](const TValues& v) { return v.BackupType == btCondition; });
    add({"RecycleBinCheck", "NoMirroringFolderGroup"}, [](const TValues& v) { return v.IsMirroring; });
    add({"OverrideHistoryLabel", "OverrideHistoryEdit", "OverrideHistoryNote",
         "OverrideHistoryPeriodLabel", "OverrideHistoryPeriodEdit", "OverrideHistoryPeriodUnitLabel",
         "OverrideHistoryPeriodNote", "OverrideHistoryFolderCheck"},
        [](const TValues& v) { return v.IsOverrideHistory; });
    add({"OverrideHistoryFolderLabel", "OverrideHistoryFolderEdit", "OverrideHistoryFolderBtn"},
        [](const TValues& v) { return v.IsOverrideHistory && v.IsOverrideHistoryFolder; });
    add({"ArchiverFileNameLabel", "ArchiverFileNameEdit", "ArchiverNote1", "ArchiverNote2",
         "ArchiverNote3", "ArchiverFileOpenBtn"},
        [](const TValues& v) { return v.IsArchiver; });
    add({"CipherRadio", "CipherKeyLabel", "CipherKeyEdit", "CipherKeyBtn", "CipherNote1",
         "CipherNote2", "CipherNote3"},
        [](const TValues& v) { return v.IsCipher; });
    add({"VolumeLabelLabel", "VolumeLabelEdit", "VolumeLabelGetBtn"},
        [](const TValues& v) { return v.IsVolumeLabelCheck; });
    add({"NetworkLoginNameLabel", "NetworkLoginNameEdit", "NetworkLoginPasswordLabel",
         "NetworkLoginPasswordEdit", "NetworkLoginPasswordBtn", "NetworkLoginTestBtn",
         "NetworkLogoffCheck"},
        [](const TValues& v) { return v.IsNetworkLogin; });
    add({"SourceNetworkLoginNameLabel", "SourceNetworkLoginNameEdit",
         "SourceNetworkLoginPasswordLabel", "SourceNetworkLoginPasswordEdit",
         "SourceNetworkLoginPasswordBtn", "SourceNetworkLoginTestBtn", "SourceNetworkLogoffCheck"},
        [](const TValues& v) { return v.IsSourceNetworkLogin; });
    return table;
  }();
  return rules;
}

}  // namespace

bool IsPathWithin(const std::string& inner, const std::string& outer) {
  const std::vector<std::string> innerParts = PathParts(inner);
  const std::vector<std::string> outerParts = PathParts(outer);
  // An empty outer contains nothing; an outer with more parts than inner cannot contain it. Equal
  // paths count as within.
  if (outerParts.empty() || outerParts.size() > innerParts.size()) return false;
  for (size_t k = 0; k < outerParts.size(); ++k) {
    // Whole names are compared, so "/data2/x" is not within "/data": the parts "data2" and "data"
    // differ.
    if (!SameName(innerParts[k], outerParts[k])) return false;
  }
  return true;
}

// FContext serves every token expansion here: source, destination, history folder, archive name
// and login tests.
TBackupDetailsModel::TBackupDetailsModel(const TInDirectContext& context) : FContext(context) {}

void TBackupDetailsModel::Load(const TBackupInfo& entry, const TEnvironData& environ,
                               const std::string& sourceFolder, const std::string& destFolder) {
  // A full copy: Accept stores Values onto a copy of it, so fields the dialog never shows keep
  // their values in that probe.
  FEntry.Assign(entry);
  FSourceFolder = sourceFolder;
  FDestFolder = destFolder;
  // These view flags fix what IsVisible answers until the next Load.
  FIsMirroringView = environ.IsMirroringView;
  FIsFileCheckHighSpeedView = environ.IsFileCheckHighSpeedView;
  FIsOverrideWarningView = environ.IsOverrideWarningView;
  FIsDestFileProtectionView = environ.IsDestFileProtectionView;
  FIsVolumeShadowCopyView = environ.IsVolumeShadowCopyView;
  FIsOverrideHistoryView = environ.IsOverrideHistoryView;
  FIsSubjectFolderListView = environ.IsSubjectFolderListView;
  FIsArchiverBackupView = environ.IsArchiverBackupView;
  FIsCipherView = environ.IsCipherView;
  FIsVolumeLabelCheckView = environ.IsVolumeLabelCheckView;
  FIsNetworkLoginView = environ.IsNetworkLoginView;

  TValues& v = Values;
  const TBackupCondition& condition = entry.BackupCondition;
  v.BackupType = condition.BackupType;
  v.IsNew = condition.IsNew;
  v.IsTime = condition.IsTime;
  v.IsSize = condition.IsSize;
  v.IsDifferTime = condition.IsDifferTime;
  v.FileList.Assign(entry.SubJectFileCondition.ConditionList);
  v.NoFileList.Assign(entry.SubJectFileCondition.NoConditionList);
  v.IsSubFolder = entry.IsSubFolder;
  v.IsMirroring = condition.IsMirroring;
  v.IsRecycleBin = entry.IsRecycleBin;
  v.IsVolumeLabelCheck = entry.IsVolumeLabelCheck;
  v.VolumeLabel = entry.VolumeLabel;
  v.IsNetworkLogin = entry.IsNetworkLogin;
  v.IsNetworkLogoff = entry.IsNetworkLogoff;
  v.NetworkLoginName = entry.NetworkLoginName;
  v.NetworkLoginPassword = entry.NetworkLoginPassword;
  v.IsSourceNetworkLogin = entry.IsSourceNetworkLogin;
  v.IsSourceNetworkLogoff = entry.IsSourceNetworkLogoff;
  v.SourceNetworkLoginName = entry.SourceNetworkLoginName;
  v.SourceNetworkLoginPassword = entry.SourceNetworkLoginPassword;
  v.IsOverrideHistory = entry.IsOverrideHistory;
  v.OverrideHistoryFormat = entry.OverrideHistoryFormat;
  // The period is edited as text so any typing is kept; Accept and Store parse it back.
  v.OverrideHistoryPeriodText = std::to_string(entry.OverrideHistoryPeriod);
  v.IsOverrideHistoryFolder = entry.IsOverrideHistoryFolder;
  v.OverrideHistoryFolder = entry.InputOverrideHistoryFolder;
  v.NoFolderList.Assign(entry.SubJectFolderCondition.NoConditionList);
  v.IsArchiver = entry.IsArchiver;
  v.ArchiverFileName = entry.ArchiverFileName;
  v.ArchiverMode = entry.ArchiverMode;
  v.IsCipher = entry.IsCipher;
  v.CipherKind = entry.CipherKind;
  v.CipherKey = entry.CipherKey;
  v.IsHighSpeedFileCheck = entry.IsHighSpeedFileCheck;
  v.IsOverrideWarning = entry.IsOverrideWarning;
  v.IsDestFileProtection = entry.IsDestFileProtection;
  v.IsVolumeShadowCopy = entry.IsVolumeShadowCopy;
}

std::string TBackupDetailsModel::ExpandedSourceFolder() const {
  // The trailing separator is removed before tokens are expanded.
  return ExpandedFolderText(RemoveTrailingSeparator(FSourceFolder), FContext);
}

bool TBackupDetailsModel::IsVisible(std::string_view name) const {
  // The shared tab is shown when any of its four check boxes is.
  const bool isOtherTab = FIsFileCheckHighSpeedView || FIsOverrideWarningView ||
                          FIsDestFileProtectionView || FIsVolumeShadowCopyView;
  struct TRule {
    std::initializer_list<std::string_view> Names;
    bool IsVisible;
  };
  const TRule rules[] = {
      {{"MirroringTabSheet"}, FIsMirroringView},
      {{"HighSpeedCheck", "HighSpeedCheckNote"}, FIsFileCheckHighSpeedView},
      {{"OverrideWarningCheck"}, FIsOverrideWarningView},
      {{"DestFileProtectionCheck"}, FIsDestFileProtectionView},
      {{"VolumeShadowCopyCheck", "VolumeShadowCopyNote"}, FIsVolumeShadowCopyView},
      {{"FileCheckHighSpeedTab"}, isOtherTab},
      {{"OverrideHistoryTab", "OverrideHistoryCheck", "OverrideHistoryLabel", "OverrideHistoryEdit",
        "OverrideHistoryNote", "OverrideHistoryPeriodLabel", "OverrideHistoryPeriodEdit",
        "OverrideHistoryPeriodUnitLabel", "OverrideHistoryPeriodNote", "OverrideHistoryFolderCheck",
        "OverrideHistoryFolderLabel", "OverrideHistoryFolderEdit", "OverrideHistoryFolderBtn"},
       FIsOverrideHistoryView},
      {{"SubjectFolderTab", "NoFolderListBox"}, FIsSubjectFolderListView},
      {{"ArchiverTab"}, FIsArchiverBackupView},
      {{"CipherTab"}, FIsCipherView},
      {{"VolumeLabelTab"}, FIsVolumeLabelCheckView},
      {{"NetworkLoginTab"}, FIsNetworkLoginView},
      // The copy-speed settings and the mirroring exceptions are not options of an entry.
      {{"HighSpeedCopyTab", "NoMirroringFolderGroup"}, false},
  };
  // The first rule naming the widget decides; names in no rule are visible.
  for (const TRule& rule : rules) {
    for (std::string_view ruled : rule.Names) {
      if (ruled == name) return rule.IsVisible;
    }
  }
  return true;
}

const std::vector<std::string>& TBackupDetailsModel::VisibilityRuledNames() {
  // The names of IsVisible's table in the same order, but a separate list: a name added to one
  // must be added to the other.
  static const std::vector<std::string> names = {
      "MirroringTabSheet", "HighSpeedCheck", "HighSpeedCheckNote", "OverrideWarningCheck",
      "DestFileProtectionCheck", "VolumeShadowCopyCheck", "VolumeShadowCopyNote",
      "FileCheckHighSpeedTab", "OverrideHistoryTab", "OverrideHistoryCheck",
      "OverrideHistoryLabel", "OverrideHistoryEdit", "OverrideHistoryNote",
      "OverrideHistoryPeriodLabel", "OverrideHistoryPeriodEdit", "OverrideHistoryPeriodUnitLabel",
      "OverrideHistoryPeriodNote", "OverrideHistoryFolderCheck", "OverrideHistoryFolderLabel",
      "OverrideHistoryFolderEdit", "OverrideHistoryFolderBtn", "SubjectFolderTab",
      "NoFolderListBox", "ArchiverTab", "CipherTab", "VolumeLabelTab", "NetworkLoginTab",
      "HighSpeedCopyTab", "NoMirroringFolderGroup"};
  return names;
}

bool TBackupDetailsModel::IsEnabled(std::string_view name) const {
  for (const TEnableRule& rule : EnableRules()) {
    // The predicate sees the current Values, so the answer changes as the user edits; the
    // condition checks, for one, are enabled only while BackupType is btCondition.
    if (rule.Name == name) return rule.IsEnabled(Values);
  }
  return true;
}

const std::vector<std::string>& TBackupDetailsModel::EnablingRuledNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list;
    // Taken from the enable table itself, so it always matches IsEnabled.
    for (const TEnableRule& rule : EnableRules()) list.push_back(rule.Name);
    return list;
  }();
  return names;
}

void TBackupDetailsModel::SetTime(bool checked) {
  Values.IsTime = checked;
  // Time and differ-time exclude each other: checking one clears the other, unchecking leaves the
  // other as it is.
  if (checked) Values.IsDifferTime = false;
}

void TBackupDetailsModel::SetDifferTime(bool checked) {
  Values.IsDifferTime = checked;
  if (checked) Values.IsTime = false;
}

TFieldMessages TBackupDetailsModel::Accept() {
  // Each failure names the widget to point at, or "" for an entry-wide one; an empty list means
  // accepted.
  TFieldMessages failures;
  TValues& v = Values;
  // Fields of a hidden tab are not checked, since Store will not write them.
  const bool isHistoryShown = IsVisible("OverrideHistoryTab");

  if (isHistoryShown && v.IsOverrideHistory) {
    // An empty format and an invalid one share the field but get different messages; only one of
    // them is reported.
    if (v.OverrideHistoryFormat.empty()) {
      failures.push_back({"OverrideHistoryEdit", kMsgHistoryFormatEmpty});
    } else if (!IsValidHistoryFormat(v.OverrideHistoryFormat)) {
      failures.push_back({"OverrideHistoryEdit", kMsgHistoryFormatInvalid});
    }
  }
  // Checked whether history is on or not: the period is stored either way, and a text
  // that is no whole number must never reach the entry.
  int32_t period = 0;
  if (isHistoryShown && !ParsePeriod(v.OverrideHistoryPeriodText, period)) {
    failures.push_back({"OverrideHistoryPeriodEdit", kMsgHistoryPeriodInvalid});
  }
  if (isHistoryShown && v.IsOverrideHistory && v.IsOverrideHistoryFolder) {
    // A folder whose tokens do not expand gives an empty expansion, skips the absolute-folder test
    // and is compared as written below.
    if (v.OverrideHistoryFolder.empty()) {
      failures.push_back({"OverrideHistoryFolderEdit", kMsgHistoryFolderEmpty});
    } else if (const std::string expanded = ExpandedFolderText(v.OverrideHistoryFolder, FContext);
               !expanded.empty() && !IsAbsoluteFolder(expanded)) {
      // A relative folder would count from wherever the program happens to be started.
      failures.push_back({"OverrideHistoryFolderEdit", kMsgHistoryFolderNotAbsolute});
    } else {
      // The trimmed folder is written back into Values even when a later test fails.
      v.OverrideHistoryFolder = RemoveTrailingSeparator(v.OverrideHistoryFolder);
      // History kept inside the source would be backed up again; inside the destination,
      // mirroring would treat it as the destination's own files.
      const std::string history = Comparable(v.OverrideHistoryFolder, FContext);
      const std::string source = Comparable(RemoveTrailingSeparator(FSourceFolder), FContext);
      const std::string dest = Comparable(RemoveTrailingSeparator(FDestFolder), FContext);
      // Both tests run, so a folder inside both source and destination gives two failures; an
      // empty source or destination is not compared.
      if (!source.empty() && IsPathWithin(history, source)) {
        failures.push_back({"OverrideHistoryFolderEdit", kMsgHistoryFolderInSource});
      }
      if (!dest.empty() && IsPathWithin(history, dest)) {
        failures.push_back({"OverrideHistoryFolderEdit", kMsgHistoryFolderInDest});
      }
    }
  }

  // Archive checks are skipped when the archive tab is hidden or archiving is off.
  if (IsVisible("ArchiverTab") && v.IsArchiver) {
    if (v.ArchiverFileName.empty()) {
      failures.push_back({"ArchiverFileNameEdit", kMsgArchiverNameEmpty});
    } else if (!IsArchiverFileName(v.ArchiverFileName) ||
               !IsArchiverFileName(Comparable(v.ArchiverFileName, FContext))) {
      // The archive is written into the destination folder under this name: a path would
      // put it (and replace a file) somewhere else. Tokens are checked as they expand.
      failures.push_back({"ArchiverFileNameEdit", kMsgArchiverNameInvalid});
    } else if (!HasExtension(v.ArchiverFileName)) {
      // Only a valid name without extension gets the default one appended: "backup" becomes
      // "backup" followed by kArchiverDefaultExt.
      v.ArchiverFileName += kArchiverDefaultExt;
    }
    if (v.IsHighSpeedFileCheck) {
      // Reported every time; when the check box is visible it is cleared too, so accepting again
      // passes this test.
      failures.push_back({"HighSpeedCheck", kMsgArchiverAndFastCheck});
      // A hidden check box is the entry's and stays as it is; the user then decides on
      // the archive instead.
      if (IsVisible("HighSpeedCheck")) v.IsHighSpeedFileCheck = false;
    }
    // An archive together with history kept without its own folder is refused.
    if (v.IsOverrideHistory && !v.IsOverrideHistoryFolder) {
      failures.push_back({"OverrideHistoryFolderCheck", kMsgArchiverAndHistory});
    }
  }

  if (failures.empty()) {
    // What the settings file cannot store (a secret CP932 cannot hold, a line break) is
    // refused now, not when the list is saved.
    TBackupInfo probe;
    // The probe is a copy of the loaded entry, so FEntry stays as loaded and fields the dialog
    // does not show are tested with their stored values.
    probe.Assign(FEntry);
    Store(probe);
    try {
      CheckStorableEntry(probe);
    } catch (const TKivError& error) {
      // An entry-wide failure: no field name, the exception's text as message.
      failures.push_back({"", error.what()});
    }
  }
  return failures;
}

void TBackupDetailsModel::Store(TBackupInfo& entry) const {
  const TValues& v = Values;
  TBackupCondition& condition = entry.BackupCondition;
  entry.IsSubFolder = v.IsSubFolder;
  // Fields of hidden widgets keep the entry's values, so a program that hides an option never
  // changes it.
  if (IsVisible("FileCheckHighSpeedTab") && IsVisible("HighSpeedCheck")) {
    entry.IsHighSpeedFileCheck = v.IsHighSpeedFileCheck;
  }
  if (IsVisible("OverrideHistoryTab")) {
    entry.IsOverrideHistory = v.IsOverrideHistory;
    entry.OverrideHistoryFormat = v.OverrideHistoryFormat;
    int32_t period = 0;
    // A text that does not parse leaves the stored period unchanged; Accept has already refused it
    // when the tab is visible.
    if (ParsePeriod(v.OverrideHistoryPeriodText, period)) entry.OverrideHistoryPeriod = period;
    entry.IsOverrideHistoryFolder = v.IsOverrideHistoryFolder;
    entry.InputOverrideHistoryFolder = v.OverrideHistoryFolder;
  }
  if (IsVisible("OverrideWarningCheck")) entry.IsOverrideWarning = v.IsOverrideWarning;
  // Backup conditions and the file lists are written whatever is visible.
  condition.BackupType = v.BackupType;
  condition.IsTime = v.IsTime;
  condition.IsDifferTime = v.IsDifferTime;
  condition.IsNew = v.IsNew;
  condition.IsSize = v.IsSize;
  // The recycle-bin choice goes with the mirroring tab.
  if (IsVisible("MirroringTabSheet")) {
    condition.IsMirroring = v.IsMirroring;
    entry.IsRecycleBin = v.IsRecycleBin;
  }
  entry.SubJectFileCondition.ConditionList = v.FileList.Rows();
  entry.SubJectFileCondition.NoConditionList = v.NoFileList.Rows();
  if (IsVisible("SubjectFolderTab")) {
    entry.SubJectFolderCondition.NoConditionList = v.NoFolderList.Rows();
  }
  if (IsVisible("ArchiverTab")) {
    entry.IsArchiver = v.IsArchiver;
    entry.ArchiverFileName = v.ArchiverFileName;
    entry.ArchiverMode = v.ArchiverMode;
  }
  // Kind and key are written with the flag, so a hidden cipher tab leaves all three as loaded.
  if (IsVisible("CipherTab")) {
    entry.IsCipher = v.IsCipher;
    entry.CipherKind = v.CipherKind;
    entry.CipherKey = v.CipherKey;
  }
  if (IsVisible("DestFileProtectionCheck")) entry.IsDestFileProtection = v.IsDestFileProtection;
  if (IsVisible("VolumeLabelTab")) {
    entry.IsVolumeLabelCheck = v.IsVolumeLabelCheck;
    entry.VolumeLabel = v.VolumeLabel;
  }
  if (IsVisible("NetworkLoginTab")) {
    entry.IsNetworkLogin = v.IsNetworkLogin;
    entry.IsNetworkLogoff = v.IsNetworkLogoff;
    entry.NetworkLoginName = v.NetworkLoginName;
    entry.NetworkLoginPassword = v.NetworkLoginPassword;
    entry.IsSourceNetworkLogin = v.IsSourceNetworkLogin;
    entry.IsSourceNetworkLogoff = v.IsSourceNetworkLogoff;
    entry.SourceNetworkLoginName = v.SourceNetworkLoginName;
    entry.SourceNetworkLoginPassword = v.SourceNetworkLoginPassword;
  }
  if (IsVisible("VolumeShadowCopyCheck")) entry.IsVolumeShadowCopy = v.IsVolumeShadowCopy;
}

TLoginTestOutcome TBackupDetailsModel::LoginTest(bool isSource, TNetworkShares& shares) const {
  // isSource picks the folder, name and password of the same side.
  const std::string& folder = isSource ? FSourceFolder : FDestFolder;
  const TValues& v = Values;
  // The chosen side's folder is expanded, or taken as written when it cannot be; an empty folder
  // is passed on unchanged.
  return RunNetworkLoginTest(isSource, folder.empty() ? folder : Comparable(folder, FContext),
                             isSource ? v.SourceNetworkLoginName : v.NetworkLoginName,
                             isSource ? v.SourceNetworkLoginPassword : v.NetworkLoginPassword,
                             shares);
}

}  // namespace kiv
