#include "crypto/Base64.h"

#include <gtest/gtest.h>

#include <string>

namespace kiv {
namespace {

TEST(Base64Test, EncodesWithPaddingAndNoLineBreaks) {
  const struct {
    std::string Bytes;
    const char* Text;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xfb\xff\xbf", 3), "+/+/"},  // the two last alphabet characters
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(Base64Encode(c.Bytes), c.Text);
    EXPECT_EQ(Base64Decode(c.Text), c.Bytes);
  }
  // Long data stays on one line.
  const std::string encoded = Base64Encode(std::string(300, 'x'));
  EXPECT_EQ(encoded.size(), 400u);
  EXPECT_EQ(encoded.find_first_of("\r\n"), std::string::npos);
}

TEST(Base64Test, DecodingSkipsForeignCharactersAndToleratesMissingPadding) {
  const struct {
    const char* Text;
    std::string Bytes;
  } cases[] = {
      {"Zm9vYmE", "fooba"},              // padding missing
      {"Zm9vYg", "foob"},
      {"Zm9v\r\nYmFy", "foobar"},        // line breaks of a wrapped text
      {" Zm 9v.Ym*Fy! ", "foobar"},      // spaces and punctuation
      {"Zm9v\xe3\x81\x82YmFy", "foobar"},  // non-ASCII bytes
      {"Zm=9v", "foo"},                  // "=" inside the text is skipped too
      {"Zm9vY", "foo"},                  // a lone last character holds less than a byte
      {"====", ""},
      {"!!", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(Base64Decode(c.Text), c.Bytes);
  }
}

TEST(Base64Test, EveryByteValueRoundTrips) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  for (size_t length : {0u, 1u, 2u, 3u, 4u, 255u, 256u}) {
    const std::string piece = bytes.substr(0, length);
    EXPECT_EQ(Base64Decode(Base64Encode(piece)), piece) << length;
  }
}

}  // namespace
}  // namespace kiv
