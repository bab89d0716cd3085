#pragma once
// Base64 as the suite writes encrypted texts: standard alphabet, "=" padding, one line.

#include <string>
#include <string_view>

namespace kiv {

// Bytes as Base64 text, padded with "=" to a multiple of 4, without line breaks.
std::string Base64Encode(std::string_view bytes);

// Bytes of a Base64 text. Lenient on purpose, because stored texts may have been edited or
// wrapped by hand: every character outside the alphabet (line breaks, spaces, "=") is
// skipped, missing padding is tolerated, and a last group of a single character (6 bits,
// less than a byte) gives nothing. Never throws.
std::string Base64Decode(std::string_view text);

}  // namespace kiv
