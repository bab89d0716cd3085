#pragma once
// The two published primitives under the suite's cipher: the Blowfish block function
// (64-bit block, 16 rounds, big-endian words) and the RIPEMD-256 hash that turns a key
// text into the Blowfish key. The chaining built on top lives in CipherManager.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kiv {

constexpr size_t kBlowfishBlockSize = 8;
constexpr size_t kRipemd256DigestSize = 32;

// The 32-byte RIPEMD-256 digest of Bytes (standard message padding).
std::string Ripemd256(std::string_view bytes);

// One keyed Blowfish instance: encrypts and decrypts single 8-byte blocks.
// Not copyable: it holds the expanded key schedule, which is wiped when it is freed.
class TBlowfish {
 public:
  // Key: 4 to 56 bytes (the suite always passes a 32-byte digest).
  // Throws TKivError for a key length Blowfish does not accept.
  explicit TBlowfish(std::string_view key);
  ~TBlowfish();
  TBlowfish(const TBlowfish&) = delete;
  TBlowfish& operator=(const TBlowfish&) = delete;

  // Out = E(In) / D(In) for one block; In and Out may be the same buffer.
  void EncryptBlock(const uint8_t* in, uint8_t* out) const;
  void DecryptBlock(const uint8_t* in, uint8_t* out) const;
  // Cipher block chaining decryption of Count whole blocks in place: each block becomes
  // D(block) XOR the ciphertext block before it, the first XORed with Previous (8 bytes),
  // which then holds the last ciphertext block. All blocks in one call, as the library's
  // own chaining does it: much faster than block by block.
  void DecryptCbc(uint8_t* data, size_t count, uint8_t* previous) const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace kiv
