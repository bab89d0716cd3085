#include "decode/job/DecodeCommandLine.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "DecodeTestSupport.h"
#include "RunProgram.h"
#include "TestSystemInfo.h"
#include "crypto/SuiteCipher.h"

namespace kiv::decode {
namespace {

namespace fs = std::filesystem;
using test::DecodeTest;
using test::kDecodeKey;
using test::ReadBytes;
using test::ReadTree;
using test::TTree;
using test::WriteBytes;

TEST_F(DecodeTest, CommandLineTakesDecodeOptionsAndExistingPathsInOrder) {
  MakeEncrypted("", {{"a.txt", "a"}, {"Mixed Case/"}});
  const std::string a = Source("a.txt");
  struct TCase {
    std::vector<std::string> Arguments;
    TDecodeCommandLine Expected;
  };
  const TCase cases[] = {
      {.Arguments = {"-DECODE:" + a, "-decode:" + Source("Mixed Case"), a},
       .Expected = {.DecodePaths = {a, Source("Mixed Case"), a}, .IsDecodeAndEnd = true, .IgnoredArguments = {}}},
      // "/DECODE:/path" is an option, "/path" a path; the value keeps its case.
      {.Arguments = {"/Decode:" + Source("Mixed Case"), "-AppDataFolderX"},
       .Expected = {.IsAppDataFolder = true,
                    .DecodePaths = {Source("Mixed Case")},
                    .IsDecodeAndEnd = true,
                    .IgnoredArguments = {}}},
      // A path that names nothing is ignored and keeps the window; "DECODE" never does.
      {.Arguments = {Source("gone.txt"), "-UNKNOWN"},
       .Expected = {.DecodePaths = {}, .IgnoredArguments = {Source("gone.txt"), "-UNKNOWN"}}},
      {.Arguments = {"-DECODE:" + Source("gone.txt"), "-DECODE"},
       .Expected = {.DecodePaths = {Source("gone.txt"), ""}, .IsDecodeAndEnd = true, .IgnoredArguments = {}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Arguments.front());
    EXPECT_EQ(ParseDecodeCommandLine(c.Arguments), c.Expected);
  }
  // A folder right below the root looks like an option and is still a path.
  EXPECT_EQ(ParseDecodeCommandLine({"/tmp"}).DecodePaths, std::vector<std::string>{"/tmp"});
}

// A key typed at run time that CP932 cannot hold would be another key ("?ódź鍵?"):
// refused, saved or not, with the words that refuse a stored one; "鍵" and ASCII decode.
TEST_F(DecodeTest, TypedKeyThatCp932CannotHoldIsRefusedSavedOrNot) {
  struct TCase {
    const char* Key;
    bool IsRefused;
  };
  for (const TCase& c : {TCase{"Łódź鍵🔑", true}, TCase{"鍵", false}, TCase{"ascii key", false}}) {
    SCOPED_TRACE(c.Key);
    fs::remove_all(Dest());
    fs::create_directories(Dest());
    fs::create_directories(Source());
    WriteBytes(Source("a.plain"), "alpha under its key");
    if (!c.IsRefused) CipherEncodeFile(Source("a.plain"), Source("a.txt"), c.Key);
    test::TTestSystemInfo system(FTemp);
    TAppData settings(false, system);
    TDecodeFormModel saved(settings, system);
    EXPECT_EQ(saved.SetSavedKey(c.Key), c.IsRefused ? kKeyNotCp932Message : "");
    EXPECT_EQ(saved.HasKey(), !c.IsRefused);
    EXPECT_EQ(settings.CipherKey, c.IsRefused ? "" : c.Key);

    TAppData noKey(false, system);
    TDecodeFormModel asked(noKey, system);
    asked.SetDestFolder(Dest());
    std::string notices;
    TDecodeCommandLineServices services;
    services.AskKey = [&]() -> std::optional<std::string> { return c.Key; };
    services.Notice = [&](const std::string& line) { notices += line + "\n"; };
    TDecodeCommandLine line;
    line.DecodePaths = {c.IsRefused ? Source("a.plain") : Source("a.txt")};
    line.IsDecodeAndEnd = true;
    const int status = RunDecodeCommandLine(line, asked, services);
    if (c.IsRefused) {
      EXPECT_EQ(status, kDecodeExitCannotStart);
      EXPECT_NE(notices.find(kKeyNotCp932Message), std::string::npos) << notices;
      EXPECT_EQ(ReadTree(Dest()), TTree());
    } else {
      EXPECT_EQ(status, kDecodeExitSuccess) << notices;
      EXPECT_EQ(ReadBytes(Dest() + "/a.txt"), "alpha under its key");
    }
  }
}

// KivDecode run as a user runs it, without a display, its settings in a temporary
// application-data folder.
class DecodeProgramTest : public DecodeTest {
 protected:
  using TExit = test::TProgramExit;

  // Saves the destination and, when Key is set, the key, as the window would.
  void SaveSettings(const std::optional<std::string>& key, const std::string& dest) {
    TLinuxSystemInfo system([this](const std::string& name) {
      return name == "XDG_CONFIG_HOME" ? Config() : std::string();
    }, FTemp / "home");
    TAppData settings(true, system);
    settings.DecodeFolder = dest;
    settings.CipherKey = key.value_or("");
    settings.Write();
  }

  std::string Config() const { return FTemp / "config"; }

  TExit Run(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), {KIVDECODE_EXE, "-APPDATAFOLDER"});
    // No DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM: a machine without a display.
    std::vector<std::string> environment = {"HOME=" + (FTemp / "home"), "XDG_CONFIG_HOME=" + Config(),
                                            "XDG_CACHE_HOME=" + (FTemp / "cache"), "PATH=/usr/bin:/bin"};
    return test::RunProgram(std::move(arguments), std::move(environment), FTemp / "kivdecode");
  }
};

TEST_F(DecodeProgramTest, ExitStatusTellsWhetherEveryFileWasDecoded) {
  MakeEncrypted("", {{"a.txt", "alpha"}, {"enc/b.txt", "beta"}});
  SaveSettings(kDecodeKey, Dest());

  const TExit decoded = Run({"-DECODE:" + Source("a.txt"), Source("enc")});
  EXPECT_EQ(decoded.Status, kDecodeExitSuccess) << decoded.Err;
  EXPECT_EQ(ReadTree(Dest()), (TTree{{"a.txt", "alpha"}, {"enc/b.txt", "beta"}}));

  // The folder exists now: that path fails, the other is still decoded.
  fs::remove(Dest() + "/a.txt");
  const TExit partly = Run({"-DECODE:" + Source("enc"), "-DECODE:" + Source("a.txt")});
  EXPECT_EQ(partly.Status, kDecodeExitFailed);
  EXPECT_NE(partly.Err.find(kFolderCreateFailed), std::string::npos) << partly.Err;
  EXPECT_EQ(ReadTree(Dest()), (TTree{{"a.txt", "alpha"}, {"enc/b.txt", "beta"}}));

  // An existing file and nothing to prove the key with: left alone, and the status says so.
  WriteBytes(Dest() + "/a.txt", "an older alpha");
  const TExit kept = Run({"-DECODE:" + Source("a.txt")});
  EXPECT_EQ(kept.Status, kDecodeExitFailed);
  EXPECT_NE(kept.Err.find(kKeyUnproven), std::string::npos) << kept.Err;
  EXPECT_EQ(ReadBytes(Dest() + "/a.txt"), "an older alpha");

  SaveSettings(kDecodeKey, FTemp / "missing destination");
  EXPECT_EQ(Run({"-DECODE:" + Source("a.txt")}).Status, kDecodeExitCannotStart);
}

TEST_F(DecodeProgramTest, WithoutSavedKeyAndDisplayNothingIsDecoded) {
  MakeEncrypted("", {{"a.txt", "alpha"}});
  SaveSettings(std::nullopt, Dest());
  const TExit exit = Run({Source("a.txt")});
  EXPECT_EQ(exit.Status, kDecodeExitCannotStart);
  EXPECT_NE(exit.Err.find("復号キーが保存されていません"), std::string::npos) << exit.Err;
  EXPECT_EQ(ReadTree(Dest()), TTree());
}

}  // namespace
}  // namespace kiv::decode
