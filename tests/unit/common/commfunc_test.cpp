// SPDX-License-Identifier: GPL-3.0-or-later
// The common functions: text encoders, URL checks, IPv4 address checks.
#include "common/commfunc.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvix {
namespace {

// Every byte other than an ASCII letter or digit becomes %XX in upper-case hex, except the
// whitespace bytes in these cases, which become +: tab, newline, vertical tab, form feed, carriage
// return and space give six plus signs.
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
  // Each failing case prints its input, so a broken byte sequence can be told apart from the
  // others.
  for (const auto& c : cases) EXPECT_EQ(UrlEncode(c.in), c.out) << c.in;
}

// Unlike UrlEncode, FormValue keeps letters, digits, @ . ' and bytes above 0x7F as they are, turns
// a space into +, and escapes + & = ; %, NUL and DEL, which a form decoder would otherwise take as
// separators or escapes.
TEST(FormValue, EscapesOnlyWhatAFormDecoderWouldMisread) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"demo@example.com", "demo@example.com"},
      {"j.doe+nas@example.org", "j.doe%2Bnas@example.org"},
      {"O'Neil & Sons", "O'Neil+%26+Sons"},
      {"a=b;c%d", "a%3Db%3Bc%25d"},
      {"Zo\xC3\xAB", "Zo\xC3\xAB"},
      {std::string("a\0\x7F", 3), "a%00%7F"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormValue(c.in), c.out) << c.in;
}

TEST(WipeText, OverwritesAndEmpties) {
  std::string narrow = "secret";
  // The buffer's address is taken before the call so that the six bytes that held secret can be
  // read afterwards.
  const char* bytes = narrow.data();
  WipeText(narrow);
  EXPECT_TRUE(narrow.empty());
  // Emptying alone is not enough: all six bytes must have been overwritten with zeros.
  EXPECT_EQ(std::string(bytes, 6), std::string(6, '\0'));
  std::u16string wide = u"secret";
  WipeText(wide);
  EXPECT_TRUE(wide.empty());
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
  // Comparing the whole text checks the digest and its lower-case hex form together.
  for (const auto& c : cases) EXPECT_EQ(Md5Hex(c.in), c.out) << c.in;
}

