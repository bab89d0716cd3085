#include "crypto/SuiteCipher.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "crypto/Base64.h"
#include "platform/TextCodec.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;

// Sets or clears an environment variable for one test and restores it afterwards.
class TScopedEnvironment {
 public:
  TScopedEnvironment(const char* name, const char* value) : FName(name) {
    if (const char* old = getenv(name)) FOld = old;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~TScopedEnvironment() { FOld ? setenv(FName, FOld->c_str(), 1) : unsetenv(FName); }

 private:
  const char* FName;
  std::optional<std::string> FOld;
};

TEST(SuiteCipherTest, EmptyTextStaysEmpty) {
  EXPECT_EQ(CipherEncodeString("", "key"), "");
  EXPECT_EQ(CipherDecodeString("", "key"), "");
}

TEST(SuiteCipherTest, JapaneseTextRoundTripsThroughCp932) {
  const std::string text = "日本語のパスワード①ｶﾅ";
  const std::string key = "暗号キー";
  const std::string base64 = CipherEncodeString(text, key);
  EXPECT_EQ(CipherDecodeString(base64, key), text);

  // What is encrypted are the CP932 bytes, under the CP932 bytes of the key.
  const std::string cp932 = Utf8ToCp932(text);
  ASSERT_LT(cp932.size(), text.size());
  EXPECT_EQ(Base64Decode(base64).size(), cp932.size());
  TCipherManager manager;
  manager.InitKey(Utf8ToCp932(key));
  EXPECT_EQ(manager.EncodeString(cp932), base64);
  manager.InitKey(key);  // the UTF-8 bytes are a different key
  EXPECT_NE(manager.EncodeString(cp932), base64);
}

TEST(SuiteCipherTest, CharactersOutsideCp932BecomeQuestionMarks) {
  EXPECT_EQ(CipherDecodeString(CipherEncodeString("a😀b", "k"), "k"), "a?b");
}

TEST(SuiteCipherTest, CreatedManagerIsBlowfishCbc) {
  auto manager = CreateCipherManager("k");
  EXPECT_EQ(manager->Algorithm(), "Blowfish");
  EXPECT_EQ(manager->Mode(), cmCBC);
  EXPECT_TRUE(manager->IsInitialized());
  EXPECT_EQ(manager->EncodeString("secret"), CipherEncodeString("secret", "k"));
}

TEST(SuiteCipherTest, FilesRoundTrip) {
  char pattern[] = "/tmp/kivcipherunit.XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  std::string plain(100000, '\0');
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<char>(i * 7 + i / 300);
  std::ofstream(folder + "/plain", std::ios::binary) << plain;

  CipherEncodeFile(folder + "/plain", folder + "/cipher", "鍵");
  CipherDecodeFile(folder + "/cipher", folder + "/back", "鍵");
  CipherDecodeFile(folder + "/cipher", folder + "/wrong", "鍵2");

  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(read(folder + "/cipher").size(), plain.size());
  EXPECT_TRUE(read(folder + "/cipher") != plain);
  EXPECT_TRUE(read(folder + "/back") == plain);
  // A wrong key is not detected: it silently gives other bytes of the same length.
  EXPECT_EQ(read(folder + "/wrong").size(), plain.size());
  EXPECT_TRUE(read(folder + "/wrong") != plain);
  fs::remove_all(folder);
}

// The plain copy of an encrypted archive is its owner's alone from its first byte on,
// whatever the archive's mode, also when it replaces a file that was open to others.
TEST(SuiteCipherTest, DecodingToAPrivateFileNeverOpensIt) {
  char pattern[] = "/tmp/kivcipherunit.XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  const std::string plain(5000, 'p');
  std::ofstream(folder + "/plain", std::ios::binary) << plain;
  CipherEncodeFile(folder + "/plain", folder + "/cipher", "鍵");
  fs::permissions(folder + "/cipher", fs::perms(0644));
  std::ofstream(folder + "/open", std::ios::binary) << "old";
  fs::permissions(folder + "/open", fs::perms(0666));

  for (const std::string name : {"new", "open"}) {
    SCOPED_TRACE(name);
    CipherDecodeFileToPrivate(folder + "/cipher", folder + "/" + name, "鍵");
    EXPECT_EQ(static_cast<unsigned>(fs::status(folder + "/" + name).permissions()), 0600u);
    std::ifstream in(folder + "/" + name, std::ios::binary);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == plain);
  }
  fs::remove_all(folder);
}

TEST(SuiteCipherTest, DefaultProgramKeyNeverChanges) {
  const std::string key = DefaultProgramKey();
  EXPECT_EQ(key.size(), 44u);
  EXPECT_EQ(Utf8ToCp932(key), key);  // plain ASCII: the same bytes on every system
  // Settings files already written store their passwords under this key; if this value
  // changes, every stored password becomes unreadable.
  EXPECT_EQ(CipherEncodeString("password", key), "H2PyY4hi0iU=");
  EXPECT_EQ(CipherDecodeString("H2PyY4hi0iU=", key), "password");
}

TEST(SuiteCipherTest, ProgramKeyComesFromTheEnvironmentWhenSet) {
  {
    TScopedEnvironment unset("KIVBACKUP_PROGRAM_KEY", nullptr);
    EXPECT_EQ(ProgramKey(), DefaultProgramKey());
  }
  {
    TScopedEnvironment empty("KIVBACKUP_PROGRAM_KEY", "");
    EXPECT_EQ(ProgramKey(), DefaultProgramKey());
  }
  {
    TScopedEnvironment configured("KIVBACKUP_PROGRAM_KEY", "site key 鍵");
    EXPECT_EQ(ProgramKey(), "site key 鍵");
  }
}

}  // namespace
}  // namespace kiv
