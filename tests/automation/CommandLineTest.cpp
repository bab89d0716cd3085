/*
 * Tests the command-line parser and the code that acts on what it parses. ParseCommandLine turns
 * arguments into a TCommandLineOptions. The queries Actions, EndsProgram, IsUnattended and
 * RunSettingsFile derive a run plan from those options, and ExecuteCommandLine carries the plan
 * out through a TCommandLineServices made of callbacks. Most tests are tables: each row builds its
 * expected result, swaps "$T" for a per-test temporary folder, and compares with EXPECT_EQ, which
 * prints options through PrintTo. Later tests cover how ChooseProgramPlaces and IsAppDataWanted
 * pick the data and work folders, and what WindowRunOf hands to the window program.
 */
#include "automation/CommandLine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>

#include "TestSupport.h"
#include "automation/CommandLineRun.h"
#include "platform/KivError.h"

namespace kiv {

// Readable failures: every field that differs from a fresh object.
void PrintTo(const TCommandLineOptions& o, std::ostream* out) {
  // A boolean prints only when it is true, as its label and a space, so false fields add nothing
  // to the output.
  auto flag = [out](const char* name, bool value) {
    if (value) *out << name << ' ';
  };
  // An engaged optional prints even when it is empty, as Name="", so an empty value stays
  // distinguishable from an unset one; the FILELISTDB case depends on that.
  auto text = [out](const char* name, const std::optional<std::string>& value) {
    if (value) *out << name << "=\"" << *value << "\" ";
  };
  // Each element is quoted, so an empty argument still shows as "" inside the brackets instead of
  // vanishing.
  auto list = [out](const char* name, const std::vector<std::string>& values) {
    if (values.empty()) return;
    *out << name << "=[";
    for (const std::string& v : values) *out << '"' << v << "\" ";
    *out << "] ";
  };
  *out << "{ ";
  flag("AppDataFolder", o.IsAppDataFolder);
  flag("Auto", o.IsAuto);
  flag("Backup", o.IsBackup);
  flag("Preview", o.IsPreview);
  flag("WinExit", o.IsWinExit);
  flag("WinStand", o.IsWinStand);
  flag("WinHiber", o.IsWinHiber);
  flag("WinReboot", o.IsWinReboot);
  flag("WinLogoff", o.IsWinLogoff);
  flag("ResetFileListDB", o.IsResetFileListDB);
  flag("Associate", o.IsAssociate);
  flag("WinMin", o.IsWinMin);
  flag("TaskTray", o.IsTaskTray);
  text("RunFileName", o.RunFileName);
  flag("Env", o.IsEnv);
  // EnvFileName is a plain string, not an optional, so emptiness is the only sign that it is unset
  // and it is printed by hand.
  if (!o.EnvFileName.empty()) *out << "EnvFileName=\"" << o.EnvFileName << "\" ";
  text("WorkDir", o.WorkDir);
  text("FileListDBFileName", o.FileListDBFileName);
  // Several labels are shorter than the field they print, so map a label back through this list
  // rather than by its spelling.
  flag("SilentMemSave", o.IsSilentMemorySavingBackup);
  flag("DestNoCheck", o.IsDestDriveExistNoCheck);
  flag("DestDuplicateNoCheck", o.IsDestDuplicateNoCheck);
  flag("ACLCopy", o.IsACLCopy);
  flag("CreationTimeCopy", o.IsFileCreationTimeCopy);
  flag("FolderAttributeCopy", o.IsFolderAttributeCopy);
  flag("MirroringGeneration", o.IsMirroringOverrideHistory);
  flag("OfflineFileCheck", o.IsOfflineFileCheck);
  flag("VolumeLockCheck", o.IsVolumeLockCheck);
  flag("NoResult", o.IsNoResult);
  flag("SimpleResult", o.IsSimpleResult);
  list("SettingsFiles", o.SettingsFiles);
  list("Ignored", o.IgnoredArguments);
  list("Unknown", o.UnknownOptions);
  *out << '}';
}

namespace {

using test::TTempDir;
using test::WriteBytes;

// "$T" in a case stands for the temporary folder, which holds the settings file "a.lbk"
// and the folder "sub".
std::string Expand(std::string text, const std::string& dir) {
  // Each search restarts after the inserted folder text, so a "$T" inside dir itself is never
  // replaced again and the loop ends; "$T/a.lbk" with dir "/tmp/x" gives "/tmp/x/a.lbk".
  for (std::string::size_type at = text.find("$T"); at != std::string::npos;
       at = text.find("$T", at + dir.size())) {
    text.replace(at, 2, dir);
  }
  return text;
}

// One row of the parse table; Name is streamed with a failure to identify the row.
struct TParseCase {
  const char* Name;
  std::vector<std::string> Arguments;
  // Sets on a fresh object what the arguments should set; Dir is the temporary folder.
  std::function<void(TCommandLineOptions&, const std::string& dir)> Expect;
};

TEST(CommandLineTest, ParsesEveryOptionForm) {
  using O = TCommandLineOptions;
  using S = const std::string&;
  // Each row lists arguments and a lambda that sets, on a default object, exactly the fields those
  // arguments should change; any other field must stay at its default.
  const std::vector<TParseCase> cases = {
      // Prefix matching in table order, any case, "-" and "/" forms.
      {"plain name", {"/AUTO"}, [](O& o, S) { o.IsAuto = true; }},
      {"lower case dash", {"-auto"}, [](O& o, S) { o.IsAuto = true; }},
      {"longer word is the name without value", {"/AUTOMATIC"}, [](O& o, S) { o.IsAuto = true; }},
      {"longer word keeps no value", {"/WINEXITNOW:/x.lbk"}, [](O& o, S) { o.IsWinExit = true; }},
      {"prefix match", {"/BackupNow"}, [](O& o, S) { o.IsBackup = true; }},
      {"ENV prefix", {"-ENVIRONMENT"}, [](O& o, S) { o.IsEnv = true; }},
      {"longer names are not shadowed",
       {"/DESTDUPLICATENOCHECK", "/RESETFILELISTDB:/db/F.his", "/noresults"},
       [](O& o, S) {
         // Every argument sets only its own field: IsDestDriveExistNoCheck stays false, and
         // "/noresults" reaches IsNoResult by prefix.
         o.IsDestDuplicateNoCheck = true;
         o.IsResetFileListDB = true;
         // RESETFILELISTDB's value also names the database file.
         o.FileListDBFileName = "/db/F.his";
         o.IsNoResult = true;
       }},
      // Values keep their case and every byte; "/" splits options from absolute paths.
      {"value with absolute path", {"/AUTO:/home/u/a.lbk"},
       [](O& o, S) {
         o.IsAuto = true;
         // Everything after the first colon is the value, so the value's leading "/" is kept and
         // not read as a second option.
         o.RunFileName = "/home/u/a.lbk";
       }},
      {"value case kept", {"/auto:/Home/U/Mixed.LBK"},
       [](O& o, S) {
         o.IsAuto = true;
         o.RunFileName = "/Home/U/Mixed.LBK";
       }},
      {"dash with relative value", {"-Preview:Sub/Backup Set.lbk"},
       [](O& o, S) {
         o.IsPreview = true;
         o.RunFileName = "Sub/Backup Set.lbk";
       }},
      {"non-ASCII value", {"/BACKUP:/データ/バックアップ.lbk"},
       [](O& o, S) {
         o.IsBackup = true;
         o.RunFileName = "/データ/バックアップ.lbk";
       }},
      {"colon inside value", {"/AUTO:/a:b/c.lbk"},
       [](O& o, S) {
         o.IsAuto = true;
         // Only the first colon splits the argument: "/AUTO:/a:b/c.lbk" gives the value
         // "/a:b/c.lbk".
         o.RunFileName = "/a:b/c.lbk";
       }},
      {"existing absolute file", {"$T/a.lbk"},
       [](O& o, S dir) { o.SettingsFiles = {dir + "/a.lbk"}; }},
      {"missing absolute file", {"/home/u/missing.lbk", "/home/u:x/a.lbk"},
       [](O& o, S) { o.IgnoredArguments = {"/home/u/missing.lbk", "/home/u:x/a.lbk"}; }},
      {"folder is no settings file", {"$T/sub"},
       [](O& o, S dir) { o.IgnoredArguments = {dir + "/sub"}; }},
      {"files and options mixed", {"$T/a.lbk", "/WINMIN", "$T/nothing.lbk", "$T/a.lbk"},
       [](O& o, S dir) {
         o.IsWinMin = true;
         // Settings files keep argument order and duplicates, and options between them change
         // nothing.
         o.SettingsFiles = {dir + "/a.lbk", dir + "/a.lbk"};
         o.IgnoredArguments = {dir + "/nothing.lbk"};
       }},
      // Missing values.
      {"run option without value", {"/BACKUP", "/AUTO:"},
       [](O& o, S) {
         // An empty value after the colon leaves RunFileName unset, just as no value does.
         o.IsBackup = true;
         o.IsAuto = true;
       }},
      {"WORKDIR without value has no effect", {"/WORKDIR", "-WORKDIR:"}, [](O&, S) {}},
      {"WORKDIR with value", {"/WorkDir:/tmp/Work Dir"},
       [](O& o, S) { o.WorkDir = "/tmp/Work Dir"; }},
      {"FILELISTDB without value empties it", {"/FILELISTDB:/a.his", "/FILELISTDB"},
       [](O& o, S) { o.FileListDBFileName = ""; }},
      {"FILELISTDB with value", {"-filelistdb:/x/My.his"},
       [](O& o, S) { o.FileListDBFileName = "/x/My.his"; }},
      {"RESETFILELISTDB without value keeps the database",
       {"/FILELISTDB:/a.his", "/RESETFILELISTDB"},
       [](O& o, S) {
         // RESETFILELISTDB without a value leaves an earlier FILELISTDB name in place.
         o.FileListDBFileName = "/a.his";
         o.IsResetFileListDB = true;
       }},
      {"ENV with value", {"/ENV:/etc/Kiv.env"},
       [](O& o, S) {
         o.IsEnv = true;
         // ENV's value lands in the plain EnvFileName string.
         o.EnvFileName = "/etc/Kiv.env";
       }},
      // One shared settings file: the last value given wins.
      {"last value wins", {"/BACKUP:/a.lbk", "/AUTO:/b.lbk"},
       [](O& o, S) {
         o.IsBackup = true;
         o.IsAuto = true;
         // Run and power options share one RunFileName, so the later "/b.lbk" replaces "/a.lbk".
         o.RunFileName = "/b.lbk";
       }},
      {"later option without value keeps it", {"/WINEXIT:/a.lbk", "/AUTO", "/WINLOGOFF"},
       [](O& o, S) {
         o.IsWinExit = true;
         o.IsAuto = true;
         o.IsWinLogoff = true;
         // Options without a value do not clear a name set earlier.
         o.RunFileName = "/a.lbk";
       }},
      {"every power option shares it",
       {"/WINSTAND:/s.lbk", "/WINHIBER:/h.lbk", "/WINREBOOT:/r.lbk"},
       [](O& o, S) {
         o.IsWinStand = true;
         o.IsWinHiber = true;
         o.IsWinReboot = true;
         o.RunFileName = "/r.lbk";
       }},
      // Switches.
      {"every switch",
       {"/SILENTMEMSAVE", "/WINMIN", "/TASKTRAY", "/DESTNOCHECK", "/DESTDUPLICATENOCHECK",
        "/ACLCOPY", "/CREATIONTIMECOPY", "/FOLDERATTRIBUTECOPY", "/MIRRORINGGENERATION",
        "/OFFLINEFILECHECK", "/VOLUMELOCKCHECK", "/NORESULT", "/SIMPLERESULT", "/ASSOCIATE"},
       [](O& o, S) {
         // Several fields differ from their option's spelling, e.g. MIRRORINGGENERATION sets
         // IsMirroringOverrideHistory.
         o.IsSilentMemorySavingBackup = true;
         o.IsWinMin = true;
         o.IsTaskTray = true;
         o.IsDestDriveExistNoCheck = true;
         o.IsDestDuplicateNoCheck = true;
         o.IsACLCopy = true;
         o.IsFileCreationTimeCopy = true;
         o.IsFolderAttributeCopy = true;
         o.IsMirroringOverrideHistory = true;
         o.IsOfflineFileCheck = true;
         o.IsVolumeLockCheck = true;
         o.IsNoResult = true;
         o.IsSimpleResult = true;
         o.IsAssociate = true;
       }},
      // APPDATAFOLDER is looked for on its own, on its first 13 characters.
      {"APPDATAFOLDER", {"-appdatafolder", "/APPDATAFOLDER:x"},
       [](O& o, S) { o.IsAppDataFolder = true; }},
      {"APPDATA is too short", {"/APPDATA"}, [](O& o, S) { o.UnknownOptions = {"/APPDATA"}; }},
      // Nothing to match: the options are the launcher's to refuse, the empty argument
      // names no file.
      {"unknown and empty arguments", {"/NOSUCH", "-", "/", "", "--AUTO"},
       [](O& o, S) {
         // A bare marker or a doubled one counts as an unknown option, while the empty string has
         // no marker and is only ignored.
         o.UnknownOptions = {"/NOSUCH", "-", "/", "--AUTO"};
         o.IgnoredArguments = {""};
       }},
  };

  TTempDir dir;
  const std::string root = dir.Path().string();
  WriteBytes(root + "/a.lbk", "settings");
  // The folder exists only for the row checking that a folder is no settings file.
  std::filesystem::create_directory(root + "/sub");

  for (const TParseCase& c : cases) {
    std::vector<std::string> arguments;
    for (const std::string& argument : c.Arguments) arguments.push_back(Expand(argument, root));
    TCommandLineOptions expected;
    // Expect receives the same root, so expected paths match the expanded arguments byte for byte.
    c.Expect(expected, root);
    // Needs operator== on TCommandLineOptions; PrintTo shows both sides on a mismatch.
    EXPECT_EQ(ParseCommandLine(arguments), expected) << c.Name;
  }
}

// The argc/argv form must drop argv[0]; otherwise the program path, a missing absolute path, would
// appear in IgnoredArguments.
TEST(CommandLineTest, MainArgumentsSkipTheProgramName) {
  const char* argv[] = {"/usr/bin/KivBackup", "/WINMIN", "/SILENTMEMSAVE"};
  // The count includes the program name.
  TCommandLineOptions options = ParseCommandLine(3, argv);
  EXPECT_TRUE(options.IsWinMin);
  EXPECT_TRUE(options.IsSilentMemorySavingBackup);
  EXPECT_TRUE(options.IgnoredArguments.empty());
}

// The actions run in a fixed order whatever the order of the arguments.
TEST(CommandLineTest, ActionsRunInFixedOrder) {
  struct TCase {
    std::vector<std::string> Arguments;
    std::vector<TCommandLineAction> Actions;
    bool EndsProgram;
    bool IsUnattended;
  };
  // Order is reset, tray, minimize, backup or preview, auto, then the power actions. PREVIEW
  // displaces BACKUP. WINMIN and TASKTRAY alone do not end the program, while ASSOCIATE ends it
  // with no action. Any BACKUP or PREVIEW makes a run attended.
  const std::vector<TCase> cases = {
      {{"/NORESULT", "/ACLCOPY"}, {}, false, false},
      {{"/WINMIN", "/TASKTRAY"}, {caTaskTray, caWinMin}, false, false},
      {{"/ASSOCIATE"}, {}, true, false},
      {{"/AUTO"}, {caAuto}, true, true},
      {{"/WINLOGOFF", "/WINEXIT", "/AUTO", "/BACKUP", "/RESETFILELISTDB", "/WINMIN", "/TASKTRAY",
        "/WINREBOOT", "/WINHIBER", "/WINSTAND"},
       {caResetFileListDB, caTaskTray, caWinMin, caBackup, caAuto, caWinExit, caWinStand,
        caWinHiber, caWinReboot, caWinLogoff},
       true,
       false},
      {{"/BACKUP", "/PREVIEW"}, {caPreview}, true, false},
      {{"/AUTO", "/RESETFILELISTDB"}, {caResetFileListDB, caAuto}, true, true},
      {{"/RESETFILELISTDB", "/PREVIEW"}, {caResetFileListDB, caPreview}, true, false},
      {{"/WINHIBER", "/WINMIN"}, {caWinMin, caWinHiber}, true, true},
  };
  for (const TCase& c : cases) {
    // The trace names only the first argument, which is not unique: "/AUTO" starts two rows.
    SCOPED_TRACE(c.Arguments.front());
    TCommandLineOptions options = ParseCommandLine(c.Arguments);
    EXPECT_EQ(options.Actions(), c.Actions);
    EXPECT_EQ(options.EndsProgram(), c.EndsProgram);
    EXPECT_EQ(options.IsUnattended(), c.IsUnattended);
  }
}

// A run without a named file uses the last used one; a file that does not exist skips the
// run (empty result) instead of failing.
TEST(CommandLineTest, RunSettingsFileFallsBackAndSkipsMissingFiles) {
  TTempDir dir;
  const std::string named = dir / "Named.lbk";
  const std::string last = dir / "last.lbk";
  WriteBytes(named, "x");
  WriteBytes(last, "x");
  // Never written, so it stays missing.
  const std::string missing = dir / "missing.lbk";

  struct TCase {
    std::string Argument;
    std::string LastUsed;
    std::string Expected;
  };
  // A named file that is missing gives "" with no fallback to the last used one. A missing or
  // empty last-used name also gives "". A folder, or a name differing only in case, does not
  // match. A plain file argument is used directly.
  const std::vector<TCase> cases = {
      {"/AUTO:" + named, last, named},
      {"/AUTO", last, last},
      {"/AUTO:" + missing, last, ""},
      {"/WINEXIT", missing, ""},
      {"/WINEXIT", "", ""},
      {"/AUTO:" + dir.Path().string(), last, ""},  // a folder is not a settings file
      {"/AUTO:" + dir / "named.lbk", last, ""},     // names are case-sensitive
      {last, "", last},                              // the file the command line opened
  };
  for (const TCase& c : cases) {
    // The braces build a one-element argument vector.
    EXPECT_EQ(ParseCommandLine({c.Argument}).RunSettingsFile(c.LastUsed), c.Expected)
        << c.Argument << " / " << c.LastUsed;
  }
}

// One run scenario for the recording services below.
struct TRunCase {
  const char* Name;
  std::vector<std::string> Arguments;  // "$T" is the temporary folder
  std::vector<std::string> Steps;      // what the services were asked, in order
  int Status;
  // Every fake Run returns this, so a row can simulate failed files.
  int RunStatus = kExitSuccess;        // what each run gives
  // When set, the fake PowerAction throws after recording its step.
  bool IsPowerRefused = false;
};

// What a command line runs, through the real parser: options add up in their fixed order,
// a plain settings file is the file of options without one, power actions wait three
// seconds first (suspend too) and happen even without a run, and options this build
// cannot carry out are named instead of dropped.
TEST(CommandLineTest, WhatACommandLineRuns) {
  // The notice expected whenever a window would be needed; steps compare by prefix, so only the
  // start must match.
  const std::string window = "notice この版では画面を表示できません";
  // Rows show that AUTO together with a power option runs the file twice, and that a missing file
  // still reaches the wait and power steps. Unsupported options are noticed before the run, in
  // argument order, though CREATIONTIMECOPY draws no notice. Options needing a window run nothing.
  const std::vector<TRunCase> cases = {
      {"plain file with switches and AUTO", {"$T/a.lbk", "-WINMIN", "-TASKTRAY", "-AUTO"},
       {"run a.lbk"}, kExitSuccess},
      {"AUTO without value, then the file", {"-AUTOMATIC", "$T/a.lbk"}, {"run a.lbk"}, kExitSuccess},
      {"a named file wins over a plain one", {"/AUTO:$T/b.lbk", "$T/a.lbk"}, {"run b.lbk"},
       kExitSuccess},
      {"rebuild, then run", {"-RESETFILELISTDB:$T/db.his", "-AUTO:$T/a.lbk"},
       {"rebuild a.lbk", "run a.lbk"}, kExitSuccess},
      {"rebuild alone", {"$T/a.lbk", "/RESETFILELISTDB"}, {"rebuild a.lbk"}, kExitSuccess},
      {"suspend waits too", {"-WINSTAND:$T/a.lbk"}, {"run a.lbk", "wait 3000", "power 1"},
       kExitSuccess},
      {"AUTO and a power option run twice",
       {"-WINEXIT", "-AUTO:$T/a.lbk"},
       {"run a.lbk", "run a.lbk", "wait 3000", "power 0"}, kExitSuccess},
      {"missing file: no run, the power action still comes", {"-WINREBOOT:$T/none.lbk"},
       {"notice バックアップ設定ファイルが見つかりません", "wait 3000", "power 3"}, kExitCannotRun},
      {"failed files give status 1", {"-AUTO:$T/a.lbk", "-WINLOGOFF"},
       {"run a.lbk", "run a.lbk", "wait 3000", "power 4"}, kExitFilesFailed, kExitFilesFailed},
      {"a refused power action gives status 1", {"-WINHIBER:$T/a.lbk"},
       {"run a.lbk", "wait 3000", "power 2", "notice 休止状態に移行できませんでした。"},
       kExitFilesFailed, kExitSuccess, true},
      {"options this build cannot carry out are named",
       {"-ACLCOPY", "-AUTO:$T/a.lbk", "-OFFLINEFILECHECK", "-VOLUMELOCKCHECK", "-CREATIONTIMECOPY"},
       {"notice オプション「ACLCOPY」", "notice オプション「OFFLINEFILECHECK」",
        "notice オプション「VOLUMELOCKCHECK」", "run a.lbk"},
       kExitSuccess},
      {"a window is asked for: nothing runs", {"-BACKUP:$T/a.lbk", "-AUTO"}, {window}, kExitNoWindow},
      {"nothing that ends the program", {"$T/a.lbk", "-WINMIN"}, {window}, kExitNoWindow},
  };
  TTempDir dir;
  const std::string root = dir.Path().string();
  WriteBytes(root + "/a.lbk", "settings");
  WriteBytes(root + "/b.lbk", "settings");
  for (const TRunCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> arguments;
    for (const std::string& argument : c.Arguments) arguments.push_back(Expand(argument, root));
    std::vector<std::string> steps;
    // Keeps the text after the last slash; with no slash, rfind gives npos and npos + 1 wraps to
    // 0, keeping the whole string.
    const auto name = [](const std::string& path) { return path.substr(path.rfind('/') + 1); };
    TCommandLineServices services;
    // Each fake appends a readable step, so the test checks both which services were called and in
    // what order.
    services.RebuildFileListDB = [&](const std::string& file) {
      steps.push_back("rebuild " + name(file));
      return kExitSuccess;
    };
    services.Run = [&](const std::string& file) {
      steps.push_back("run " + name(file));
      return c.RunStatus;
    };
    services.Wait = [&](int milliseconds) { steps.push_back("wait " + std::to_string(milliseconds)); };
    services.PowerAction = [&](TPowerAction action) {
      steps.push_back("power " + std::to_string(static_cast<int>(action)));
      // The step is recorded before the throw, so "power 2" precedes the notice that carries the
      // exception's message.
      if (c.IsPowerRefused) throw EPowerActionError("休止状態に移行できませんでした。");
    };
    services.Notice = [&](const std::string& line) {
      std::string text = line;
      // Drops the fixed 11-character program prefix so rows compare only the message.
      if (text.starts_with("KivBackup: ")) text = text.substr(11);
      steps.push_back("notice " + text);
    };
    EXPECT_EQ(ExecuteCommandLine(ParseCommandLine(arguments), services), c.Status);
    // ASSERT returns from the whole test, so a wrong step count skips the remaining rows.
    ASSERT_EQ(steps.size(), c.Steps.size()) << ::testing::PrintToString(steps);
    for (size_t i = 0; i < steps.size(); ++i) {
      // rfind with position 0 is a prefix test: the expected step only has to begin the recorded
      // one.
      EXPECT_EQ(steps[i].rfind(c.Steps[i], 0), 0u) << steps[i];
    }
  }
}

// Application-data mode: the per-user folder is made and becomes the work folder; a
// "WORKDIR" value names the work folder in either mode; a folder that cannot be made
// leaves the program in normal mode, saying why.
TEST(CommandLineTest, ProgramPlacesOfTheApplicationDataMode) {
  TTempDir dir;
  const std::string root = dir.Path().string();
  // A regular file, so "file/c5" below cannot be created as a folder.
  WriteBytes(root + "/file", "x");
  struct TCase {
    const char* Name;
    std::vector<std::string> Arguments;
    bool IsWanted;
    std::string ConfigHome;
    bool IsAppDataFolder;
    std::string WorkDir;  // "$A" is the application-data folder
  };
  // Each row has its own config home, so a folder created by one row cannot satisfy a later one.
  const std::vector<TCase> cases = {
      {"portable copy", {"-AUTO"}, false, root + "/c1", false, ""},
      {"asked for", {"-APPDATAFOLDER"}, true, root + "/c2", true, "$A"},
      {"installed, with a work folder", {"-WORKDIR:/w"}, true, root + "/c3", true, "/w"},
      {"portable, with a work folder", {"-WORKDIR:/w"}, false, root + "/c4", false, "/w"},
      {"the folder cannot be made", {"-APPDATAFOLDER"}, true, root + "/file/c5", false, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Only XDG_CONFIG_HOME answers, with the row's folder; every other variable reads as empty.
    TLinuxSystemInfo systemInfo(
        [&c](const std::string& name) { return name == "XDG_CONFIG_HOME" ? c.ConfigHome : ""; },
        root);
    // Where the data folder is expected under the config home.
    const std::string folder = c.ConfigHome + "/Trellmoor/KivBackup";
    std::string notice;
    const TProgramPlaces places = ChooseProgramPlaces(
        ParseCommandLine(c.Arguments), c.IsWanted, TFileSystem::Default(), systemInfo, &notice);
    EXPECT_EQ(places.IsAppDataFolder, c.IsAppDataFolder);
    EXPECT_EQ(places.AppDataFolder, c.IsAppDataFolder ? folder : "");
    EXPECT_EQ(places.WorkDir, c.WorkDir == "$A" ? folder : c.WorkDir);
    // Checks the disk as well: the folder exists exactly when the mode was taken.
    EXPECT_EQ(std::filesystem::is_directory(folder), c.IsAppDataFolder);
    // A notice is expected only when the mode was wanted but could not be set up.
    EXPECT_EQ(notice.empty(), c.IsAppDataFolder || !c.IsWanted) << notice;
  }
}

// The program keeps its files beside itself only where it may write them: the question
// goes to the file system (here a wrapper that answers for the program folder).
TEST(CommandLineTest, ApplicationDataModeIsWantedWhereTheProgramFolderIsNotWritable) {
  // Overrides only IsWritable, records each path asked, and leaves every other call to the wrapped
  // default file system.
  class TAnswers : public TFileSystemWrapper {
   public:
    using TFileSystemWrapper::TFileSystemWrapper;
    bool IsWritable(const std::string& path) override {
      Asked.push_back(path);
      return IsProgramFolderWritable;
    }
    bool IsProgramFolderWritable = true;
    std::vector<std::string> Asked;
  } fileSystem(TFileSystem::Default());
  TLinuxSystemInfo systemInfo([](const std::string&) { return std::string(); }, "/home/kiv");
  const struct {
    std::vector<std::string> Arguments;
    bool IsWritable;
    bool IsWanted;
  } cases[] = {
      {{"-AUTO"}, true, false},
      {{"-AUTO"}, false, true},
      {{"-APPDATAFOLDER"}, true, true},
  };
  for (const auto& c : cases) {
    fileSystem.IsProgramFolderWritable = c.IsWritable;
    // APPDATAFOLDER makes the mode wanted even where the program folder is writable.
    EXPECT_EQ(IsAppDataWanted(ParseCommandLine(c.Arguments), systemInfo, fileSystem), c.IsWanted);
  }
  // Only the first question is checked; it must be about the program folder.
  EXPECT_EQ(fileSystem.Asked.front(), systemInfo.ProgramFolder());
}

// Defaults describe a plain visible run: result view on, every other switch off; rows set fields
// positionally in this order.
struct TWindowRunCase {
  const char* Title;
  std::vector<std::string> Arguments;
  bool IsRun;
  bool IsPreview = false;
  bool IsResultView = true;
  bool IsSimpleResult = false;
  bool IsMemorySaving = false;
  bool IsWinMin = false;
  bool IsTaskTray = false;
};

// What KivBackup hands to the window program (it never runs these itself) and what the
// window reads from it: which file runs visibly and how the run starts and ends.
TEST(CommandLineTest, WhatTheWindowProgramRuns) {
  TTempDir dir;
  const std::string file = dir / "a.lbk";
  WriteBytes(file, "x");
  const TWindowRunCase cases[] = {
      {"-BACKUP:file", {"-BACKUP:" + file}, true},
      {"file -BACKUP", {file, "-BACKUP"}, true},
      {"file /BACKUPNOW -NORESULT", {file, "/BACKUPNOW", "-NORESULT"}, true, false, false},
      {"-PREVIEW -SIMPLERESULT -SILENTMEMSAVE", {"-PREVIEW:" + file, "-SIMPLERESULT", "-SILENTMEMSAVE"},
       true, true, true, true, true},
      {"file -WINMIN -TASKTRAY: no run", {file, "-WINMIN", "-TASKTRAY"}, false, false, true, false,
       false, true, true},
  };
  for (const TWindowRunCase& c : cases) {
    SCOPED_TRACE(c.Title);
    const TCommandLineOptions options = ParseCommandLine(c.Arguments);
    EXPECT_FALSE(options.IsUnattended());  // KivBackup execs the window program
    // An empty last-used name, so no row can fall back to another file.
    const TWindowRun run = WindowRunOf(options, "");
    EXPECT_EQ(run.IsRun, c.IsRun);
    // The file is handed over only when a run happens.
    EXPECT_EQ(run.SettingsFile, c.IsRun ? file : "");
    EXPECT_EQ(run.IsPreview, c.IsPreview);
    EXPECT_EQ(run.Switches.IsPreview, c.IsPreview);
    // A window run is never silent in these rows.
    EXPECT_FALSE(run.Switches.IsSilent);
    // NORESULT turns the result view off.
    EXPECT_EQ(run.IsResultView(), c.IsResultView);
    EXPECT_EQ(run.IsSimpleResult, c.IsSimpleResult);
    EXPECT_EQ(run.Switches.IsMemorySaving, c.IsMemorySaving);
    EXPECT_EQ(run.IsWinMin, c.IsWinMin);
    EXPECT_EQ(run.IsTaskTray, c.IsTaskTray);
  }
}

}  // namespace
}  // namespace kiv
