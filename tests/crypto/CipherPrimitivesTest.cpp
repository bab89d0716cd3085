// The primitives must be the published algorithms bit for bit: files written by one
// program of the suite are read by the others, and by older and newer builds.

#include "crypto/CipherPrimitives.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/KivError.h"

namespace kiv {
namespace {

// Turns each pair of hex digits into one byte, so "4ef9" gives the bytes 0x4e and 0xf9; the loop
// needs i + 1 < size, so a trailing odd digit is dropped.
std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

// Writes each byte as two lower-case digits, high nibble first, so 0x4e becomes "4e" and results
// compare directly with the lower-case vectors.
std::string ToHex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

// One vector, with every field in hex: the key, the 8-byte plaintext and its expected ciphertext.
struct TBlowfishVector {
  const char* Key;
  const char* Plain;
  const char* Cipher;
};

// From the published Blowfish test set (big-endian words), including a 24-byte key.
const TBlowfishVector kBlowfishVectors[] = {
    {"0000000000000000", "0000000000000000", "4ef997456198dd78"},
    {"ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a"},
    {"3000000000000000", "1000000000000001", "7d856f9a613063f2"},
    {"1111111111111111", "1111111111111111", "2466dd878b963c9d"},
    {"0123456789abcdef", "1111111111111111", "61f9c3802281b096"},
    {"fedcba9876543210", "0123456789abcdef", "0aceab0fc6a0a28d"},
    {"7ca110454a1a6e57", "01a1d6d039776742", "59c68245eb05282b"},
    {"f0e1d2c3b4a5968778695a4b3c2d1e0f0011223344556677", "fedcba9876543210", "05044b62fa52d080"},
};

// Each vector must encrypt to its published ciphertext and then decrypt back to its plaintext.
TEST(BlowfishTest, PublishedVectorsEncryptAndDecrypt) {
  for (const auto& v : kBlowfishVectors) {
    SCOPED_TRACE(v.Key);
    TBlowfish cipher(FromHex(v.Key));
    const std::string plain = FromHex(v.Plain);
    // Eight bytes is one 64-bit Blowfish block, so the encrypted output fits this buffer exactly.
    std::string block(8, '\0');
    cipher.EncryptBlock(reinterpret_cast<const uint8_t*>(plain.data()),
                        reinterpret_cast<uint8_t*>(block.data()));
    EXPECT_EQ(ToHex(block), v.Cipher);
    // In place, as the chaining uses it.
    cipher.DecryptBlock(reinterpret_cast<const uint8_t*>(block.data()),
                        reinterpret_cast<uint8_t*>(block.data()));
    EXPECT_EQ(ToHex(block), v.Plain);
  }
}

// Blowfish keys run from 4 to 56 bytes, so 3 and 57 fall just outside that range on either side.
TEST(BlowfishTest, RejectsKeyLengthsOutsideBlowfishRange) {
  EXPECT_THROW(TBlowfish(std::string(3, 'k')), TKivError);
  EXPECT_THROW(TBlowfish(std::string(57, 'k')), TKivError);
  EXPECT_NO_THROW(TBlowfish(std::string(32, 'k')));  // the digest length the suite uses
}

// The empty message tests padding with no data at all, and the million 'a' message covers many
// compression blocks.
TEST(Ripemd256Test, PublishedVectors) {
  const struct {
    std::string Message;
    const char* Digest;
  } vectors[] = {
      {"", "02ba4c4e5f8ecd1877fc52d64d30e37a2d9774fb1e5d026380ae0168e3c5522d"},
      {"a", "f9333e45d857f5d90a91bab70a1eba0cfb1be4b0783c9acfcd883a9134692925"},
      {"abc", "afbd6e228b9d8cbbcef5ca2d03e6dba10ac0bc7dcbe4680e1e42d2e975459b65"},
      {"message digest", "87e971759a1ce47a514d5c914c392c9018c7c46bc14465554afcdf54a5070c0e"},
      {"abcdefghijklmnopqrstuvwxyz",
       "649d3034751ea216776bf9a18acc81bc7896118a5197968782dd1fd97d8d5133"},
      {std::string(1000000, 'a'),
       "ac953744e10e31514c150d4d8d7b677342e33399788296e43ae4850ce4f97978"},
  };
  for (const auto& v : vectors) {
    // Only the first 30 characters are traced, so a failure on the million-byte message stays
    // readable.
    SCOPED_TRACE(v.Message.substr(0, 30));
    EXPECT_EQ(ToHex(Ripemd256(v.Message)), v.Digest);
  }
}

}  // namespace
}  // namespace kiv
