// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/commfunc.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <stdexcept>

namespace quorvix {

namespace {

// Indexed by a nibble (0 to 15): byte 0x2F gives '2' then 'F', so UrlEncode and FormValue write
// "%2F".
constexpr char kUpperHex[] = "0123456789ABCDEF";
// The same digits in lower case, for the 32-character MD5 text of Md5Hex.
constexpr char kLowerHex[] = "0123456789abcdef";

// Compares ASCII ranges directly, so the locale never matters; every byte from 0x80 up (each byte
// of a UTF-8 sequence) is not alphanumeric and ends up escaped.
bool IsAsciiAlnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// '\t' to '\r' covers \t, \n, \v, \f and \r, so six bytes in all count as form space, and both
// encoders turn each into '+'.
bool IsFormSpace(unsigned char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// Expects a scalar value up to U+10FFFF that is not a surrogate, which Utf8ToUtf16 only passes
// after its checks. Example: U+1F600 minus 0x10000 is 0xF600; 0xD800 + (0xF600 >> 10) = 0xD83D and
// 0xDC00 + (0xF600 & 0x3FF) = 0xDE00.
void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

}  // namespace

std::string UrlEncode(std::string_view text) {
  std::string out;
  // Worst case: every byte becomes three characters.
  out.reserve(text.size() * 3);
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (IsAsciiAlnum(c)) {
      out.push_back(ch);
    } else if (IsFormSpace(c)) {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kUpperHex[c >> 4]);
      out.push_back(kUpperHex[c & 0x0F]);
    }
  }
  return out;
}

