// The yardstick of bench/cipher.py and its helper.
//
//   kivcipher raw SOURCE DEST KEY   encrypts every file below SOURCE into the same relative
//                                   name below DEST on one thread: Crypto++ Blowfish in CBC
//                                   mode over 64 KiB chunks, the key hashed with RIPEMD-256,
//                                   then flushes DEST's file system as a backup run does at
//                                   its end. The suite's format differs only in its tail of
//                                   fewer than 8 bytes, which this loop copies as it is.
//   kivcipher rawdecode SOURCE DEST KEY   the same loop decrypting (bench/decode.py).
//   kivcipher secret KEY            prints KEY as a settings file stores it.
//   kivcipher decodesecret KEY      prints KEY as KivDecode.ini stores it.

#include <crypto++/blowfish.h>
#include <crypto++/modes.h>
#include <crypto++/ripemd.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "crypto/SuiteCipher.h"
#include "decode/job/AppData.h"

namespace {

namespace fs = std::filesystem;

bool WriteAll(int fd, const unsigned char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written <= 0) return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

template <class TCipher>
int Raw(const fs::path& source, const fs::path& dest, const std::string& key) {
  unsigned char digest[CryptoPP::RIPEMD256::DIGESTSIZE];
  CryptoPP::RIPEMD256().CalculateDigest(digest, reinterpret_cast<const unsigned char*>(key.data()),
                                        key.size());
  // The suite's initial vector, E(FF FF FF FF FF FF FF FF), so that files of whole blocks
  // come out exactly as the suite writes them (bench/decode.py decodes them).
  unsigned char iv[CryptoPP::Blowfish::BLOCKSIZE] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  CryptoPP::BlowfishEncryption(digest, sizeof digest).ProcessBlock(iv);
  TCipher cipher(digest, sizeof digest, iv);
  std::vector<unsigned char> buffer(65536);
  for (const auto& item : fs::recursive_directory_iterator(source)) {
    const fs::path target = dest / fs::relative(item.path(), source);
    if (item.is_directory()) {
      fs::create_directories(target);
      continue;
    }
    if (!item.is_regular_file()) continue;
    fs::create_directories(target.parent_path());
    const int in = ::open(item.path().c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (in < 0 || out < 0) {
      std::perror(item.path().c_str());
      return 1;
    }
    cipher.Resynchronize(iv);
    for (;;) {
      const ssize_t count = ::read(in, buffer.data(), buffer.size());
      if (count < 0) {
        std::perror(item.path().c_str());
        return 1;
      }
      if (count == 0) break;
      const size_t blocks = static_cast<size_t>(count) / CryptoPP::Blowfish::BLOCKSIZE *
                            CryptoPP::Blowfish::BLOCKSIZE;
      cipher.ProcessData(buffer.data(), buffer.data(), blocks);
      if (!WriteAll(out, buffer.data(), static_cast<size_t>(count))) {
        std::perror(target.c_str());
        return 1;
      }
    }
    ::close(in);
    if (::close(out) != 0) {
      std::perror(target.c_str());
      return 1;
    }
  }
  const int folder = ::open(dest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0 || ::syncfs(folder) != 0) {
    std::perror(dest.c_str());
    return 1;
  }
  ::close(folder);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "raw" && argc == 5) {
    return Raw<CryptoPP::CBC_Mode<CryptoPP::Blowfish>::Encryption>(argv[2], argv[3], argv[4]);
  }
  if (command == "rawdecode" && argc == 5) {
    return Raw<CryptoPP::CBC_Mode<CryptoPP::Blowfish>::Decryption>(argv[2], argv[3], argv[4]);
  }
  if (command == "decodesecret" && argc == 3) {
    std::printf("%s\n",
                kiv::decode::EncipherSavedKey(argv[2], kiv::decode::DecodeProgramKey()).c_str());
    return 0;
  }
  if (command == "secret" && argc == 3) {
    std::printf("%s\n", kiv::CipherEncodeString(argv[2], kiv::ProgramKey()).c_str());
    return 0;
  }
  std::fprintf(stderr,
               "usage: kivcipher raw|rawdecode SOURCE DEST KEY | kivcipher secret|decodesecret KEY\n");
  return 2;
}
