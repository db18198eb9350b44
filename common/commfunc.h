// SPDX-License-Identifier: GPL-3.0-or-later
// Common helper functions of the console: URL and address checks, text encodings for the web
// portal, the conversions between the GUI's UTF-16 and the UTF-8 of records, packets and request
// bodies, and this computer's address by its host name. No state; safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace quorvix {

// Form encoding as the portal login expects it: ASCII letters and digits stay, each white-space
// byte (space, \t, \n, \v, \f, \r) becomes '+', every other byte becomes %XX with upper-case hex
// ("-", ".", "_" and "~" included).
std::string UrlEncode(std::string_view text);

// A value for a form body that the portal decodes as a form: only what a form decoder would
// misread is escaped (white space as '+'; '%', '+', '&', '=', ';' and control bytes as %XX), so
// "j.doe+nas@example.org" arrives whole while an ordinary address goes out byte for byte as it is.
std::string FormValue(std::string_view text);

// The MD5 digest of the bytes as 32 lower-case hex digits, as the online-account calls want
// their passwords.
std::string Md5Hex(std::string_view text);

// Overwrites a text's characters (a password) before the text is released, then empties it
// (explicit_bzero: the compiler cannot leave the writes out).
void WipeText(std::string& text);
void WipeText(std::u16string& text);

// UTF-8 to UTF-16. Never fails: each malformed sequence (stray continuation byte, truncated or
// overlong sequence, encoded surrogate, value above U+10FFFF) becomes one U+FFFD, so a server's
// broken text still shows.
std::u16string Utf8ToUtf16(std::string_view text);

// UTF-16 to UTF-8. A lone surrogate has no UTF-8 form: false (and `out` empty) rather than a
// text the user did not type. Never throws.
bool Utf16ToUtf8(std::u16string_view text, std::string& out);

// True when the URL begins with exactly "ftp://", "http://" or "https://" (letter case counts).
bool IsFtpUrl(std::u16string_view url);
bool IsHttpUrl(std::u16string_view url);
bool IsHttpsUrl(std::u16string_view url);
bool IsFtpUrl(std::string_view url);
bool IsHttpUrl(std::string_view url);
bool IsHttpsUrl(std::string_view url);

// Dotted IPv4 texts are read as the socket library's inet_addr reads them ("10.1" and hex parts
// included). A text with a NUL or a character beyond ASCII is not an address.

// True when the text parses, none of its four octets is 255, and neither the first nor the last
// octet is 0: 10.0.0.1 is valid; 192.168.1.255, 0.1.2.3 and 192.168.0.0 are not.
bool IsValidIPv4(std::string_view address);
bool IsValidIPv4(std::u16string_view address);

// True for a contiguous mask of 1 to 32 leading one bits (128.0.0.0 ... 255.255.255.255).
// 0.0.0.0 and texts that do not parse are not valid.
bool IsValidNetmask(std::string_view mask);
bool IsValidNetmask(std::u16string_view mask);

// Results of IsSameSubnet besides 1 (same subnet) and 0 (not).
inline constexpr int kSubnetNullArgument = -22;
inline constexpr int kSubnetBadAddress = -280;
inline constexpr int kSubnetBadMask = -281;
inline constexpr int kSubnetBadGateway = -282;
// Whether the gateway lies in the address's subnet. The checks run in the order: a null
// argument (a default-constructed view), the address (IsValidIPv4), the mask (IsValidNetmask),
// the gateway (IsValidIPv4); the first failure is returned.
int IsSameSubnet(std::string_view address, std::string_view mask, std::string_view gateway);

// The first IPv4 address this computer's host name resolves to, dotted. False when the host
// name cannot be read or does not resolve to an IPv4 address. On Debian this is usually
// 127.0.1.1: to tell a server this computer's address, take the address that routes to it.
bool GetLocalIPv4(std::string& address);

// Server-provided text as it may be shown: every control character (C0, DEL, C1) and every
// invisible format character (bidirectional embeddings, overrides and isolates U+202A-U+202E and
// U+2066-U+2069, marks, zero-width characters, U+FEFF...) and every byte that is not UTF-8
// becomes `replacement`, so a server cannot steer a terminal or make a name read backwards.
std::string ShownText(std::string_view utf8, char replacement = '?');

}  // namespace quorvix
