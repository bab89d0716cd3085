#include "platform/TextCodec.h"

#include <errno.h>
#include <iconv.h>

#include <cstdint>
#include <memory>

namespace kiv {
namespace {

// Writes the UTF-8 form of Cp (one to four bytes) at Next; returns the end.
char* PutUtf8(char* next, char32_t cp) {
  if (cp < 0x80) {
    *next++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *next++ = static_cast<char>(0xC0 | (cp >> 6));
    *next++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *next++ = static_cast<char>(0xE0 | (cp >> 12));
    *next++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *next++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *next++ = static_cast<char>(0xF0 | (cp >> 18));
    *next++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *next++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *next++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return next;
}

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at text[pos]; advances pos. Returns kInvalid for a malformed
// sequence (pos then moves past one byte).
constexpr char32_t kInvalid = 0xFFFFFFFF;
char32_t NextCodePoint(std::string_view text, size_t& pos) {
  const auto b0 = static_cast<unsigned char>(text[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  int length = 0;
  char32_t cp = 0;
  char32_t minimum = 0;
  if ((b0 & 0xE0) == 0xC0) {
    length = 2, cp = b0 & 0x1F, minimum = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, cp = b0 & 0x0F, minimum = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, cp = b0 & 0x07, minimum = 0x10000;
  } else {
    ++pos;
    return kInvalid;
  }
  if (pos + length > text.size()) {
    ++pos;
    return kInvalid;
  }
  for (int i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(text[pos + i]);
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return kInvalid;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return kInvalid;
  }
  pos += length;
  return cp;
}

template <bool BigEndian>
std::string Utf16ToUtf8(std::string_view bytes) {
  const size_t units = bytes.size() / 2;
  // Decoded through a pointer into a small buffer and appended in blocks: the databases
  // and logs this reads hold hundreds of thousands of lines.
  std::string out;
  out.reserve(units + units / 2);
  char buffer[4096];
  char* next = buffer;
  auto unit = [&](size_t i) -> char16_t {
    const auto a = static_cast<unsigned char>(bytes[2 * i]);
    const auto b = static_cast<unsigned char>(bytes[2 * i + 1]);
    return BigEndian ? static_cast<char16_t>((a << 8) | b) : static_cast<char16_t>((b << 8) | a);
  };
  for (size_t i = 0; i < units; ++i) {
    if (next > buffer + sizeof(buffer) - 4) {
      out.append(buffer, next);
      next = buffer;
    }
    const char16_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
      const char16_t low = unit(i + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        next = PutUtf8(next, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(low) - 0xDC00));
        ++i;
        continue;
      }
    }
    next = PutUtf8(next, (u >= 0xD800 && u <= 0xDFFF) ? kReplacement : char32_t(u));
  }
  out.append(buffer, next);
  return out;
}

struct TIconvCloser {
  void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using TIconv = std::unique_ptr<void, TIconvCloser>;

TIconv OpenIconv(const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    return nullptr;
  }
  return TIconv(cd);
}

// Converts as much as iconv takes; on an unconvertible or invalid input unit, writes "?"
// and skips that unit (one UTF-8 code point, or `skipInvalid` input bytes).
std::string ConvertWithQuestionMarks(const char* to, const char* from, std::string_view input,
                                     bool inputIsUtf8) {
  TIconv cd = OpenIconv(to, from);
  if (!cd) {
    return std::string(input);
  }
  std::string out;
  out.reserve(input.size() * 2 + 8);
  char buffer[4096];
  size_t pos = 0;
  while (pos < input.size()) {
    char* in = const_cast<char*>(input.data() + pos);
    size_t inLeft = input.size() - pos;
    char* outPtr = buffer;
    size_t outLeft = sizeof(buffer);
    const size_t rc = iconv(static_cast<iconv_t>(cd.get()), &in, &inLeft, &outPtr, &outLeft);
    const int error = errno;
    out.append(buffer, outPtr - buffer);
    pos = input.size() - inLeft;
    if (rc != static_cast<size_t>(-1)) {
      break;
    }
    if (error == E2BIG) {
      continue;
    }
    // EILSEQ or EINVAL (truncated sequence at the end): replace one unit and go on.
    out.push_back('?');
    if (inputIsUtf8) {
      NextCodePoint(input, pos);
    } else {
      // A CP932 lead byte takes its trail byte with it, unless the trail is ASCII-safe.
      const auto b = static_cast<unsigned char>(input[pos]);
      const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
      pos += (lead && pos + 1 < input.size() && static_cast<unsigned char>(input[pos + 1]) >= 0x40)
                 ? 2
                 : 1;
    }
    iconv(static_cast<iconv_t>(cd.get()), nullptr, nullptr, nullptr, nullptr);
  }
  return out;
}

}  // namespace

std::string Utf16LEToUtf8(std::string_view bytes) { return Utf16ToUtf8<false>(bytes); }

std::string Utf16BEToUtf8(std::string_view bytes) { return Utf16ToUtf8<true>(bytes); }

std::string Utf8ToUtf16LE(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  auto put = [&](char16_t u) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  };
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t cp = NextCodePoint(text, pos);
    if (cp == kInvalid) {
      cp = kReplacement;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      put(static_cast<char16_t>(0xD800 + (cp >> 10)));
      put(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      put(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string Cp932ToUtf8(std::string_view bytes) {
  return ConvertWithQuestionMarks("UTF-8", "CP932", bytes, false);
}

std::string Utf8ToCp932(std::string_view text) {
  return ConvertWithQuestionMarks("CP932", "UTF-8", text, true);
}

bool TryUtf8ToCp932(std::string_view text, std::string& bytes) {
  if (!IsValidUtf8(text)) {
    return false;
  }
  // A "?" in the result that the text did not have marks a character CP932 lacks; the way
  // back catches the characters iconv maps onto a look-alike.
  std::string converted = Utf8ToCp932(text);
  if (Cp932ToUtf8(converted) != text) {
    return false;
  }
  bytes = std::move(converted);
  return true;
}

std::string ToValidUtf8(std::string_view text) {
  if (IsValidUtf8(text)) {
    return std::string(text);
  }
  // Through UTF-16, whose encoder writes U+FFFD for each malformed sequence.
  return Utf16LEToUtf8(Utf8ToUtf16LE(text));
}

bool IsValidUtf8(std::string_view bytes) {
  size_t pos = 0;
  while (pos < bytes.size()) {
    if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
      ++pos;  // the common case of the suite's files, without a call
    } else if (NextCodePoint(bytes, pos) == kInvalid) {
      return false;
    }
  }
  return true;
}

TDecodedText DecodeText(std::string_view bytes) {
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
    return {TTextEncoding::teUtf16LE, Utf16LEToUtf8(bytes.substr(2))};
  }
  if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF') {
    return {TTextEncoding::teUtf16BE, Utf16BEToUtf8(bytes.substr(2))};
  }
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    return {TTextEncoding::teUtf8, ToValidUtf8(bytes.substr(3))};
  }
  if (IsValidUtf8(bytes)) {
    return {TTextEncoding::teUtf8NoMark, std::string(bytes)};
  }
  return {TTextEncoding::teCp932, Cp932ToUtf8(bytes)};
}

std::vector<std::string_view> SplitLineViews(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(text.substr(start, i - start));
      i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) {
    lines.push_back(text.substr(start));
  }
  return lines;
}

std::vector<std::string> SplitLines(std::string_view text) {
  const std::vector<std::string_view> views = SplitLineViews(text);
  return std::vector<std::string>(views.begin(), views.end());
}

std::string EncodeUtf16LELines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) {
    text += line;
    text += "\r\n";
  }
  return "\xFF\xFE" + Utf8ToUtf16LE(text);
}

}  // namespace kiv
