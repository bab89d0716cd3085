#pragma once
// What KivDecode remembers between starts, in "KivDecode.ini": the window placement, the
// destination folder, the saved key and the cipher name.
//
//   [Program] Left, Top, Width, Height   integers, 0 when missing
//   [Folder]  Decode                     destination folder, empty when missing
//   [Cipher]  Key                        the saved key, enciphered (below); no key: no entry
//   [Cipher]  Algorism                   cipher name, "Blowfish" when missing
//
// The key never lies in the clear: it is stored as the Base64 text of its CP932 bytes
// enciphered with Blowfish in the cmCTS chaining under the decode program key, a key of
// KivDecode's own (DecodeProgramKey). Key names are matched without regard to case. The
// file lies beside the program, or in application-data mode in the per-user
// application-data folder of the suite.

#include <cstdint>
#include <string>

#include "platform/FileSystem.h"
#include "platform/SystemInfo.h"

namespace kiv::decode {

inline constexpr const char* kIniFileName = "KivDecode.ini";
inline constexpr const char* kDefaultAlgorism = "Blowfish";

// The key under which the saved key is enciphered: the environment variable
// KIVDECODE_PROGRAM_KEY when set, else the built-in default.
std::string DecodeProgramKey(TSystemInfo& systemInfo = TSystemInfo::Default());
// The built-in default alone. Changing it makes every saved key unreadable.
std::string DefaultDecodeProgramKey();

// Key (UTF-8) as the settings file stores it under ProgramKey; empty stays empty.
std::string EncipherSavedKey(const std::string& key, const std::string& programKey);
// The reverse; a text enciphered under another program key gives a wrong key, not an error.
std::string DecipherSavedKey(const std::string& stored, const std::string& programKey);
// True when CP932 holds Key unchanged, so that the saved key deciphers to what was typed.
bool IsStorableKey(const std::string& key);

class TAppData {
 public:
  TAppData(bool isAppDataFolder, TSystemInfo& systemInfo = TSystemInfo::Default(),
           TFileSystem& fileSystem = TFileSystem::Default());

  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  std::string DecodeFolder;
  std::string CipherKey;  // the saved key in the clear; empty: none saved
  std::string CipherAlgorism = kDefaultAlgorism;

  bool IsAppDataFolder() const { return FIsAppDataFolder; }
  // KivDecode.ini in the program folder or in the application-data folder.
  std::string GetIniFileName() const;

  // Reads every value; a missing file or key gives the defaults. Throws TSystemError
  // when the file exists but cannot be read.
  void Read();
  // Writes every value; keys of the file that are not ours stay. Throws TKivError,
  // before anything is written, when CP932 cannot hold the key, and TSystemError when
  // the file cannot be written (the file on disk is then unchanged).
  void Write();

 private:
  bool FIsAppDataFolder;
  TSystemInfo& FSystemInfo;
  TFileSystem& FFileSystem;
};

}  // namespace kiv::decode
