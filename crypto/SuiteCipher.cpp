/*
 * Wraps the cipher manager for the suite's UTF-8 keys and texts. Each call converts the key to
 * CP932, keys a new manager for Blowfish in cmCBC through CreateCipherManager, and runs one file,
 * key-proof or text transformation on it before the manager is freed. Texts are converted to CP932
 * as well, and the program key comes from the environment or is rebuilt from the seed below.
 */
#include "crypto/SuiteCipher.h"

#include <string.h>

#include <algorithm>

#include "platform/KivError.h"
#include "platform/SystemInfo.h"
#include "platform/TextCodec.h"

namespace kiv {

namespace {

// The program key is assembled at run time so that it does not appear as one string in
// the executable. Changing any of these three values makes every stored password of
// existing settings files unreadable.
constexpr char kProgramKeySeed[] = "7q~Rz4~Lk2w~Xp9T~mB3v~Hn8c~Jd5~Gs1f~Ye6~Wa0u";
constexpr char kProgramKeyMask = '~';
constexpr char kProgramKeyFill = 'K';
static_assert(sizeof kProgramKeySeed - 1 == 44);

constexpr char kProgramKeyVariable[] = "KIVBACKUP_PROGRAM_KEY";

}  // namespace

// Converts only as a test: the converted bytes are discarded, and an empty result means the key is
// accepted.
std::string TypedKeyRefusal(const std::string& key) {
  std::string bytes;
  return TryUtf8ToCp932(key, bytes) ? std::string() : std::string(kKeyNotCp932Message);
}

std::unique_ptr<TCipherManager> CreateCipherManager(const std::string& key,
                                                    TFileSystem& fileSystem) {
  std::string bytes;
  // Refusing here, instead of letting the conversion substitute characters, keeps a different key
  // from ever being derived.
  if (!TryUtf8ToCp932(key, bytes)) throw TKivError(kKeyNotCp932Message);
  auto manager = std::make_unique<TCipherManager>(fileSystem);
  manager->SetAlgorithm("Blowfish");
  manager->SetMode(cmCBC);
  manager->InitKey(bytes);
  // InitKey has already hashed these bytes into the manager, so the CP932 copy of the key text is
  // wiped before it is freed.
  explicit_bzero(bytes.data(), bytes.size());
  return manager;
}

void CipherEncodeFile(const std::string& source, const std::string& dest, const std::string& key,
                      TFileSystem& fileSystem) {
  CreateCipherManager(key, fileSystem)->EncodeFile(source, dest);
}

void CipherDecodeFile(const std::string& source, const std::string& dest, const std::string& key,
                      TFileSystem& fileSystem) {
  CreateCipherManager(key, fileSystem)->DecodeFile(source, dest);
}

void CipherDecodeFileToPrivate(const std::string& source, const std::string& dest,
                               const std::string& key, TFileSystem& fileSystem) {
  const auto manager = CreateCipherManager(key, fileSystem);
  // Set before DecodeFile, so Dest has 0600 from the moment it is created, not just Source's bits
  // at the end.
  manager->SetDestPermissions(0600);
  manager->DecodeFile(source, dest);
}

bool IsKeyProvenBy(const std::string& encrypted, const std::string& original,
                   const std::string& key, TFileSystem& fileSystem) {
  TFileStat stat;
  // A failed stat, anything but a regular file, or a file under 8 bytes gives false before any key
  // is derived or the encrypted file is opened.
  if (fileSystem.Stat(original, stat) != 0 || stat.Type != TFileType::ftFile ||
      stat.Size < kKeyProofMinimumSize) {
    return false;
  }
  return CreateCipherManager(key, fileSystem)->DecodesTo(encrypted, original);
}

std::string CipherEncodeString(const std::string& text, const std::string& key) {
  // This check comes before CreateCipherManager, so an empty text gives empty output even with a
  // key CP932 cannot hold.
  if (text.empty()) return std::string();
  return CreateCipherManager(key)->EncodeString(Utf8ToCp932(text));
}

std::string CipherDecodeString(const std::string& base64, const std::string& key) {
  if (base64.empty()) return std::string();
  return Cp932ToUtf8(CreateCipherManager(key)->DecodeString(base64));
}

std::string ProgramKey() {
  std::string configured = TSystemInfo::Default().EnvironmentValue(kProgramKeyVariable);
  // An empty value falls back to the built-in default, so an empty program key cannot be
  // configured this way.
  if (!configured.empty()) return configured;
  return DefaultProgramKey();
}

std::string DefaultProgramKey() {
  std::string key = kProgramKeySeed;
  // Each mask character becomes the fill character and the whole string is reversed; the result
  // keeps the seed's 44 characters.
  std::replace(key.begin(), key.end(), kProgramKeyMask, kProgramKeyFill);
  std::reverse(key.begin(), key.end());
  return key;
}

}  // namespace kiv