std::string FormValue(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (IsFormSpace(c)) {
      out.push_back('+');
    } else if (c < 0x20 || c == 0x7F || ch == '%' || ch == '+' || ch == '&' || ch == '=' || ch == ';') {
      out.push_back('%');
      out.push_back(kUpperHex[c >> 4]);
      out.push_back(kUpperHex[c & 0x0F]);
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

void WipeText(std::string& text) {
  // Wipes before clear(), since clear() only sets the length to zero and leaves the old bytes in
  // the buffer; only the size() bytes in use are overwritten.
  explicit_bzero(text.data(), text.size());
  text.clear();
}

void WipeText(std::u16string& text) {
  // The length is in bytes: two per char16_t.
  explicit_bzero(text.data(), text.size() * sizeof(char16_t));
  text.clear();
}

std::string Md5Hex(std::string_view text) {
  // Sized for the largest digest OpenSSL knows; EVP_Digest stores the real length (16 for MD5) in
  // size.
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  if (EVP_Digest(text.data(), text.size(), digest.data(), &size, EVP_md5(), nullptr) != 1) {
    // Only a crippled OpenSSL (FIPS provider without MD5) gets here; the portal cannot be
    // spoken to without the digest, so say so instead of sending a wrong one.
    throw std::runtime_error("MD5 is not available from OpenSSL");
  }
  std::string out;
  out.reserve(size * 2);
  // Two digits per byte, high nibble first, so 16 digest bytes give 32 characters.
  for (unsigned int i = 0; i < size; ++i) {
    out.push_back(kLowerHex[digest[i] >> 4]);
    out.push_back(kLowerHex[digest[i] & 0x0F]);
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  // The UTF-16 length never exceeds the byte count: each code unit takes at least one byte, and a
  // four-byte sequence gives only two units.
  out.reserve(text.size());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    // Length and the allowed range of the first continuation byte (which rules out overlong
    // forms, surrogates and values above U+10FFFF), after the Unicode table of well-formed
    // sequences.
    int extra = 0;
    // lo and hi bound only the first continuation byte; each later one must lie in 0x80 to 0xBF.
    unsigned char lo = 0x80, hi = 0xBF;
    char32_t cp = 0;
    // C0 and C1 are left out because they could only start an overlong two-byte form.
    if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1;
      cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2;
      cp = lead & 0x0F;
      // After E0 a byte below A0 would give a value under U+0800 (overlong); after ED a byte above
      // 9F would give a surrogate, D800 to DFFF.
      if (lead == 0xE0) lo = 0xA0;
      if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3;
      cp = lead & 0x07;
      // F0 needs at least 90, so the value is U+10000 or more; F4 allows at most 8F, so it stays
      // at or below U+10FFFF.
      if (lead == 0xF0) lo = 0x90;
      if (lead == 0xF4) hi = 0x8F;
    } else {
      // A stray continuation byte (80 to BF), C0, C1 or F5 to FF: one U+FFFD, and only that byte
      // is consumed.
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    // A maximal ill-formed prefix is replaced as a whole by one U+FFFD.
    std::size_t j = i + 1;
    bool ok = true;
    // j moves past each accepted byte; on a break it stays on the bad byte, which is read again as
    // a new lead. Example: E2 82 41 gives one U+FFFD for E2 82, then 'A'.
    for (int k = 0; k < extra; ++k, ++j) {
      if (j >= n) {
        ok = false;
        break;
      }
      const auto c = static_cast<unsigned char>(text[j]);
      const unsigned char min = k == 0 ? lo : 0x80;
      const unsigned char max = k == 0 ? hi : 0xBF;
      if (c < min || c > max) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (c & 0x3F);
    }
    if (ok) {
      AppendUtf16(out, cp);
    } else {
      out.push_back(u'\uFFFD');
    }
    i = j;
  }
  return out;
}

bool Utf16ToUtf8(std::u16string_view text, std::string& out) {
  // Cleared first, so a failed conversion leaves out empty whatever it held before.
  out.clear();
  // One BMP unit gives at most three bytes, and a surrogate pair (two units) gives four, so three
  // per unit always suffices.
  out.reserve(text.size() * 3);
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    char32_t cp = text[i];
    // A high surrogate must be followed by a low one. Example: D83D DE00 gives 0x10000 + (0x3D <<
    // 10) + 0x200 = U+1F600.
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (i + 1 >= n || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) {
        out.clear();
        return false;
      }
      // The ++i inside consumes the low surrogate, so the loop's own ++i steps past the whole
      // pair.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      out.clear();
      return false;
    }
    // Example: U+00E9 takes the second branch: 0xC0 | 3 = C3 and 0x80 | 0x29 = A9.
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      // Only a joined pair reaches here, so cp is at most 0x10FFFF and the first byte at most F4.
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return true;
}

namespace {

// Each prefix byte is widened to Char and compared exactly, so letter case counts and the prefix
// must be ASCII.
template <typename Char>
bool StartsWith(std::basic_string_view<Char> text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (text[i] != static_cast<Char>(static_cast<unsigned char>(prefix[i]))) return false;
  return true;
}

// The address word (network order) of a dotted text, read as inet_addr reads it. inet_aton is
// the same parser but tells a failure apart from 255.255.255.255.
template <typename Char>
bool ReadIpv4(std::basic_string_view<Char> text, std::uint32_t& addr) {
  // inet_aton needs a NUL-terminated char string, so the text is narrowed first; an embedded NUL
  // would cut it short and a non-ASCII unit has no byte, so both are rejected.
  std::string narrow;
  narrow.reserve(text.size());
  for (Char c : text) {
    const auto u = static_cast<std::uint32_t>(c);
    if (u == 0 || u > 0x7F) return false;
    narrow.push_back(static_cast<char>(u));
  }
  in_addr a{};
  // inet_aton also accepts the short forms: "10.1" reads as 10.0.0.1.
  if (inet_aton(narrow.c_str(), &a) == 0) return false;
  addr = a.s_addr;
  return true;
}

template <typename Char>
bool ValidIpv4(std::basic_string_view<Char> text) {
  std::uint32_t addr = 0;
  if (!ReadIpv4(text, addr)) return false;
  const std::uint32_t h = ntohl(addr);
  const unsigned octets[4] = {h >> 24, (h >> 16) & 0xFF, (h >> 8) & 0xFF, h & 0xFF};
  for (unsigned o : octets)
    if (o == 255) return false;
  return octets[0] != 0 && octets[3] != 0;
}

template <typename Char>
bool ValidNetmask(std::basic_string_view<Char> text) {
  std::uint32_t addr = 0;
  if (!ReadIpv4(text, addr)) return false;
  const std::uint32_t h = ntohl(addr);
  // 1 to 32 leading ones and nothing after them.
  for (int bits = 1; bits <= 32; ++bits)
    if (h == (bits == 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> bits))) return true;
  return false;
}

}  // namespace

bool IsFtpUrl(std::u16string_view url) {
  return StartsWith(url, "ftp://");
}
bool IsHttpUrl(std::u16string_view url) {
  return StartsWith(url, "http://");
}
bool IsHttpsUrl(std::u16string_view url) {
  return StartsWith(url, "https://");
}
bool IsFtpUrl(std::string_view url) {
  return StartsWith(url, "ftp://");
}
bool IsHttpUrl(std::string_view url) {
  return StartsWith(url, "http://");
}
bool IsHttpsUrl(std::string_view url) {
  return StartsWith(url, "https://");
}

// Each overload only picks the template for its character type.
bool IsValidIPv4(std::string_view address) {
  return ValidIpv4(address);
}
bool IsValidIPv4(std::u16string_view address) {
  return ValidIpv4(address);
}
bool IsValidNetmask(std::string_view mask) {
  return ValidNetmask(mask);
}
bool IsValidNetmask(std::u16string_view mask) {
  return ValidNetmask(mask);
}

