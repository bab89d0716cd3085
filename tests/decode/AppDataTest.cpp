/*
 * Checks the decode program's settings store, which writes window placement, the destination
 * folder, the cipher key and its algorithm to an ini file and reads them back. The key is never
 * written in the clear: it is enciphered under a decode program key, taken from
 * KIVDECODE_PROGRAM_KEY when set and from a fixed default otherwise. Each test gets a fresh
 * temporary folder and a system whose program key is empty, meaning it falls back to the default.
 */
#include "decode/job/AppData.h"

#include <gtest/gtest.h>

#include "CipherReference.h"
#include "TestSupport.h"
#include "TestSystemInfo.h"
#include "crypto/Base64.h"
#include "platform/KivError.h"
#include "platform/TextCodec.h"
#include "settings/IniFile.h"

namespace kiv::decode {
namespace {

using test::ReadBytes;
using test::TTempDir;
using test::WriteBytes;

// A system whose KIVDECODE_PROGRAM_KEY is ProgramKey (empty: unset).
class TKeyedSystemInfo : public test::TTestSystemInfo {
 public:
  TKeyedSystemInfo(const TTempDir& temp, std::string programKey)
      : TTestSystemInfo(temp, {{"KIVDECODE_PROGRAM_KEY", std::move(programKey)}}) {}
};

class DecodeAppDataTest : public ::testing::Test {
 protected:
  TTempDir FTemp;
  // FTemp must be declared before FSystem, because members are built in declaration order and
  // FSystem is built from FTemp.
  TKeyedSystemInfo FSystem{FTemp, ""};
};

TEST_F(DecodeAppDataTest, EverythingRoundTripsAndTheKeyIsStoredEnciphered) {
  const std::string key = "秘密のキー key";
  {
    // With true the file lives under config/Trellmoor/KivBackup; with false it goes to the program
    // folder, as the path checks in these tests show.
    TAppData written(true, FSystem);
    // A negative Left checks that signed coordinates survive the trip through the file.
    written.Left = -20;
    written.Top = 30;
    written.Width = 640;
    written.Height = 480;
    written.DecodeFolder = "/home/u/復号先";
    written.CipherKey = key;
    written.CipherAlgorism = "Blowfish";
    written.Write();
  }
  TAppData read(true, FSystem);
  read.Read();
  EXPECT_EQ(read.GetIniFileName(), FTemp / "config/Trellmoor/KivBackup/KivDecode.ini");
  EXPECT_EQ(std::tie(read.Left, read.Top, read.Width, read.Height), std::tuple(-20, 30, 640, 480));
  EXPECT_EQ(read.DecodeFolder, "/home/u/復号先");
  EXPECT_EQ(read.CipherKey, key);
  EXPECT_EQ(read.CipherAlgorism, "Blowfish");

  // Stored as the feedback chaining of its CP932 bytes under the decode program key, as
  // written out independently; never in the clear.
  const std::string file = ReadBytes(read.GetIniFileName());
  EXPECT_EQ(file.find(key), std::string::npos);
  EXPECT_EQ(file.find(Utf8ToCp932(key)), std::string::npos);
  const TIniFile ini(read.GetIniFileName());
  // The reference cipher builds the expected value independently: CP932 key bytes,
  // feedback-chained under the default program key, then Base64.
  const std::string expected =
      Base64Encode(test::TReference(DefaultDecodeProgramKey()).CtsEncrypt(Utf8ToCp932(key)));
  EXPECT_EQ(ini.ReadString("Cipher", "Key", ""), expected);
}

TEST_F(DecodeAppDataTest, NoSavedKeyRemovesTheEntryAndKeepsOtherKeys) {
  TAppData data(false, FSystem);
  const std::string file = FTemp / "program/KivDecode.ini";
  EXPECT_EQ(data.GetIniFileName(), file);
  std::filesystem::create_directories(FTemp / "program");
  // CRLF line endings, plus a second entry that must survive the rewrite.
  WriteBytes(file, "[Cipher]\r\nKey=c29tZXRoaW5n\r\nOther=kept\r\n");
  // CipherKey is empty here, so Write removes the Key entry instead of storing an empty one.
  data.Write();
  const TIniFile ini(file);
  EXPECT_FALSE(ini.ValueExists("Cipher", "Key"));
  EXPECT_EQ(ini.ReadString("Cipher", "Other", ""), "kept");
}

TEST_F(DecodeAppDataTest, MissingValuesGiveDefaultsAndNamesIgnoreCase) {
  TAppData data(true, FSystem);
  data.Read();
  // With no file at all, numbers read as 0, strings as empty, and the algorithm falls back to
  // "Blowfish".
  EXPECT_EQ(std::tie(data.Left, data.Width, data.DecodeFolder, data.CipherKey, data.CipherAlgorism),
            std::tuple(0, 0, std::string(), std::string(), std::string("Blowfish")));

  std::filesystem::create_directories(FTemp / "config/Trellmoor/KivBackup");
  const std::string stored = EncipherSavedKey("k", DefaultDecodeProgramKey());
  // The section and key names are written in mixed case to check that lookup ignores case.
  WriteBytes(data.GetIniFileName(), "[cipher]\nKEY=" + stored + "\nalgorism=Twofish\n[FOLDER]\ndecode=/d\n");
  data.Read();
  EXPECT_EQ(data.CipherKey, "k");
  EXPECT_EQ(data.CipherAlgorism, "Twofish");
  EXPECT_EQ(data.DecodeFolder, "/d");
}

TEST_F(DecodeAppDataTest, ProgramKeyComesFromTheEnvironmentWhenSet) {
  TKeyedSystemInfo other(FTemp, "own decode key");
  EXPECT_EQ(DecodeProgramKey(other), "own decode key");
  EXPECT_EQ(DecodeProgramKey(FSystem), DefaultDecodeProgramKey());
  // Fixed forever: saved keys of every earlier start depend on it.
  EXPECT_EQ(DefaultDecodeProgramKey(), "Tn1DRy6DKw0DFb5DZh2DMc7DXs4DLp9d3DVq8D");

  TAppData written(true, other);
  written.CipherKey = "under the configured key";
  written.Write();
  TAppData withDefault(true, FSystem);
  withDefault.Read();
  // Reading under the wrong program key yields some other text rather than an error.
  EXPECT_NE(withDefault.CipherKey, "under the configured key");
  TAppData withConfigured(true, other);
  withConfigured.Read();
  EXPECT_EQ(withConfigured.CipherKey, "under the configured key");
}

TEST_F(DecodeAppDataTest, KeyThatCp932CannotHoldIsRefusedBeforeWriting) {
  TAppData data(true, FSystem);
  data.CipherKey = "Łódź";
  EXPECT_FALSE(IsStorableKey(data.CipherKey));
  // The refusal comes before any file is created, so the next line finds no ini file.
  EXPECT_THROW(data.Write(), TKivError);
  EXPECT_FALSE(std::filesystem::exists(data.GetIniFileName()));
}

}  // namespace
}  // namespace kiv::decode
