/*
 * Checks TMainFormModel. It holds the main window's list of entries, its file name and change
 * flag, the application data and the recent-file history. It asks the user only through the
 * TScriptedAsker, which plays back scripted Answers and Paths and records what was asked and which
 * errors were shown. TTestSystemInfo roots the program folder in a temp dir, and a file system
 * wrapper can refuse reads or writes. The tests cover list commands, delete confirmation, path
 * replacement, drops, damaged files, the unsaved-changes prompt, placeholders, the lock during a
 * run, start-up, ending the session and the feature summary.
 */
#include "ui/model/MainFormModel.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "ScriptedAsker.h"
#include "TestSupport.h"
#include "TestSystemInfo.h"
#include "platform/KivError.h"
#include "platform/TextCodec.h"
#include "settings/BackupInfoListFile.h"

namespace kiv {
namespace {

using test::ReadBytes;
using test::TScriptedAsker;
using test::TTempDir;
using test::TTestSystemInfo;
using test::WriteBytes;
using TLines = std::vector<std::string>;

struct TEntry {
  std::string Title;
  std::string Source = "/src";
  std::string Dest = "/dst";
};

// The real file system, refusing every whole-file write while Refuse is set, as a
// read-only file or a full disk does, and every read of UnreadablePath.
class TRefusingFileSystem : public TFileSystemWrapper {
 public:
  // It wraps the default file system and passes every call through unless one of the two fields
  // below says otherwise.
  TRefusingFileSystem() : TFileSystemWrapper(TFileSystem::Default()) {}
  bool Refuse = false;
  std::string UnreadablePath;
  std::string ReadWholeFile(const std::string& path) override {
    if (path == UnreadablePath) throw TSystemError("ファイルを開けません: " + path, 5);
    return TFileSystemWrapper::ReadWholeFile(path);
  }
  void WriteWholeFile(const std::string& path, const std::string& bytes) override {
    if (Refuse) throw TSystemError("ファイルに書き込めません: " + path, 5);
    TFileSystemWrapper::WriteWholeFile(path, bytes);
  }
};

class MainFormModelTest : public ::testing::Test {
 protected:
  // The state file and the open dialog use Temp/program, so that folder must exist before any test
  // starts.
  MainFormModelTest() { std::filesystem::create_directories(Temp.Path() / "program"); }

  static std::unique_ptr<TBackupInfo> Make(const TEntry& e) {
    auto info = std::make_unique<TBackupInfo>();
    info->Title = e.Title;
    info->InputSourceFolder = e.Source;
    info->InputDestFolder = e.Dest;
    return info;
  }
  // A settings file written by the suite's own writer.
  std::string WriteLbk(const std::string& name, const std::vector<TEntry>& entries) {
    TBackupInfoList list;
    for (const TEntry& e : entries) list.Add(Make(e));
    TBackupInfoListFile file;
    file.FileName = Temp / name;
    file.BackupInfoList = &list;
    file.Write();
    return file.FileName;
  }
  void Add(const std::vector<TEntry>& entries) {
    for (const TEntry& e : entries) Model.AddEntry(*Make(e));
  }
  TLines Titles() const {
    TLines titles;
    for (int row = 0; row < Model.Count(); ++row) titles.push_back(Model.Entry(row).Title);
    return titles;
  }

