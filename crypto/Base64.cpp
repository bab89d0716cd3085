/*
 * Converts bytes to and from standard Base64 text. Encoding turns each whole 3-byte group into
 * four characters and pads a 1- or 2-byte tail with "=". Decoding looks each character up in a
 * table built at compile time, shifts its 6 bits into an accumulator and emits a byte whenever 8
 * bits are pending.
 */
#include "crypto/Base64.h"

#include <array>
#include <cstdint>

namespace kiv {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of each character of the alphabet, -1 for everything else (including "=").
constexpr std::array<int8_t, 256> MakeDecodeTable() {
  std::array<int8_t, 256> table{};
  // Every slot starts at -1, so any byte not set by the next loop is skipped by the decoder.
  for (auto& value : table) value = -1;
  for (int i = 0; i < 64; ++i) table[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
  return table;
}

constexpr std::array<int8_t, 256> kDecodeTable = MakeDecodeTable();

}  // namespace

std::string Base64Encode(std::string_view bytes) {
  std::string text;
  // Room for the padded result, e.g. 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  text.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t group = static_cast<uint8_t>(bytes[i]) << 16 | static_cast<uint8_t>(bytes[i + 1]) << 8 |
                     static_cast<uint8_t>(bytes[i + 2]);
    text += kAlphabet[group >> 18 & 63];
    text += kAlphabet[group >> 12 & 63];
    text += kAlphabet[group >> 6 & 63];
    text += kAlphabet[group & 63];
  }
  const size_t rest = bytes.size() - i;
  if (rest > 0) {
    // Worked tail: one byte 0x4D gives group 0x4D0000, indices 19 and 16, so "TQ" and then "==".
    uint32_t group = static_cast<uint8_t>(bytes[i]) << 16;
    if (rest == 2) group |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    text += kAlphabet[group >> 18 & 63];
    text += kAlphabet[group >> 12 & 63];
    text += rest == 2 ? kAlphabet[group >> 6 & 63] : '=';
    text += '=';
  }
  return text;
}

std::string Base64Decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3 + 2);
  uint32_t bits = 0;
  int bitCount = 0;
  for (char c : text) {
    const int value = kDecodeTable[static_cast<uint8_t>(c)];
    if (value < 0) continue;
    // Only the low bitCount bits are still pending, at most 13, so keeping 24 bits loses nothing
    // while stopping the value from growing.
    bits = (bits << 6 | static_cast<uint32_t>(value)) & 0xFFFFFF;
    bitCount += 6;
    if (bitCount >= 8) {
      bitCount -= 8;
      // E.g. 19 then 16 give 12 bits 1232; 1232 >> 4 is 77 (0x4D), and the 4 zero bits left over
      // are dropped.
      bytes += static_cast<char>(bits >> bitCount & 0xFF);
    }
  }
  // Fewer than 8 bits left over are the zero fill of the last group, not data.
  return bytes;
}

}  // namespace kiv
