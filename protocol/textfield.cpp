// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/textfield.h"

#include <cstring>

namespace quorvix {
inline namespace protocol {

std::string_view ReadTextField(const char* field, std::size_t size) {
  return std::string_view(field, strnlen(field, size));
}

std::size_t Utf8PrefixLength(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  std::size_t n = limit;
  // Step back over continuation bytes to the lead byte of the character that would be cut.
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

std::size_t CopyTextField(char* field, std::size_t size, std::string_view text) {
  if (size == 0) return 0;
  const std::size_t n = Utf8PrefixLength(text.substr(0, text.find('\0')), size - 1);
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), n);
  return n;
}

}  // namespace protocol
}  // namespace quorvix
