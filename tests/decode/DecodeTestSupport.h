#pragma once
// What the decode tests share: plain trees and their encrypted twins, made with the
// independent reference of the cipher format, in a temporary folder with a source side
// and a destination folder.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "CipherReference.h"
#include "TestSupport.h"

namespace kiv::test {

inline constexpr const char* kDecodeKey = "復号テスト鍵";

inline std::string RandomData(size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
  return bytes;
}

// Tree with every file's bytes replaced by their encryption under Key (UTF-8 text; the
// format enciphers its CP932 bytes).
TTree Encrypted(const TTree& plain, const std::string& cp932Key);

class DecodeTest : public ::testing::Test {
 protected:
  DecodeTest() { std::filesystem::create_directories(Dest()); }

  std::string Source(const std::string& name = "") const { return FTemp / ("src/" + name); }
  std::string Dest() const { return FTemp / "dest"; }

  // Writes Plain, encrypted under kDecodeKey, below src/Name.
  void MakeEncrypted(const std::string& name, const TTree& plain) const;

  TTempDir FTemp;
};

}  // namespace kiv::test