int IsSameSubnet(std::string_view address, std::string_view mask, std::string_view gateway) {
  // Only a view whose data() is null (a default-constructed one) counts as null; an empty literal
  // goes on to the address check.
  if (address.data() == nullptr || mask.data() == nullptr || gateway.data() == nullptr)
    return kSubnetNullArgument;
  if (!IsValidIPv4(address)) return kSubnetBadAddress;
  if (!IsValidNetmask(mask)) return kSubnetBadMask;
  if (!IsValidIPv4(gateway)) return kSubnetBadGateway;
  std::uint32_t a = 0, m = 0, g = 0;
  ReadIpv4(address, a);
  ReadIpv4(mask, m);
  ReadIpv4(gateway, g);
  return (a & m) == (g & m) ? 1 : 0;
}

bool GetLocalIPv4(std::string& address) {
  char host[256] = {};
  // Passing one byte less than the buffer keeps its last byte zero, so the name ends even when it
  // was truncated.
  if (::gethostname(host, sizeof host - 1) != 0) return false;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* list = nullptr;
  if (::getaddrinfo(host, nullptr, &hints, &list) != 0 || list == nullptr) return false;
  bool found = false;
  // Stops at the first IPv4 entry that inet_ntop can format; the list is freed whatever was found.
  for (const addrinfo* p = list; p != nullptr && !found; p = p->ai_next) {
    if (p->ai_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* sin = reinterpret_cast<const sockaddr_in*>(p->ai_addr);
    if (inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text) != nullptr) {
      address = text;
      found = true;
    }
  }
  ::freeaddrinfo(list);
  return found;
}

namespace {

// Unicode's invisible format characters (general category Cf) and the controls.
bool Hidden(char32_t cp) {
  // Anything that matches no range or value below counts as visible.
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return true;
  if (cp == 0x00AD || cp == 0x061C || cp == 0x180E || cp == 0xFEFF) return true;
  if (cp >= 0x0600 && cp <= 0x0605) return true;
  if (cp == 0x06DD || cp == 0x070F || cp == 0x08E2 || cp == 0x110BD || cp == 0x110CD) return true;
  if (cp >= 0x200B && cp <= 0x200F) return true;  // zero-width characters, LRM, RLM
  if (cp >= 0x2028 && cp <= 0x202E) return true;  // separators, embeddings and overrides
  if (cp >= 0x2060 && cp <= 0x206F) return true;  // word joiner, invisible operators, isolates
  if (cp >= 0xFFF9 && cp <= 0xFFFB) return true;  // interlinear annotation
  if (cp >= 0x13430 && cp <= 0x1343F) return true;
  if (cp >= 0x1BCA0 && cp <= 0x1BCA3) return true;
  if (cp >= 0x1D173 && cp <= 0x1D17A) return true;
  if (cp == 0xE0001 || (cp >= 0xE0020 && cp <= 0xE007F)) return true;  // tags
  return false;
}

}  // namespace

std::string ShownText(std::string_view utf8, char replacement) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // The length comes from the lead byte's top bits: 0xxxxxxx gives 1, 110xxxxx 2, 1110xxxx 3,
    // 11110xxx 4; a continuation byte or F8 to FF gives 0, which is invalid.
    std::size_t n = lead < 0x80           ? 1
                    : (lead >> 5) == 0x6  ? 2
                    : (lead >> 4) == 0xE  ? 3
                    : (lead >> 3) == 0x1E ? 4
                                          : 0;
    char32_t cp = n == 1 ? lead : n == 2 ? (lead & 0x1F) : n == 3 ? (lead & 0x0F) : (lead & 0x07);
    // A sequence cut off by the end of the text is invalid.
    bool bValid = n != 0 && i + n <= utf8.size();
    for (std::size_t k = 1; bValid && k < n; ++k) {
      const auto c = static_cast<unsigned char>(utf8[i + k]);
      bValid = (c & 0xC0) == 0x80;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are no characters.
    if (bValid) {
      // Indexed by length: a value below the smallest of its length is overlong, so C0 80 gives 0,
      // which is under 0x80.
      const char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
      bValid = cp >= kMin[n] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
    }
    if (!bValid) {
      out.push_back(replacement);
      ++i;
      continue;
    }
    // A valid hidden character becomes a single replacement whatever its length: U+202E (E2 80 AE)
    // gives one '?'.
    if (Hidden(cp)) {
      out.push_back(replacement);
    } else {
      // Visible sequences are copied byte for byte, so with an ASCII replacement the result is
      // still UTF-8.
      out.append(utf8.substr(i, n));
    }
    i += n;
  }
  return out;
}

}  // namespace quorvix
