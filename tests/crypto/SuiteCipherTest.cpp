#include "crypto/SuiteCipher.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "crypto/Base64.h"
#include "platform/KivError.h"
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

// "Łódź鍵🔑" would become "?ódź鍵?" in CP932, a key that "?ódź鍵?" typed by anyone opens.
TEST(SuiteCipherTest, KeyThatCp932CannotHoldIsRefusedWithTheStoredSecretsMessage) {
  struct TCase {
    const char* Key;
    bool Accepted;
  };
  for (const TCase& c : {TCase{"Łódź鍵🔑", false}, TCase{"key🔑", false}, TCase{"¥100", false},
                         TCase{"\xff\xfe", false}, TCase{"鍵", true}, TCase{"ascii key", true},
                         TCase{"", true}}) {
    SCOPED_TRACE(c.Key);
    EXPECT_EQ(TypedKeyRefusal(c.Key), c.Accepted ? "" : kKeyNotCp932Message);
    if (c.Accepted) {
      EXPECT_NE(CreateCipherManager(c.Key), nullptr);
    } else {
      try {
        CreateCipherManager(c.Key);
        ADD_FAILURE() << "no exception";
      } catch (const TKivError& error) {
        EXPECT_STREQ(error.what(), kKeyNotCp932Message);
      }
    }
  }
  // The stored-entry writer refuses such a key with these same words.
  EXPECT_EQ(std::string(kKeyNotCp932Message),
            "暗号化キーにShift-JIS（CP932）で保存できない文字が含まれています");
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

// The key proof: only the right key over an original that still exists and is long
// enough to rule out chance proves anything.
TEST(SuiteCipherTest, KeyIsProvenOnlyByTheRightKeyOverAnIntactOriginal) {
  char pattern[] = "/tmp/kivkeyproof.XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  const auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
  };
  std::string big(200000, '\0');  // several chunks, differing only in the last one below
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 13 + i / 700);
  write("big", big);
  CipherEncodeFile(folder + "/big", folder + "/big.enc", "鍵");
  std::string edited = big;
  edited.back() ^= 1;
  write("edited", edited);
  write("short", "1234567");
  CipherEncodeFile(folder + "/short", folder + "/short.enc", "鍵");
  write("empty", "");
  CipherEncodeFile(folder + "/empty", folder + "/empty.enc", "鍵");
  ASSERT_EQ(symlink((folder + "/big").c_str(), (folder + "/link").c_str()), 0);

  struct TCase {
    const char* Encrypted;
    const char* Original;
    const char* Key;
    bool Proven;
  };
  for (const TCase& c : {TCase{"big.enc", "big", "鍵", true},
                         TCase{"big.enc", "big", "鍵2", false},      // one letter off
                         TCase{"big.enc", "edited", "鍵", false},    // last byte differs
                         TCase{"big.enc", "short", "鍵", false},     // other size
                         TCase{"short.enc", "short", "鍵", false},   // too short to tell
                         TCase{"empty.enc", "empty", "鍵", false},
                         TCase{"big.enc", "link", "鍵", false},      // a link is no original
                         TCase{"big.enc", "missing", "鍵", false}}) {
    SCOPED_TRACE(std::string(c.Encrypted) + " / " + c.Original + " / " + c.Key);
    EXPECT_EQ(IsKeyProvenBy(folder + "/" + c.Encrypted, folder + "/" + c.Original, c.Key),
              c.Proven);
  }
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
