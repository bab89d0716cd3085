#pragma once
// Text is UTF-8 in memory. The suite's files keep their own encodings: UTF-16 LE with a
// byte-order mark for everything the programs write, and CP932 (Shift-JIS) for text handed
// to the cipher. A file without a mark is UTF-8 when its bytes are valid UTF-8 (what Linux
// editors save) and CP932 otherwise (files from Windows).

#include <string>
#include <string_view>
#include <vector>

namespace kiv {

// teUtf8 carries the mark EF BB BF; teUtf8NoMark is plain UTF-8, the Linux system code page.
enum class TTextEncoding { teUtf16LE, teUtf16BE, teUtf8, teUtf8NoMark, teCp932 };

// UTF-16 code units in little/big endian bytes <-> UTF-8. An odd trailing byte is dropped;
// an unpaired surrogate becomes U+FFFD.
std::string Utf16LEToUtf8(std::string_view bytes);
std::string Utf16BEToUtf8(std::string_view bytes);
std::string Utf8ToUtf16LE(std::string_view text);

// CP932 through iconv. Characters CP932 cannot hold become "?", as do bytes that are not
// valid CP932 (and invalid UTF-8 sequences on the way in).
std::string Cp932ToUtf8(std::string_view bytes);
std::string Utf8ToCp932(std::string_view text);

// The CP932 bytes of Text when CP932 holds it exactly: every character converts, and the
// bytes convert back to Text itself. False (Bytes untouched) for characters CP932 lacks
// ("Ł", emoji), for those it only approximates ("¥" becomes a backslash, "〜" becomes
// "～"), and for invalid UTF-8. Secrets stored in CP932 must come back as entered.
bool TryUtf8ToCp932(std::string_view text, std::string& bytes);

// True when Bytes are well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF). Empty and pure ASCII text are valid.
bool IsValidUtf8(std::string_view bytes);
// Text with every malformed UTF-8 sequence replaced by U+FFFD (a path of a file system in
// another encoding), as the UTF-16 files of the suite store it; valid text unchanged.
std::string ToValidUtf8(std::string_view text);

struct TDecodedText {
  TTextEncoding Encoding;
  std::string Text;  // UTF-8, without the mark
};

// Detects a UTF-16 LE, UTF-16 BE or UTF-8 byte-order mark. Bytes without one are UTF-8
// (teUtf8NoMark) when valid UTF-8, else CP932. Pure ASCII counts as UTF-8: both read it alike.
TDecodedText DecodeText(std::string_view bytes);

// Splits at CR LF, CR or LF. A final line terminator does not start another line, so
// "a\r\n" is one line and "" is none.
std::vector<std::string> SplitLines(std::string_view text);
// The same lines as views into Text, for large files read once.
std::vector<std::string_view> SplitLineViews(std::string_view text);

// The suite's own text files: mark FF FE, UTF-16 LE, every line ended by CR LF.
std::string EncodeUtf16LELines(const std::vector<std::string>& lines);

}  // namespace kiv
