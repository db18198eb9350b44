// The text encoders the portal client relies on.
#include "common/commfunc.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace quorvix {
namespace {

TEST(UrlEncode, EncodesEverythingButAsciiLettersAndDigits) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"abcXYZ019", "abcXYZ019"},
      {"a b&c", "a+b%26c"},
      {"\t\n\v\f\r ", "++++++"},
      {"-._~", "%2D%2E%5F%7E"},
      {"p=1+2%", "p%3D1%2B2%25"},
      {"\xE9", "%E9"},
      {std::string("a\0b", 3), "a%00b"},
      {"\xC3\xA9\xFF", "%C3%A9%FF"},
  };
  for (const auto& c : cases) EXPECT_EQ(UrlEncode(c.in), c.out) << c.in;
}

TEST(Md5Hex, GivesTheLowerCaseDigest) {
  // Test suite of RFC 1321.
  const struct {
    std::string in, out;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) EXPECT_EQ(Md5Hex(c.in), c.out) << c.in;
}

TEST(Utf8ToUtf16, ConvertsAndReplacesMalformedSequences) {
  const struct {
    std::string in;
    std::u16string out;
  } cases[] = {
      {"", u""},
      {"ascii", u"ascii"},
      {"Z\xC3\xBC rich \xE2\x82\xAC", u"Z\u00FC rich \u20AC"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"a\x80z", u"a\uFFFDz"},                            // stray continuation byte
      {"a\xC3", u"a\uFFFD"},                              // truncated at the end
      {"\xE2\x82z", u"\uFFFDz"},                          // truncated: one replacement for the prefix
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xFF", u"\uFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToUtf16(c.in), c.out) << c.in;
}

TEST(Utf16ToUtf8, ConvertsAndRefusesUnpairedSurrogates) {
  EXPECT_EQ(Utf16ToUtf8(u""), "");
  EXPECT_EQ(Utf16ToUtf8(u"Z\u00FC rich \u20AC \U0001F600"), "Z\xC3\xBC rich \xE2\x82\xAC \xF0\x9F\x98\x80");
  const std::u16string lone[] = {std::u16string(1, u'\xD800'), std::u16string(1, u'\xDC00'),
                                 std::u16string(u"a") + u'\xD83D' + u"b"};
  for (const auto& text : lone) EXPECT_THROW(Utf16ToUtf8(text), std::range_error);
}

TEST(Utf16ToUtf8, RoundTripsEveryPlane) {
  std::u16string all;
  for (char32_t cp : {U'\u0001', U'\u007F', U'\u0080', U'\u07FF', U'\u0800', U'\uD7FF', U'\uE000', U'\uFFFF',
                      U'\U00010000', U'\U0010FFFF'}) {
    if (cp < 0x10000) {
      all.push_back(static_cast<char16_t>(cp));
    } else {
      all.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      all.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    }
  }
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(all)), all);
}

}  // namespace
}  // namespace quorvix
