/*
 * Tests TBackupDetailsModel, the model behind the backup details dialog, without any widgets. Each
 * test loads a TBackupInfo with a set of view switches and the source and destination paths, edits
 * the public Values, then asks Accept for field messages, Store to write back, or IsVisible and
 * IsEnabled about named controls. Most tests are tables run under SCOPED_TRACE, with a fresh model
 * per case. StoredLines serialises an entry through TBackupInfoListFile so that tests can compare
 * whole entries byte for byte. The last test covers IsPathWithin, which the history folder checks
 * are traced through.
 */
#include "ui/model/BackupDetailsModel.h"

#include <gtest/gtest.h>

#include <functional>

#include "automation/ExecuteBackup.h"
#include "settings/BackupInfoList.h"
#include "settings/BackupInfoListFile.h"

namespace kiv {
namespace {

using TValues = TBackupDetailsValues;

// The environment with every view switch of the details dialog on or off.
TEnvironData Views(bool isShown) {
  TEnvironData environ;
  // Pointers to the members let one loop set all eleven switches. A switch that TEnvironData gains
  // but this list lacks keeps its default in both AllViews and NoViews.
  for (bool* view : {&environ.IsMirroringView, &environ.IsFileCheckHighSpeedView,
                     &environ.IsOverrideWarningView, &environ.IsDestFileProtectionView,
                     &environ.IsVolumeShadowCopyView, &environ.IsOverrideHistoryView,
                     &environ.IsSubjectFolderListView, &environ.IsArchiverBackupView,
                     &environ.IsCipherView, &environ.IsVolumeLabelCheckView,
                     &environ.IsNetworkLoginView}) {
    *view = isShown;
  }
  return environ;
}
TEnvironData AllViews() { return Views(true); }
TEnvironData NoViews() { return Views(false); }

// Only the text is kept, so the tables compare messages and their order; the Field of a failure is
// checked only in ArchiveNameTable.
std::vector<std::string> Messages(const TFieldMessages& failures) {
  std::vector<std::string> messages;
  for (const TFieldMessage& failure : failures) messages.push_back(failure.Message);
  return messages;
}

// The entry as the settings file stores it: what "byte for byte" means for an entry.
std::vector<std::string> StoredLines(const TBackupInfo& entry) {
  // The list owns what it is given, so a fresh entry filled by Assign is added rather than the
  // caller's. ToStringList then fills the lines with the settings file's form of that one entry.
  TBackupInfoList list;
  auto copy = std::make_unique<TBackupInfo>();
  copy->Assign(entry);
  list.Add(std::move(copy));
  std::vector<std::string> lines;
  TBackupInfoListFile::ToStringList(list, lines);
  return lines;
}

// Every case starts from an empty TBackupInfo with all views shown, applies one change to Values,
// and compares every message Accept returns, in order. The Source and Dest defaults are members so
// that one case can move both paths.
TEST(BackupDetailsModelTest, CheckTable) {
  struct TCase {
    const char* Name;
    std::function<void(TValues&)> Change;
    std::vector<std::string> Expected;  // every message, in order
    std::string Source = "/src";
    std::string Dest = "/dst";
  };
  auto history = [](TValues& v) { v.IsOverrideHistory = true; };
  // Turns on both history and its separate folder, since the folder checks apply only with both
  // set.
  auto historyFolder = [](const char* folder) {
    return [folder](TValues& v) {
      v.IsOverrideHistory = v.IsOverrideHistoryFolder = true;
      v.OverrideHistoryFolder = folder;
    };
  };
  // The history format is checked only while IsOverrideHistory is set, but the period text is
  // checked even with history off. Traced folder cases: "/x/../dst/h" normalises into "/dst".
  // "/dsth" passes because prefixes are compared by path component. "/" holds the destination
  // without being inside it. "4294967296" is 2^32, one past the largest 32-bit unsigned value.
  const TCase cases[] = {
      {"defaults pass", [](TValues&) {}, {}},
      {"history format default", history, {}},
      {"history format empty", [](TValues& v) { v.IsOverrideHistory = true; v.OverrideHistoryFormat = ""; },
       {kMsgHistoryFormatEmpty}},
      {"history format leading separator",
       [](TValues& v) { v.IsOverrideHistory = true; v.OverrideHistoryFormat = "/yyyy"; },
       {kMsgHistoryFormatInvalid}},
      {"history format trailing separator",
       [](TValues& v) { v.IsOverrideHistory = true; v.OverrideHistoryFormat = "yyyy/"; },
       {kMsgHistoryFormatInvalid}},
      {"history format sub-folder", [](TValues& v) { v.IsOverrideHistory = true; v.OverrideHistoryFormat = "yyyy/mm"; },
       {}},
      {"history format colon", [](TValues& v) { v.IsOverrideHistory = true; v.OverrideHistoryFormat = "hh:nn"; },
       {kMsgHistoryFormatInvalid}},
      {"history format off: not checked", [](TValues& v) { v.OverrideHistoryFormat = ""; }, {}},
      {"period words", [](TValues& v) { v.OverrideHistoryPeriodText = "abc"; }, {kMsgHistoryPeriodInvalid}},
      {"period negative", [](TValues& v) { v.OverrideHistoryPeriodText = "-1"; }, {kMsgHistoryPeriodInvalid}},
      {"period fraction", [](TValues& v) { v.OverrideHistoryPeriodText = "1.5"; }, {kMsgHistoryPeriodInvalid}},
      {"period too large", [](TValues& v) { v.OverrideHistoryPeriodText = "4294967296"; },
       {kMsgHistoryPeriodInvalid}},
      {"period empty", [](TValues& v) { v.OverrideHistoryPeriodText = ""; }, {kMsgHistoryPeriodInvalid}},
      {"period with blanks", [](TValues& v) { v.OverrideHistoryPeriodText = " 30 "; }, {}},
      {"history folder empty", historyFolder(""), {kMsgHistoryFolderEmpty}},
      {"history folder inside destination", historyFolder("/dst/h"), {kMsgHistoryFolderInDest}},
      {"history folder is destination", historyFolder("/dst/"), {kMsgHistoryFolderInDest}},
      {"history folder case", historyFolder("/DST/h"), {kMsgHistoryFolderInDest}},
      {"history folder unnormalised", historyFolder("/x/../dst/h"), {kMsgHistoryFolderInDest}},
      {"history folder beside destination", historyFolder("/dsth"), {}},
      {"history folder deeper elsewhere", historyFolder("/b/dst/h"), {}},
      {"history folder inside source", historyFolder("/src/h"), {kMsgHistoryFolderInSource}},
      {"history folder holds destination", historyFolder("/"), {}},
      {"history folder relative", historyFolder("hist"), {kMsgHistoryFolderNotAbsolute}},
      {"history folder dot-relative", historyFolder("../hist"), {kMsgHistoryFolderNotAbsolute}},
      {"history folder inside both", historyFolder("/a/b/c"),
       {kMsgHistoryFolderInSource, kMsgHistoryFolderInDest}, "/a", "/a/b"},
      {"archive name empty", [](TValues& v) { v.IsArchiver = true; v.ArchiverFileName = ""; },
       {kMsgArchiverNameEmpty}},
      {"archive and fast check", [](TValues& v) { v.IsArchiver = v.IsHighSpeedFileCheck = true; },
       {kMsgArchiverAndFastCheck}},
      {"archive and history without separate folder",
       [](TValues& v) { v.IsArchiver = v.IsOverrideHistory = true; }, {kMsgArchiverAndHistory}},
      {"archive and history in a separate folder", [](TValues& v) {
         // With a separate history folder outside the destination, the archive and history may be
         // combined.
         v.IsArchiver = v.IsOverrideHistory = v.IsOverrideHistoryFolder = true;
         v.OverrideHistoryFolder = "/hist";
       }, {}},
      {"archive off: fast check passes", [](TValues& v) { v.IsHighSpeedFileCheck = true; }, {}},
      {"every failure at once", [](TValues& v) {
         // The separate folder drops the archive-and-history message, and the folder lies inside
         // the destination but not the source. The expected order traces the checks: format,
         // period, folder, archive name, then archive with fast check.
         v.IsOverrideHistory = v.IsOverrideHistoryFolder = v.IsArchiver = v.IsHighSpeedFileCheck = true;
         v.OverrideHistoryFormat = "a|b";
         v.OverrideHistoryPeriodText = "x";
         v.OverrideHistoryFolder = "/dst/h";
         v.ArchiverFileName = "";
       }, {kMsgHistoryFormatInvalid, kMsgHistoryPeriodInvalid, kMsgHistoryFolderInDest,
           kMsgArchiverNameEmpty, kMsgArchiverAndFastCheck}},
  };
  // A new model per case is needed because Accept may change Values, as AcceptCorrectsAndStores
  // shows, and a reused model would carry that into the next case.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBackupDetailsModel model;
    // Change runs after Load so that the loaded entry does not overwrite it.
    model.Load(TBackupInfo(), AllViews(), c.Source, c.Dest);
    c.Change(model.Values);
    EXPECT_EQ(Messages(model.Accept()), c.Expected);
  }
}

// The archive is written into the destination under this name: anything that makes it a
// path, or no name, is refused; a name without extension gets ".zip".
TEST(BackupDetailsModelTest, ArchiveNameTable) {
  // An empty Stored marks a refused name. Every refusal uses kMsgArchiverNameInvalid except the
  // empty name, which has its own message.
  struct TCase {
    std::string Name;
    std::string Stored;  // empty: refused with the message below
    const char* Message = kMsgArchiverNameInvalid;
  };
  // Slashes, "." and "..", and control characters such as tab, line feed and DEL are refused.
  // "name" gains ".zip", while "..zip" already ends in ".zip" and is kept as typed.
  const TCase cases[] = {
      {"", "", kMsgArchiverNameEmpty},
      {"/x", ""},
      {"a/b", ""},
      {"..", ""},
      {".", ""},
      {"../victim.txt", ""},
      {"sub/../../x", ""},
      {"tab\tname.zip", ""},
      {"line\nfeed.zip", ""},
      {"del\x7f.zip", ""},
      {"backup.zip", "backup.zip"},
      {"日本語.zip", "日本語.zip"},
      {"name", "name.zip"},
      {"..zip", "..zip"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBackupInfo entry;
    TBackupDetailsModel model;
    model.Load(entry, AllViews(), "/src", "/dst");
    model.Values.IsArchiver = true;
    model.Values.ArchiverFileName = c.Name;
    const TFieldMessages failures = model.Accept();
    // A refused name gives exactly one failure, and that failure names the ArchiverFileNameEdit
    // field.
    if (c.Stored.empty()) {
      ASSERT_EQ(failures.size(), 1u);
      EXPECT_EQ(failures.front().Field, "ArchiverFileNameEdit");
      EXPECT_EQ(failures.front().Message, c.Message);
    } else {
      EXPECT_TRUE(failures.empty());
      // Store is reached only after an empty Accept, and the entry receives the corrected name.
      model.Store(entry);
      EXPECT_EQ(entry.ArchiverFileName, c.Stored);
    }
  }
}

// Accept both reports the archive-with-fast-check conflict and clears IsHighSpeedFileCheck. Store
// then turns "Backup" into "Backup.zip", drops the trailing separator of "/hist/", and parses the
// period text "14" into 14.
TEST(BackupDetailsModelTest, AcceptCorrectsAndStores) {
  TBackupInfo entry;
  TBackupDetailsModel model;
  model.Load(entry, AllViews(), "/src", "/dst");
  TValues& v = model.Values;
  v.IsArchiver = v.IsHighSpeedFileCheck = true;
  v.ArchiverFileName = "Backup";
  v.IsOverrideHistory = v.IsOverrideHistoryFolder = true;
  v.OverrideHistoryFolder = "/hist/";
  v.OverrideHistoryPeriodText = "14";
  EXPECT_EQ(Messages(model.Accept()), std::vector<std::string>{kMsgArchiverAndFastCheck});
  // The check unchecked the fast file check: the second OK passes.
  EXPECT_FALSE(v.IsHighSpeedFileCheck);
  EXPECT_TRUE(model.Accept().empty());
  model.Store(entry);
  EXPECT_EQ(entry.ArchiverFileName, "Backup.zip");
  EXPECT_EQ(entry.InputOverrideHistoryFolder, "/hist");
  EXPECT_EQ(entry.OverrideHistoryPeriod, 14);
  EXPECT_TRUE(entry.IsArchiver);
  EXPECT_FALSE(entry.IsHighSpeedFileCheck);

  // A refused period never reaches the entry.
  v.OverrideHistoryPeriodText = "7日";
  EXPECT_FALSE(model.Accept().empty());
  // Store runs even though Accept failed, so this checks Store itself, not a guard in its caller;
  // the earlier 14 stays.
  model.Store(entry);
  EXPECT_EQ(entry.OverrideHistoryPeriod, 14);
}

// Only a substring of the message is matched, so this test needs the failure to mention 暗号化キー but
// not its exact wording.
TEST(BackupDetailsModelTest, SecretsCp932CannotHoldAreRefused) {
  TBackupDetailsModel model;
  model.Load(TBackupInfo(), AllViews(), "/src", "/dst");
  model.Values.IsCipher = true;
  model.Values.CipherKey = "key😀";
  const TFieldMessages failures = model.Accept();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures.front().Message.find("暗号化キー"), std::string::npos);
  model.Values.CipherKey = "キー1";  // CP932 holds it
  EXPECT_TRUE(model.Accept().empty());
}

TEST(BackupDetailsModelTest, HiddenTabsKeepTheEntryByteForByte) {
  TBackupInfo entry;
  entry.BackupCondition.IsMirroring = true;
  entry.IsRecycleBin = true;
  // Several stored values would be refused if their tabs were shown: the bad format, a history
  // folder inside "/dst", and the archive combined with fast check.
  entry.IsOverrideHistory = true;  // with the archive and no separate folder: refused if checked
  entry.OverrideHistoryFormat = "bad|format";
  entry.OverrideHistoryPeriod = 9;
  entry.InputOverrideHistoryFolder = "/dst/h/";
  entry.IsArchiver = true;
  entry.ArchiverFileName = "NoExtension";
  entry.IsHighSpeedFileCheck = true;
  entry.IsCipher = true;
  entry.CipherKey = "secret";
  entry.IsNetworkLogin = true;
  entry.NetworkLoginPassword = "pw";
  entry.IsVolumeLabelCheck = true;
  entry.VolumeLabel = "DISK";
  entry.IsOverrideWarning = entry.IsDestFileProtection = entry.IsVolumeShadowCopy = true;
  entry.SubJectFolderCondition.NoConditionList = {"tmp"};
  // Serialised before loading, so the comparison below covers every stored field, the secrets
  // included.
  const std::vector<std::string> before = StoredLines(entry);

  TBackupDetailsModel model;
  model.Load(entry, NoViews(), "/src", "/dst");
  // Under NoViews every tab tied to a switch is hidden, and so are HighSpeedCopyTab and
  // NoMirroringFolderGroup. BackupWayTab stays visible.
  for (const char* tab : {"MirroringTabSheet", "FileCheckHighSpeedTab", "OverrideHistoryTab",
                          "SubjectFolderTab", "ArchiverTab", "CipherTab", "VolumeLabelTab",
                          "NetworkLoginTab", "HighSpeedCopyTab", "NoMirroringFolderGroup"}) {
    EXPECT_FALSE(model.IsVisible(tab)) << tab;
  }
  EXPECT_TRUE(model.IsVisible("BackupWayTab"));
  // Accept passes despite the refusable values above, so checks are skipped for controls that are
  // not shown.
  EXPECT_TRUE(model.Accept().empty());
  model.Values.FileList.Add("*.txt");  // the visible tab is written
  model.Store(entry);
  std::vector<std::string> after = StoredLines(entry);
  EXPECT_EQ(entry.SubJectFileCondition.ConditionList, std::vector<std::string>{"*.txt"});
  // Clearing the one list the visible tab legitimately changed lets the comparison prove that
  // Store left everything else alone. For example, "NoExtension" is not given ".zip".
  entry.SubJectFileCondition.ConditionList.clear();
  EXPECT_EQ(StoredLines(entry), before);
}

// Each case turns on a single switch and lists, in VisibilityRuledNames order, every ruled name
// that is then visible. FileCheckHighSpeedTab appears under four switches: fast check, overwrite
// warning, protection and shadow copy.
TEST(BackupDetailsModelTest, VisibilityFollowsTheViewSwitches) {
  struct TCase {
    const char* Name;
    bool TEnvironData::*View;
    std::vector<std::string> Shown;  // the names this switch alone shows
  };
  const TCase cases[] = {
      {"mirroring", &TEnvironData::IsMirroringView, {"MirroringTabSheet"}},
      {"fast check", &TEnvironData::IsFileCheckHighSpeedView,
       {"HighSpeedCheck", "HighSpeedCheckNote", "FileCheckHighSpeedTab"}},
      {"overwrite warning", &TEnvironData::IsOverrideWarningView,
       {"OverrideWarningCheck", "FileCheckHighSpeedTab"}},
      {"protection", &TEnvironData::IsDestFileProtectionView,
       {"DestFileProtectionCheck", "FileCheckHighSpeedTab"}},
      {"shadow copy", &TEnvironData::IsVolumeShadowCopyView,
       {"VolumeShadowCopyCheck", "VolumeShadowCopyNote", "FileCheckHighSpeedTab"}},
      {"history", &TEnvironData::IsOverrideHistoryView,
       {"OverrideHistoryTab", "OverrideHistoryCheck", "OverrideHistoryLabel", "OverrideHistoryEdit",
        "OverrideHistoryNote", "OverrideHistoryPeriodLabel", "OverrideHistoryPeriodEdit",
        "OverrideHistoryPeriodUnitLabel", "OverrideHistoryPeriodNote", "OverrideHistoryFolderCheck",
        "OverrideHistoryFolderLabel", "OverrideHistoryFolderEdit", "OverrideHistoryFolderBtn"}},
      {"excluded folders", &TEnvironData::IsSubjectFolderListView, {"SubjectFolderTab", "NoFolderListBox"}},
      {"archive", &TEnvironData::IsArchiverBackupView, {"ArchiverTab"}},
      {"cipher", &TEnvironData::IsCipherView, {"CipherTab"}},
      {"label", &TEnvironData::IsVolumeLabelCheckView, {"VolumeLabelTab"}},
      {"log-in", &TEnvironData::IsNetworkLoginView, {"NetworkLoginTab"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TEnvironData environ = NoViews();
    // A pointer to member lets each table row name the switch it turns on.
    environ.*c.View = true;
    TBackupDetailsModel model;
    // Empty paths suffice because only visibility is asked.
    model.Load(TBackupInfo(), environ, "", "");
    std::vector<std::string> shown;
    for (const std::string& name : TBackupDetailsModel::VisibilityRuledNames()) {
      if (model.IsVisible(name)) shown.push_back(name);
    }
    EXPECT_EQ(shown, c.Shown);
  }
}

// All views are shown, so only Values decide. Enabled lists, in EnablingRuledNames order, every
// ruled name that is then enabled. The default backup type enables the four condition checks, and
// btAlways leaves them all disabled.
TEST(BackupDetailsModelTest, EnablingTable) {
  struct TCase {
    const char* Name;
    std::function<void(TValues&)> Change;
    std::vector<std::string> Enabled;  // the ruled names enabled afterwards
  };
  const TCase cases[] = {
      {"defaults: the conditions", [](TValues&) {},
       {"NewCheck", "TimeCheck", "SizeCheck", "DifferTimeCheck"}},
      {"always copy", [](TValues& v) { v.BackupType = btAlways; }, {}},
      {"mirroring", [](TValues& v) { v.BackupType = btAlways; v.IsMirroring = true; },
       {"RecycleBinCheck", "NoMirroringFolderGroup"}},
      {"history without its folder", [](TValues& v) {
         v.BackupType = btAlways;
         v.IsOverrideHistory = true;
       }, {"OverrideHistoryLabel", "OverrideHistoryEdit", "OverrideHistoryNote",
           "OverrideHistoryPeriodLabel", "OverrideHistoryPeriodEdit",
           "OverrideHistoryPeriodUnitLabel", "OverrideHistoryPeriodNote",
           "OverrideHistoryFolderCheck"}},
      {"history folder check without history", [](TValues& v) {
         // The folder check alone enables nothing: the folder controls need history as well.
         v.BackupType = btAlways;
         v.IsOverrideHistoryFolder = true;
       }, {}},
      {"archive", [](TValues& v) { v.BackupType = btAlways; v.IsArchiver = true; },
       {"ArchiverFileNameLabel", "ArchiverFileNameEdit", "ArchiverNote1", "ArchiverNote2",
        "ArchiverNote3", "ArchiverFileOpenBtn"}},
      {"cipher", [](TValues& v) { v.BackupType = btAlways; v.IsCipher = true; },
       {"CipherRadio", "CipherKeyLabel", "CipherKeyEdit", "CipherKeyBtn", "CipherNote1",
        "CipherNote2", "CipherNote3"}},
      {"label", [](TValues& v) { v.BackupType = btAlways; v.IsVolumeLabelCheck = true; },
       {"VolumeLabelLabel", "VolumeLabelEdit", "VolumeLabelGetBtn"}},
      {"source log-in only", [](TValues& v) { v.BackupType = btAlways; v.IsSourceNetworkLogin = true; },
       {"SourceNetworkLoginNameLabel", "SourceNetworkLoginNameEdit",
        "SourceNetworkLoginPasswordLabel", "SourceNetworkLoginPasswordEdit",
        "SourceNetworkLoginPasswordBtn", "SourceNetworkLoginTestBtn", "SourceNetworkLogoffCheck"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBackupDetailsModel model;
    model.Load(TBackupInfo(), AllViews(), "", "");
    c.Change(model.Values);
    std::vector<std::string> enabled;
    for (const std::string& name : TBackupDetailsModel::EnablingRuledNames()) {
      if (model.IsEnabled(name)) enabled.push_back(name);
    }
    EXPECT_EQ(enabled, c.Enabled);
  }
  // With both history boxes the folder controls follow.
  TBackupDetailsModel model;
  model.Values.IsOverrideHistory = model.Values.IsOverrideHistoryFolder = true;
  EXPECT_TRUE(model.IsEnabled("OverrideHistoryFolderEdit"));
  EXPECT_TRUE(model.IsEnabled("SomethingWithoutRule"));
}

// The empty entry starts with IsTime set. Turning one time condition on through its setter turns
// the other off, and turning one off leaves both off. Assigning the Values fields directly is not
// what this checks.
TEST(BackupDetailsModelTest, TheTwoTimeConditionsExcludeEachOther) {
  TBackupDetailsModel model;
  model.Load(TBackupInfo(), AllViews(), "", "");
  ASSERT_TRUE(model.Values.IsTime);
  model.SetDifferTime(true);
  EXPECT_TRUE(model.Values.IsDifferTime);
  EXPECT_FALSE(model.Values.IsTime);
  model.SetTime(true);
  EXPECT_TRUE(model.Values.IsTime);
  EXPECT_FALSE(model.Values.IsDifferTime);
  model.SetTime(false);
  EXPECT_FALSE(model.Values.IsTime);
  EXPECT_FALSE(model.Values.IsDifferTime);
}

// Repeated and trailing separators are ignored, and a path counts as within itself. Matching is by
// whole component, so "/ab" is not within "/a". A parent is not within its child, and an empty
// base holds nothing. Relative paths are compared as given.
TEST(IsPathWithinTest, NormalisedPrefixes) {
  EXPECT_TRUE(IsPathWithin("/a/x", "/a"));
  EXPECT_TRUE(IsPathWithin("/a", "/a/"));
  EXPECT_TRUE(IsPathWithin("/a//x/", "/a"));
  EXPECT_FALSE(IsPathWithin("/ab", "/a"));
  EXPECT_FALSE(IsPathWithin("/b/a/x", "/a"));
  EXPECT_FALSE(IsPathWithin("/a", "/a/x"));
  EXPECT_FALSE(IsPathWithin("/a", ""));
  EXPECT_TRUE(IsPathWithin("rel/x", "rel"));
}

}  // namespace
}  // namespace kiv
