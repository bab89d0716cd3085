// The decoder of encrypted texts (passwords and cipher keys of settings files) on arbitrary
// input: the first line is the key, the rest the stored text. Also the Base64 layer alone,
// and the text round trip for plain ASCII, which every code page keeps.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "crypto/Base64.h"
#include "crypto/SuiteCipher.h"
#include "platform/KivError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = kiv::fuzz::AsText(data, size);
  const size_t newline = input.find('\n');
  const std::string key(newline == std::string_view::npos ? std::string_view() : input.substr(0, newline));
  const std::string text(newline == std::string_view::npos ? input : input.substr(newline + 1));

  if (kiv::Base64Decode(kiv::Base64Encode(text)) != text) __builtin_trap();
  const std::string bytes = kiv::Base64Decode(text);
  // Decoding skips foreign characters but never makes up bytes: 3 per 4 characters.
  if (bytes.size() > text.size() * 3 / 4 + 3) __builtin_trap();

  try {
    kiv::CipherDecodeString(text, key);
  } catch (const kiv::TKivError& error) {
    kiv::fuzz::Note("decode", error);
    // a text the code page cannot hold is refused with a message
  }

  bool isAscii = !text.empty();
  for (const char c : text) isAscii = isAscii && static_cast<unsigned char>(c) < 0x80 && c != '\0';
  if (isAscii) {
    try {
      const std::string stored = kiv::CipherEncodeString(text, key);
      if (kiv::CipherDecodeString(stored, key) != text) __builtin_trap();
    } catch (const kiv::TKivError& error) {
      kiv::fuzz::Note("round trip", error);
      // a key the code page cannot hold is refused with a message
    }
  }
  return 0;
}