  TTempDir Temp;
  // Members are built in declaration order. Model refers to Asker and Info, so both must be
  // declared before it.
  TTestSystemInfo Info{Temp};
  TScriptedAsker Asker;
  TMainFormModel Model{Asker, Info};
};

TEST_F(MainFormModelTest, EntryCommandTable) {
  struct TCase {
    const char* Name;
    std::vector<TEntry> Rows;
    std::function<void(TMainFormModel&)> Command;
    TLines Titles;
    bool Changed = true;
  };
  // Two cases worth tracing. With entries 1 and 3, the new entry takes number 2. For moves,
  // MoveUp(2) gives A C B and MoveDown(0) then gives C A B. In the drag case, MoveRow(0, 3) puts A
  // last at index 2, and MoveRow(2, 1) puts it back before C at index 1.
  const TCase cases[] = {
      {.Name = "a new entry takes the lowest free number",
       .Rows = {{"バックアップ1"}, {"バックアップ3"}},
       .Command = [](TMainFormModel& m) { m.AddEntry(*m.NewEntryDraft()); },
       .Titles = {"バックアップ1", "バックアップ3", "バックアップ2"}},
      {.Name = "duplicating twice numbers the second copy",
       .Rows = {{"A"}},
       .Command = [](TMainFormModel& m) { m.DuplicateRow(0); m.DuplicateRow(0); },
       .Titles = {"A", "コピー ～ A", "コピー(2) ～ A"}},
      {.Name = "Ctrl+Up at the top does nothing",
       .Rows = {{"A"}, {"B"}},
       .Command = [](TMainFormModel& m) { EXPECT_EQ(m.MoveUp(0), -1); },
       .Titles = {"A", "B"},
       .Changed = false},
      {.Name = "Ctrl+Down at the bottom does nothing",
       .Rows = {{"A"}, {"B"}},
       .Command = [](TMainFormModel& m) { EXPECT_EQ(m.MoveDown(1), -1); },
       .Titles = {"A", "B"},
       .Changed = false},
      {.Name = "Ctrl+Up and Ctrl+Down move one place",
       .Rows = {{"A"}, {"B"}, {"C"}},
       .Command = [](TMainFormModel& m) { EXPECT_EQ(m.MoveUp(2), 1); EXPECT_EQ(m.MoveDown(0), 1); },
       .Titles = {"C", "A", "B"}},
      {.Name = "dragging before a row and below the last",
       .Rows = {{"A"}, {"B"}, {"C"}},
       .Command = [](TMainFormModel& m) { EXPECT_EQ(m.MoveRow(0, 3), 2); EXPECT_EQ(m.MoveRow(2, 1), 1); },
       .Titles = {"B", "A", "C"}},
      {.Name = "a drop onto its own place is no change",
       .Rows = {{"A"}, {"B"}},
       .Command = [](TMainFormModel& m) { EXPECT_EQ(m.MoveRow(0, 1), -1); },
       .Titles = {"A", "B"},
       .Changed = false},
      {.Name = "deleting one row does not ask",
       .Rows = {{"A"}, {"B"}},
       .Command = [](TMainFormModel& m) { EXPECT_TRUE(m.DeleteRows({0})); },
       .Titles = {"B"}},
      {.Name = "a replace without a match is no change",
       .Rows = {{"A"}},
       .Command = [](TMainFormModel& m) { EXPECT_EQ(m.ReplacePaths(1, "/nowhere", "/x"), 0); },
       .Titles = {"A"},
       .Changed = false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TScriptedAsker asker;
    TMainFormModel model(asker, Info);
    for (const TEntry& e : c.Rows) model.AddEntry(*Make(e));
    // The flag is what the command makes it: start from a saved list.
    asker.Paths = {Temp / "table.lbk"};
    ASSERT_TRUE(model.SaveAs());
    ASSERT_FALSE(model.IsChange());
    // SaveAs asked for a path, so that question is cleared before the command runs.
    asker.Asked.clear();
    c.Command(model);
    TLines titles;
    for (int row = 0; row < model.Count(); ++row) titles.push_back(model.Entry(row).Title);
    EXPECT_EQ(titles, c.Titles);
    EXPECT_EQ(model.IsChange(), c.Changed);
    EXPECT_TRUE(asker.Asked.empty()) << "no command of the table asks";
  }
}

TEST_F(MainFormModelTest, DeletingSeveralRowsAsksOnce) {
  Add({{"A"}, {"B"}, {"C"}, {"D"}});
  Model.SetChecked(3, true);
  Asker.Answers = {TAskAnswer::aaNo};
  // Deleting several rows asks once, and the No answer keeps all four.
  EXPECT_FALSE(Model.DeleteRows({0, 2, 1}));
  EXPECT_EQ(Model.Count(), 4);
  Asker.Answers = {TAskAnswer::aaYes};
  // A repeated index is deleted once, so rows 0 to 2 go and D is left at row 0.
  EXPECT_TRUE(Model.DeleteRows({2, 0, 2, 1}));
  EXPECT_EQ(Titles(), TLines{"D"});
  EXPECT_TRUE(Model.IsChecked(0));  // the check went with its row
  EXPECT_EQ(Asker.Asked, (TLines{kAskDeleteEntries, kAskDeleteEntries}));
}

TEST_F(MainFormModelTest, PathReplaceIgnoresAsciiCaseInTheChosenFolderOnly) {
  Add({{"A", "/MNT/Old/src", "/mnt/old/dst"}, {"B", "/home/x", "/mnt/OLD/ü/mnt/old"}});
  // Type 1 works on the destination folder only and ignores ASCII case, so "/mnt/OLD" matches.
  // Every match in a folder is replaced, but the count is 2 for two folders, though B held two
  // matches. The non-ASCII ü is left as it is.
  EXPECT_EQ(Model.ReplacePaths(1, "/mnt/old", "/media/new"), 2);
  EXPECT_EQ(Model.Entry(0).InputSourceFolder, "/MNT/Old/src");
  EXPECT_EQ(Model.Entry(0).InputDestFolder, "/media/new/dst");
  EXPECT_EQ(Model.Entry(1).InputDestFolder, "/media/new/ü/media/new");
  EXPECT_EQ(Model.ReplacePaths(0, "/mnt/OLD", "/m"), 1);
  EXPECT_EQ(Model.Entry(0).InputSourceFolder, "/m/src");
  // Replacing by a text that holds the search text ends.
  EXPECT_EQ(Model.ReplacePaths(0, "/m", "/m/m"), 1);
  EXPECT_EQ(Model.Entry(0).InputSourceFolder, "/m/m/src");
  // The application data keeps the last replace type and replacement text.
  EXPECT_EQ(Model.AppData().ReplaceType, 0);
  EXPECT_EQ(Model.AppData().ReplaceAfterStr, "/m/m");
}

TEST_F(MainFormModelTest, DroppedFoldersAndFilesBecomeEntries) {
  std::filesystem::create_directories(Temp.Path() / "data/写真");
  WriteBytes(Temp / "data/memo.txt", "x");
  Add({{"バックアップ1"}});
  Asker.Paths = {"/backup/"};
  // Two dropped paths ask for the destination only once.
  EXPECT_EQ(Model.DropPaths({Temp / "data/写真/", Temp / "data/memo.txt"}), 2);
  EXPECT_EQ(Asker.Asked, TLines{kAskDropDestFolder});
  const TBackupInfo& folder = Model.Entry(1);
  // A dropped folder is named after itself. Its source is the folder without a trailing slash, and
  // its destination is the chosen folder plus the folder's name.
  EXPECT_EQ(folder.Title, "写真");
  EXPECT_EQ(folder.InputSourceFolder, Temp / "data/写真");
  EXPECT_EQ(folder.InputDestFolder, "/backup/写真");
  const TBackupInfo& file = Model.Entry(2);
  // A dropped file takes the lowest free title. Its parent folder becomes the source, the chosen
  // folder becomes the destination, and the file's own name becomes its only condition.
  EXPECT_EQ(file.Title, "バックアップ2");
  EXPECT_EQ(file.InputSourceFolder, Temp / "data");
  EXPECT_EQ(file.InputDestFolder, "/backup");
  EXPECT_EQ(file.SubJectFileCondition.ConditionList, TLines{"memo.txt"});
  EXPECT_TRUE(Model.IsChange());

  // A cancelled folder choice adds nothing; one dropped settings file is opened.
  EXPECT_EQ(Model.DropPaths({Temp / "data/写真"}), 0);
  const std::string lbk = WriteLbk("dropped.LBK", {{"X"}});
  // The list has changed, so opening the dropped .LBK first asks about unsaved changes. No
  // discards them, then the file opens.
  Asker.Answers = {TAskAnswer::aaNo};
  Model.DropPaths({lbk});
  EXPECT_EQ(Model.FileName(), lbk);
  EXPECT_EQ(Titles(), TLines{"X"});
}

TEST_F(MainFormModelTest, ADamagedFileIsShownUntitledAndSavingCannotOverwriteIt) {
  const std::string good = WriteLbk("good.lbk", {{"A"}, {"B"}, {"C"}});
  // Cut the file in the middle of its last entry.
  const std::string bytes = ReadBytes(good);
  // The first two bytes are the byte order mark. The cut keeps 10 characters from "[C]": "[C]" is
  // 3, "\r\n" is 2, "/src" is 4 and "\r" is 1, so the final "\n" of C's source line is lost.
  std::string text = Utf16LEToUtf8(bytes.substr(2));
  text.resize(text.find("[C]\r\n/src\r\n") + 10);
  const std::string damaged = Temp / "damaged.lbk";
  WriteBytes(damaged, "\xFF\xFE" + Utf8ToUtf16LE(text));
  const std::string damagedBytes = ReadBytes(damaged);

  Model.Open(good);
  // The failed open keeps the entries read before the damage. It clears the file name and the
  // caption, so Save cannot write over either file.
  EXPECT_THROW(Model.Open(damaged), TKivError);
  EXPECT_EQ(Titles(), (TLines{"A", "B"}));
  EXPECT_EQ(Model.FileName(), "");
  EXPECT_EQ(Model.Caption(), "KivBackup");

  // Ctrl+S asks for a name; cancelled, nothing is written anywhere.
  EXPECT_FALSE(Model.Save());
  EXPECT_EQ(Asker.Asked.size(), 1u);
  EXPECT_EQ(ReadBytes(damaged), damagedBytes);
  EXPECT_EQ(ReadBytes(good), bytes);
}

TEST_F(MainFormModelTest, UnsavedChangesFlows) {
  struct TCase {
    const char* Name;
    bool Titled;
    std::deque<TAskAnswer> Answers;
    std::deque<std::string> Paths = {};
    bool Refused = false;  // the disk refuses the write (a read-only file)
    bool GoesOn;
    bool ErrorShown = false;
  };
  const TCase cases[] = {
      {.Name = "Cancel stops", .Titled = true, .Answers = {TAskAnswer::aaCancel}, .GoesOn = false},
      {.Name = "No discards", .Titled = true, .Answers = {TAskAnswer::aaNo}, .GoesOn = true},
      {.Name = "Yes saves", .Titled = true, .Answers = {TAskAnswer::aaYes}, .GoesOn = true},
      {.Name = "Yes, untitled, save as chosen", .Titled = false, .Answers = {TAskAnswer::aaYes},
       .Paths = {"saved"}, .GoesOn = true},
      {.Name = "Yes, then save as cancelled", .Titled = false, .Answers = {TAskAnswer::aaYes},
       .Paths = {""}, .GoesOn = false},
      {.Name = "Yes, then the save fails", .Titled = true, .Answers = {TAskAnswer::aaYes},
       .Refused = true, .GoesOn = false, .ErrorShown = true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempDir temp;
    const std::string folder = temp / "files";
    std::filesystem::create_directories(folder);
    TScriptedAsker asker;
    TRefusingFileSystem disk;
    // Each case gets its own disk so that Refuse is set only where the case asks for it.
    TMainFormModel model(asker, Info, disk);
    if (c.Titled) {
      TBackupInfoList empty;
      TBackupInfoListFile file;
      file.FileName = folder + "/a.lbk";
      file.BackupInfoList = &empty;
      file.Write();
      model.Open(file.FileName);
    }
    model.AddEntry(*Make({"changed"}));
    for (const std::string& path : c.Paths) {
      // An empty path is passed on as empty to script a cancelled save dialog.
      asker.Paths.push_back(path.empty() ? path : folder + "/" + path);
    }
    asker.Answers = c.Answers;
    disk.Refuse = c.Refused;
    // The saved bytes are kept so the file can be checked as unchanged when nothing was saved.
    const std::string before = c.Titled ? ReadBytes(folder + "/a.lbk") : "";

    // NewFile goes on only after the changes are saved or discarded. A failed save shows an error
    // and stops.
    EXPECT_EQ(model.NewFile(), c.GoesOn);
    EXPECT_EQ(!asker.Errors.empty(), c.ErrorShown);
    EXPECT_EQ(model.Count(), c.GoesOn ? 0 : 1) << "a stopped command keeps the changes";
    EXPECT_EQ(model.IsChange(), !c.GoesOn);
    // The untitled case was given "saved" and is read back from saved.lbk, so the .lbk extension
    // is added on saving.
    if (c.GoesOn && c.Answers.front() == TAskAnswer::aaYes) {
      TBackupInfoList saved;
      TBackupInfoListFile file;
      file.FileName = folder + (c.Titled ? "/a.lbk" : "/saved.lbk");
      file.BackupInfoList = &saved;
      file.Read();
      EXPECT_EQ(saved.Count(), 1);
    } else if (c.Titled) {
      EXPECT_EQ(ReadBytes(folder + "/a.lbk"), before);
    }
  }
}

TEST_F(MainFormModelTest, PlaceholdersOfAFileAreAskedOnce) {
  // <INP> is matched in any letter case. One question covers every source and destination in the
  // file, and plain text replacement turns "/d/<inp>" into "/d//media/usb". The replacement sets
  // the change flag but keeps the file name.
  const std::string file = WriteLbk("inp.lbk", {{"A", "<INP>/a", "/d/<inp>"},
                                               {"B", "/s", "/x"},
                                               {"C", "<Inp>", "<INP>/c"}});
  Asker.Paths = {"/media/usb"};
  Model.Open(file);
  EXPECT_EQ(Asker.Asked, TLines{kAskSourcePath});
  EXPECT_EQ(Model.Entry(0).InputSourceFolder, "/media/usb/a");
  EXPECT_EQ(Model.Entry(0).InputDestFolder, "/d//media/usb");
  EXPECT_EQ(Model.Entry(2).InputSourceFolder, "/media/usb");
  EXPECT_EQ(Model.Entry(2).InputDestFolder, "/media/usb/c");
  EXPECT_TRUE(Model.IsChange());
  EXPECT_EQ(Model.FileName(), file);

  // Cancelled: the rest keep their placeholders; a destination alone asks its own text.
  const std::string dest = WriteLbk("dest.lbk", {{"A", "/s", "<INP>"}, {"B", "<INP>", "/d"}});
  Asker.Asked.clear();
  // Here the first placeholder sits in a destination, so the destination question is asked. With
  // no path scripted it is cancelled, so every placeholder stays and nothing counts as changed.
  Model.Open(dest);
  EXPECT_EQ(Asker.Asked, TLines{kAskDestPath});
  EXPECT_EQ(Model.Entry(0).InputDestFolder, "<INP>");
  EXPECT_EQ(Model.Entry(1).InputSourceFolder, "<INP>");
  EXPECT_FALSE(Model.IsChange());
}

TEST_F(MainFormModelTest, ARunLocksTheListAndRefusesClosing) {
  Add({{"A"}, {"B"}});
  // While a run is on, every list change returns -1 or false, and New, drop, close and end of
  // session are refused without asking anything.
  Model.SetBackuping(true);
  EXPECT_EQ(Model.AddEntry(*Make({"C"})), -1);
  EXPECT_FALSE(Model.DeleteRows({0}));
  EXPECT_EQ(Model.DuplicateRow(0), -1);
  EXPECT_EQ(Model.MoveDown(0), -1);
  EXPECT_EQ(Model.ReplacePaths(0, "/", "x"), -1);
  EXPECT_FALSE(Model.ReplaceEntry(0, *Make({"Z"})));
  EXPECT_FALSE(Model.NewFile());
  EXPECT_EQ(Model.DropPaths({Temp / "program"}), 0);
  EXPECT_EQ(Model.QueryClose(false), TCloseDecision::cdStay);
  EXPECT_FALSE(Model.QueryEndSession());
  EXPECT_EQ(Titles(), (TLines{"A", "B"}));
  EXPECT_TRUE(Asker.Asked.empty());
  for (const char* name : {"AddItem", "DellItem", "PathReplaceItem", "MoveUpItem", "OpenItem",
                           "ExitItem", "BackupStartItem"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(Model.CommandState(name, true, 1, false).Enabled);
  }
  EXPECT_TRUE(Model.CommandState("SaveItem", true, 1, false).Enabled);

  // Once the run ends, closing asks again. With true and the answer No, the window minimizes;
  // Cancel keeps it.
  Model.SetBackuping(false);
  Asker.Answers = {TAskAnswer::aaNo};
  EXPECT_EQ(Model.QueryClose(true), TCloseDecision::cdMinimize);
  Asker.Answers = {TAskAnswer::aaCancel};
  EXPECT_EQ(Model.QueryClose(false), TCloseDecision::cdStay);
}

TEST_F(MainFormModelTest, OpenRememberesTheFileAndStartReopensIt) {
  const std::string file = WriteLbk("仕事.lbk", {{"A"}});
  Model.Start(false);
  Asker.Paths = {file};
  // The open dialog starts in the program folder. The caption takes the file name without its
  // extension, the data path becomes the file's folder with a trailing slash, and the file enters
  // the history.
  ASSERT_TRUE(Model.OpenCommand());
  EXPECT_EQ(Asker.Asked, TLines{"open:" + (Temp / "program")});
  EXPECT_EQ(Model.Caption(), "KivBackup [仕事]");
  EXPECT_EQ(Model.AppData().DataFilePath, Temp.Path().string() + "/");
  EXPECT_EQ(Model.History().Items(), TLines{file});

  TScriptedAsker asker;
  TMainFormModel next(asker, Info);
  // A second model on the same program folder reopens the last file at start.
  next.Start(false);
  EXPECT_EQ(next.FileName(), file);
  EXPECT_EQ(next.History().Items(), TLines{file});

  // A last file that has gone starts an empty, untitled window.
  std::filesystem::remove(file);
  TMainFormModel gone(asker, Info);
  gone.Start(false);
  EXPECT_EQ(gone.FileName(), "");
  EXPECT_EQ(gone.Count(), 0);

  // A recent file that has gone is offered for removal.
  asker.Answers = {TAskAnswer::aaYes};
  // Answering Yes to the question about a missing recent file drops it from the history, and the
  // open fails.
  EXPECT_FALSE(gone.OpenRecent(file));
  EXPECT_EQ(gone.History().Count(), 0);
}

TEST_F(MainFormModelTest, AnUnreadableStateFileStillOpensTheWindow) {
  const std::string ini = Temp / "program/KivBackup.ini";
  WriteBytes(ini, "[ToolBar]\r\nIcon=24\r\n");
  TRefusingFileSystem disk;
  // The ini asks for icon size 24, but it cannot be read, so the default 16 applies and the data
  // path falls back to the program folder.
  disk.UnreadablePath = ini;
  TMainFormModel model(Asker, Info, disk);
  model.Start(false);
  EXPECT_EQ(Asker.Errors.size(), 1u) << "told once, though the recent files share the file";
  EXPECT_EQ(model.AppData().ToolBarImageSize, 16);
  EXPECT_EQ(model.AppData().DataFilePath, Temp / "program/");
}

TEST_F(MainFormModelTest, EndOfSessionSavesAnUntitledListIntoTheDocuments) {
  Add({{"A"}});
  const std::string documents = Temp / "home";
  std::filesystem::create_directories(documents);
  ASSERT_TRUE(Model.QueryEndSession());
  // An untitled list is saved as $$Backup$$.lbk in the given folder, the change flag clears, and
  // the state file is written.
  Model.EndSession(documents);
  EXPECT_TRUE(std::filesystem::exists(documents + "/$$Backup$$.lbk"));
  EXPECT_FALSE(Model.IsChange());
  EXPECT_TRUE(std::filesystem::exists(Temp / "program/KivBackup.ini"));
}

TEST_F(MainFormModelTest, FeatureLinesInPanelOrder) {
  auto entry = Make({"A"});
  entry->IsCipher = true;
  entry->IsSourceNetworkLogin = true;
  entry->BackupCondition.IsMirroring = true;
  entry->SubJectFolderCondition.NoConditionList = {"tmp"};
  Model.AddEntry(*entry);
  // The lines follow the panel's order, not the order the flags were set, and subfolders are
  // listed for a default entry.
  EXPECT_EQ(Model.FeatureLines(0),
            (TLines{"サブフォルダ", "ミラーリング", "ログイン", "除外フォルダ", "暗号化"}));
}

}  // namespace
}  // namespace kiv