// Each malformed part becomes U+FFFD: a cut-off multi-byte prefix gives one, while an overlong
// form, an encoded surrogate or a value above U+10FFFF gives one per byte, as the two-, three- and
// four-byte cases show.
TEST(Utf8ToUtf16, ConvertsAndReplacesMalformedSequences) {
  const struct {
    std::string in;
    // The expected output is UTF-16, so the four-byte code point above U+FFFF appears as a
    // surrogate pair of two units.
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
  // The output starts as stale text to show that every call overwrites it, on success and on
  // failure alike.
  std::string out = "stale";
  EXPECT_TRUE(Utf16ToUtf8(u"", out));
  EXPECT_EQ(out, "");
  EXPECT_TRUE(Utf16ToUtf8(u"Z\u00FC rich \u20AC \U0001F600", out));
  EXPECT_EQ(out, "Z\xC3\xBC rich \xE2\x82\xAC \xF0\x9F\x98\x80");
  // A lone high surrogate, a lone low one, and a high one followed by a non-surrogate each make
  // the call return false and leave the output empty.
  const std::u16string lone[] = {std::u16string(1, u'\xD800'), std::u16string(1, u'\xDC00'),
                                 std::u16string(u"a") + u'\xD83D' + u"b"};
  for (const auto& text : lone) {
    out = "stale";
    EXPECT_FALSE(Utf16ToUtf8(text, out));
    EXPECT_EQ(out, "");
  }
}

TEST(Utf16ToUtf8, RoundTripsEveryPlane) {
  std::u16string all;
  // The code points sit at the edges of each UTF-8 length and of the surrogate gap, so every
  // encoding length is converted both ways.
  for (char32_t cp : {U'\u0001', U'\u007F', U'\u0080', U'\u07FF', U'\u0800', U'\uD7FF', U'\uE000', U'\uFFFF',
                      U'\U00010000', U'\U0010FFFF'}) {
    if (cp < 0x10000) {
      all.push_back(static_cast<char16_t>(cp));
    } else {
      // For U+10000 the offset is 0, giving D800 DC00; for U+10FFFF the offset is 0xFFFFF, giving
      // DBFF DFFF.
      all.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      all.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    }
  }
  std::string utf8;
  ASSERT_TRUE(Utf16ToUtf8(all, utf8));
  EXPECT_EQ(Utf8ToUtf16(utf8), all);
}

TEST(UrlChecks, CompareTheSchemeExactly) {
  const struct {
    std::string url;
    bool ftp, http, https;
  } cases[] = {
      {"ftp://nas.local", true, false, false},
      {"http://10.0.0.5:8080/", false, true, false},
      {"https://", false, false, true},
      {"HTTP://10.0.0.5", false, false, false},
      {"https:/x", false, false, false},
      {"ftp:/", false, false, false},
      {"", false, false, false},
      {" http://x", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(IsFtpUrl(c.url), c.ftp);
    EXPECT_EQ(IsHttpUrl(c.url), c.http);
    EXPECT_EQ(IsHttpsUrl(c.url), c.https);
    // Widening each char to char16_t works because every URL here is ASCII; both overloads must
    // give the same answers.
    const std::u16string wide(c.url.begin(), c.url.end());
    EXPECT_EQ(IsFtpUrl(wide), c.ftp);
    EXPECT_EQ(IsHttpUrl(wide), c.http);
    EXPECT_EQ(IsHttpsUrl(wide), c.https);
  }
}

TEST(AddressChecks, ValidIPv4) {
  const struct {
    std::string text;
    bool valid;
  } cases[] = {
      {"10.0.0.1", true},
      {"192.168.1.10", true},
      {"192.168.1.255", false},
      {"0.1.2.3", false},
      {"192.168.0.0", false},
      {"255.1.1.1", false},
      {"10.255.0.1", false},
      {"1.2.3.4", true},
      {"256.1.1.1", false},
      {"1.2.3", true},
      {"10.1", true},
      {"0x0A.0.0.1", true},
      {"", false},
      {"abc", false},
      {"1.2.3.4.5", false},
      {std::string("1.2.3.4\0", 8), false},
      {"1.2.3.\xC3\xA9", false},
      {"255.255.255.255", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsValidIPv4(c.text), c.valid) << c.text;
    // The wide overload must agree on every case, including the embedded NUL and the non-ASCII
    // byte.
    EXPECT_EQ(IsValidIPv4(std::u16string(c.text.begin(), c.text.end())), c.valid) << c.text;
  }
  EXPECT_FALSE(IsValidIPv4(u"1.2.3.\u0664"));  // a digit beyond ASCII is not a digit here
}

TEST(AddressChecks, ValidNetmask) {
  const struct {
    std::string text;
    bool valid;
  } cases[] = {
      {"255.255.255.0", true},
      {"255.255.255.255", true},
      {"255.255.255.254", true},
      {"128.0.0.0", true},
      {"255.255.128.0", true},
      {"255.0.255.0", false},
      {"0.0.0.0", false},
      {"255.255.255.1", false},
      {"127.0.0.0", false},
      {"not a mask", false},
      {"", false},
      {"255.255.0.255", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsValidNetmask(c.text), c.valid) << c.text;
    EXPECT_EQ(IsValidNetmask(std::u16string(c.text.begin(), c.text.end())), c.valid) << c.text;
  }
  // Every contiguous mask is valid, and only those: 32 of the 33 prefix lengths.
  int valid = 0;
  for (int bits = 0; bits <= 32; ++bits) {
    const auto h = static_cast<std::uint32_t>(~(0xFFFFFFFFull >> bits));
    const std::string text = std::to_string(h >> 24) + "." + std::to_string((h >> 16) & 255) + "." +
                             std::to_string((h >> 8) & 255) + "." + std::to_string(h & 255);
    if (IsValidNetmask(text)) ++valid;
  }
  EXPECT_EQ(valid, 32);
}

TEST(AddressChecks, SameSubnetChecksInOrder) {
  const struct {
    // A default-constructed string_view has a null data pointer, which the function reports as
    // kSubnetNullArgument instead of reading it as text.
    std::string_view address, mask, gateway;
    int result;
  } cases[] = {
      {"192.168.1.10", "255.255.255.0", "192.168.1.1", 1},
      {"192.168.1.10", "255.255.255.0", "192.168.2.1", 0},
      {"192.168.1.10", "255.255.0.0", "192.168.2.1", 1},
      {"192.168.1.10", "255.0.255.0", "192.168.1.1", kSubnetBadMask},
      {"192.168.1.255", "255.0.255.0", "bad", kSubnetBadAddress},
      {"192.168.1.10", "255.255.255.0", "192.168.1.255", kSubnetBadGateway},
      {{}, "255.255.255.0", "192.168.1.1", kSubnetNullArgument},
      {"192.168.1.10", {}, "192.168.1.1", kSubnetNullArgument},
      {"bad", "bad", {}, kSubnetNullArgument},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsSameSubnet(c.address, c.mask, c.gateway), c.result)
        << c.address << " " << c.mask << " " << c.gateway;
}

TEST(AddressChecks, LocalAddressByHostName) {
  std::string address;
  // A computer whose host name does not resolve skips the test rather than failing it.
  if (!GetLocalIPv4(address)) GTEST_SKIP() << "this computer's host name does not resolve";
  // A host name may resolve to a loopback address, which is accepted here whatever IsValidIPv4
  // says of it.
  EXPECT_TRUE(IsValidIPv4(address) || address.rfind("127.", 0) == 0) << address;
}

}  // namespace
}  // namespace quorvix
