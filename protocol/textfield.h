// SPDX-License-Identifier: GPL-3.0-or-later
// Fixed-size text fields of the records (T_NAS_INFO, the pipe records): UTF-8 text in a char
// array, NUL-terminated unless it fills the array. Every reader and writer of such a field goes
// through these two, so none walks past a field or leaves one unterminated.
//
//   CopyTextField(info.szServerName, name);             // cut to fit, NUL-filled
//   std::string_view name = ReadTextField(info.szServerName);
#pragma once

#include <cstddef>
#include <string_view>

namespace quorvix {
inline namespace protocol {

// The text of a field: up to its first NUL, never beyond the field's end.
std::string_view ReadTextField(const char* field, std::size_t size);
template <std::size_t N>
std::string_view ReadTextField(const char (&field)[N]) {
  return ReadTextField(field, N);
}

// Copies `text` (up to an embedded NUL) into a field of `size` bytes: at most size - 1 bytes,
// cut before a UTF-8 character that would not fit whole, the rest NUL-filled. Returns the
// number of text bytes copied.
std::size_t CopyTextField(char* field, std::size_t size, std::string_view text);
template <std::size_t N>
std::size_t CopyTextField(char (&field)[N], std::string_view text) {
  return CopyTextField(field, N, text);
}

// Length of the longest prefix of `text`, at most `limit` bytes, that does not end inside a
// UTF-8 character.
std::size_t Utf8PrefixLength(std::string_view text, std::size_t limit);

}  // namespace protocol
}  // namespace quorvix
