/*
 * Reads and writes KivDecode.ini and keeps the saved key enciphered. EncipherSavedKey and
 * DecipherSavedKey wrap a Blowfish cipher manager keyed with the decode program key. That key
 * comes from an environment variable or from a seed rearranged at run time. Read fills the public
 * fields, using defaults for missing entries. Write refuses a key CP932 cannot hold, creates the
 * application-data folder when needed, then merges its values into the file under a lock.
 */
#include "decode/job/AppData.h"

#include <algorithm>

#include "crypto/CipherManager.h"
#include "crypto/SuiteCipher.h"
#include "platform/ErrorCode.h"
#include "platform/KivError.h"
#include "platform/TextCodec.h"
#include "settings/IniFile.h"

namespace kiv::decode {

namespace {

// Assembled at run time so that the key is not one string in the executable; a value of
// its own, so a saved decode key is no backup password and the other way round.
constexpr char kProgramKeySeed[] = "d3#Vq8#Tn1#Ry6#Kw0#Fb5#Zh2#Mc7#Xs4#Lp9";
constexpr char kProgramKeyMask = '#';
constexpr char kProgramKeyFill = 'D';
constexpr char kProgramKeyVariable[] = "KIVDECODE_PROGRAM_KEY";

// The chaining the saved key is stored in: the feedback variant, as the format defines
// for this one secret.
std::unique_ptr<TCipherManager> SavedKeyCipher(const std::string& programKey) {
  // A fresh manager for each call, so no cipher state is shared between encoding and decoding.
  auto manager = std::make_unique<TCipherManager>();
  manager->SetAlgorithm("Blowfish");
  manager->SetMode(cmCTS);
  // The program key is used as CP932 bytes, like the saved key itself.
  manager->InitKey(Utf8ToCp932(programKey));
  return manager;
}

}  // namespace

std::string DecodeProgramKey(TSystemInfo& systemInfo) {
  // An empty variable counts as unset and falls back to the built-in key.
  std::string configured = systemInfo.EnvironmentValue(kProgramKeyVariable);
  return configured.empty() ? DefaultDecodeProgramKey() : configured;
}

std::string DefaultDecodeProgramKey() {
  std::string key = kProgramKeySeed;
  // The seed becomes the key in two steps. Each mask character is replaced by the fill character,
  // then the text is rotated left by seven places so that its eighth character comes first.
  std::replace(key.begin(), key.end(), kProgramKeyMask, kProgramKeyFill);
  std::rotate(key.begin(), key.begin() + 7, key.end());
  return key;
}

std::string EncipherSavedKey(const std::string& key, const std::string& programKey) {
  // Empty maps to empty both ways, so "no saved key" is no entry rather than an enciphered empty
  // text.
  if (key.empty()) return std::string();
  return SavedKeyCipher(programKey)->EncodeString(Utf8ToCp932(key));
}

std::string DecipherSavedKey(const std::string& stored, const std::string& programKey) {
  if (stored.empty()) return std::string();
  // The deciphered bytes are CP932 and are turned back into UTF-8 for the rest of the program.
  return Cp932ToUtf8(SavedKeyCipher(programKey)->DecodeString(stored));
}

// A key is storable exactly when the typed-key check gives no refusal.
bool IsStorableKey(const std::string& key) { return TypedKeyRefusal(key).empty(); }

TAppData::TAppData(bool isAppDataFolder, TSystemInfo& systemInfo, TFileSystem& fileSystem)
    : FIsAppDataFolder(isAppDataFolder), FSystemInfo(systemInfo), FFileSystem(fileSystem) {}

std::string TAppData::GetIniFileName() const {
  const std::string folder =
      FIsAppDataFolder ? FSystemInfo.AppDataFolder() : FSystemInfo.ProgramFolder();
  // The root folder is handled apart, so the path becomes "/KivDecode.ini" and not
  // "//KivDecode.ini".
  return folder == "/" ? "/" + std::string(kIniFileName) : folder + "/" + kIniFileName;
}

void TAppData::Read() {
  const TIniFile ini(GetIniFileName(), TTextEncoding::teUtf8NoMark, FFileSystem);
  Left = ini.ReadInteger("Program", "Left", 0);
  Top = ini.ReadInteger("Program", "Top", 0);
  Width = ini.ReadInteger("Program", "Width", 0);
  Height = ini.ReadInteger("Program", "Height", 0);
  DecodeFolder = ini.ReadString("Folder", "Decode", "");
  // A missing entry reads as empty and deciphers to empty, which means no saved key.
  CipherKey = DecipherSavedKey(ini.ReadString("Cipher", "Key", ""), DecodeProgramKey(FSystemInfo));
  CipherAlgorism = ini.ReadString("Cipher", "Algorism", kDefaultAlgorism);
}

void TAppData::Write() {
  // Checked before any folder or file is touched.
  if (!IsStorableKey(CipherKey)) {
    throw TKivError(kKeyNotCp932Message);
  }
  if (FIsAppDataFolder) {
    const std::string folder = FSystemInfo.AppDataFolder();
    // Mode 0700 gives the folder that holds the enciphered key to its owner alone. Any nonzero
    // code becomes a system error that names the folder.
    if (const int code = FFileSystem.CreateDirs(folder, 0700); code != 0) {
      throw MakeSystemError("フォルダを作成できません", folder, code);
    }
  }
  const std::string file = GetIniFileName();
  // Read again now: keys another copy of the program saved meanwhile stay.
  TFolderLock lock(file);
  TIniFile ini(file, TTextEncoding::teUtf8NoMark, FFileSystem);
  ini.WriteInteger("Program", "Left", Left);
  ini.WriteInteger("Program", "Top", Top);
  ini.WriteInteger("Program", "Width", Width);
  ini.WriteInteger("Program", "Height", Height);
  ini.WriteString("Folder", "Decode", DecodeFolder);
  // An empty key removes the entry instead of writing an empty one.
  if (CipherKey.empty()) {
    ini.DeleteKey("Cipher", "Key");
  } else {
    ini.WriteString("Cipher", "Key", EncipherSavedKey(CipherKey, DecodeProgramKey(FSystemInfo)));
  }
  ini.WriteString("Cipher", "Algorism", CipherAlgorism);
  ini.UpdateFile();
}

}  // namespace kiv::decode
