// Common helper functions of the console: text encodings for the web portal and the conversions
// between the GUI's UTF-16 and the UTF-8 of records, packets and request bodies. No state; safe
// from any thread.
#pragma once

#include <string>
#include <string_view>

namespace quorvix {

// Form encoding as the portal login expects it: ASCII letters and digits stay, each white-space
// byte (space, \t, \n, \v, \f, \r) becomes '+', every other byte becomes %XX with upper-case hex
// ("-", ".", "_" and "~" included).
std::string UrlEncode(std::string_view text);

// The MD5 digest of the bytes as 32 lower-case hex digits, as the online-account calls want
// their passwords.
std::string Md5Hex(std::string_view text);

// UTF-8 to UTF-16. Never fails: each malformed sequence (stray continuation byte, truncated or
// overlong sequence, encoded surrogate, value above U+10FFFF) becomes one U+FFFD, so a server's
// broken text still shows.
std::u16string Utf8ToUtf16(std::string_view text);

// UTF-16 to UTF-8. A lone surrogate has no UTF-8 form: throws std::range_error rather than send
// a text the user did not type.
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace quorvix
