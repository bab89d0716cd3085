#pragma once
// The suite's encrypted file and text format: Blowfish in the suite's own chaining under a
// RIPEMD-256 hash of the key, no header, no padding, output as long as the input.
// Keys and texts are UTF-8 here and converted to CP932 before they reach the cipher.

#include <memory>
#include <string>

#include "crypto/CipherManager.h"

namespace kiv {

// The one message that refuses a cipher key CP932 cannot hold unchanged, stored or typed:
// "?" in place of "Ł" or an emoji would make another key, so another text would decrypt
// the backup and the typed one would fail later with no hint why.
inline constexpr const char* kKeyNotCp932Message =
    "暗号化キーにShift-JIS（CP932）で保存できない文字が含まれています";
// kKeyNotCp932Message when CP932 cannot hold Key (UTF-8) unchanged, else empty. Every
// place where a key is typed (the key dialogs, a key read from standard input) asks this.
std::string TypedKeyRefusal(const std::string& key);

// New manager, Algorithm "Blowfish", Mode cmCBC, keyed with Key (UTF-8, converted to CP932),
// its files read and written through FileSystem. Throws TKivError (kKeyNotCp932Message)
// for a key CP932 cannot hold: the last safety net behind the checks where keys are typed.
std::unique_ptr<TCipherManager> CreateCipherManager(
    const std::string& key, TFileSystem& fileSystem = TFileSystem::Default());

// Encrypt / decrypt a file into Dest (Dest equal to Source, or empty: in place).
// Throw TSystemError / TKivError on failure.
void CipherEncodeFile(const std::string& source, const std::string& dest, const std::string& key,
                      TFileSystem& fileSystem = TFileSystem::Default());
void CipherDecodeFile(const std::string& source, const std::string& dest, const std::string& key,
                      TFileSystem& fileSystem = TFileSystem::Default());
// Decrypts Source into a separate Dest that is its owner's alone (0600) from the moment it
// is opened, whatever Source's permission bits: for plain working copies.
void CipherDecodeFileToPrivate(const std::string& source, const std::string& dest,
                               const std::string& key,
                               TFileSystem& fileSystem = TFileSystem::Default());

// Whether Key (UTF-8) decrypts Encrypted into exactly the bytes of Original, an original
// that still exists: the proof a restore or decode needs before it replaces or deletes
// anything with decrypted data. A file shorter than kKeyProofMinimumSize proves nothing
// (a wrong key matches a few bytes by chance): false. Throws TSystemError when either
// file cannot be read.
inline constexpr int64_t kKeyProofMinimumSize = 8;
bool IsKeyProvenBy(const std::string& encrypted, const std::string& original,
                   const std::string& key, TFileSystem& fileSystem = TFileSystem::Default());

// Text <-> Base64 of its encrypted CP932 bytes. Empty stays empty.
std::string CipherEncodeString(const std::string& text, const std::string& key);
std::string CipherDecodeString(const std::string& base64, const std::string& key);

// The key under which the settings file stores its secrets. It comes from the environment
// variable KIVBACKUP_PROGRAM_KEY when set, else from the built-in default that every
// program of the suite builds the same way.
std::string ProgramKey();
// The built-in default alone (what ProgramKey() gives with nothing configured).
std::string DefaultProgramKey();

}  // namespace kiv
