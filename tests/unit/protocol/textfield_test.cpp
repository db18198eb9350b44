// SPDX-License-Identifier: GPL-3.0-or-later
// Fixed text fields: read up to the first NUL or the field's end, written cut to fit.
#include "protocol/textfield.h"

#include <gtest/gtest.h>

#include <cstring>

namespace quorvix {
namespace {

TEST(TextField, ReadStopsAtTheNulOrTheFieldsEnd) {
  char field[8] = "ab\0cd";
  EXPECT_EQ(ReadTextField(field), "ab");
  char full[4] = {'a', 'b', 'c', 'd'};  // no terminator: read to the field's end only
  EXPECT_EQ(ReadTextField(full), "abcd");
}

TEST(TextField, CopyCutsBeforeACharacterThatWouldNotFitWhole) {
  const struct {
    std::string_view in;
    const char* out;
  } cuts[] = {
      {"abc", "abc"},
      {"abcdefgh", "abcdefg"},       // 7 bytes and the NUL
      {"abcdef\xC3\xA9", "abcdef"},  // a two-byte character that would not fit whole
      {"ab\xE2\x82\xAC\xE2\x82\xAC", "ab\xE2\x82\xAC"},
      {std::string_view("ab\0cd", 5), "ab"},  // an embedded NUL ends the text
  };
  for (const auto& c : cuts) {
    char out[8];
    std::memset(out, 'x', sizeof out);
    CopyTextField(out, c.in);
    EXPECT_STREQ(out, c.out) << c.in;
    EXPECT_EQ(out[7], '\0');
  }
}

}  // namespace
}  // namespace quorvix
