// SPDX-License-Identifier: GPL-3.0-or-later
// The checked wsprintf-style formatter: each conversion with the argument kinds it accepts,
// widths and flags, and what a format from a broken translation produces.
#include "common/langformat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace quorvix {
namespace {

// A pointer, a flag or a floating-point value passed by mistake must not compile.
static_assert(!std::is_constructible_v<FormatArg, double>);
// A wrong argument kind fails the build here, not at run time as a marker; bool would otherwise
// convert implicitly to an integer, so refusing it means a flag can never print as 0 or 1.
static_assert(!std::is_constructible_v<FormatArg, bool>);
// Only the untyped pointer is refused: const char* is accepted as text (see the "UTF-8 literal"
// and "null text" rows), so this assert is what keeps an arbitrary pointer out.
static_assert(!std::is_constructible_v<FormatArg, const void*>);
// A bare nullptr literal is refused, while a typed null const char* compiles and prints "(null)".
static_assert(!std::is_constructible_v<FormatArg, std::nullptr_t>);

// Every FormatString call runs while the array is built, before any expectation; the label goes
// into the loop's failure message to name the row.
struct Case {
  const char* what;
  QString actual;
  QString expected;
};

TEST(LangFormat, ConversionsFormatTheirArgumentKinds) {
  const QString name = QStringLiteral("LAN 1");
  const std::u16string wide = u"Wide";
  const std::string utf8 = "Z\xC3\xBCrich";  // Zürich
  const char* nullText = nullptr;
  // Worked rows: %05d of -42 puts the sign first and pads the digits to a total width of 5, giving
  // "-0042"; %#06x of 255 counts "0x" in the width, giving "0x00ff"; %6.3d of -7 pads the digits
  // to 3 ("007"), adds the sign and right-aligns to 6; %.0d of 0 prints nothing; %x of -1 shows
  // the 32-bit pattern of an int; %d of the largest uint64 prints it unsigned instead of wrapping
  // to -1.
  const Case cases[] = {
      {"text", FormatString(u"The %s IP address", name), "The LAN 1 IP address"},
      {"UTF-8 text", FormatString(u"[%s]", utf8), QStringLiteral("[Z\u00FCrich]")},
      {"UTF-8 literal", FormatString(u"%s", "abc"), "abc"},
      {"UTF-16 text", FormatString(u"%s/%s", wide, u"x"), "Wide/x"},
      {"null text", FormatString(u"%s", nullText), "(null)"},
      {"wide and narrow text prefixes", FormatString(u"%ls %hs %S", name, name, name), "LAN 1 LAN 1 LAN 1"},
      {"signed", FormatString(u"%d|%i", -42, 7), "-42|7"},
      {"unsigned", FormatString(u"%u", 42u), "42"},
      {"unsigned in %d", FormatString(u"%d", std::numeric_limits<std::uint64_t>::max()),
       "18446744073709551615"},
      {"smallest 64-bit", FormatString(u"%d", std::numeric_limits<std::int64_t>::min()),
       "-9223372036854775808"},
      {"non-negative signed in %u", FormatString(u"%u", 5), "5"},
      {"length prefixes", FormatString(u"%ld %lu %I64d %hd", 5L, 6UL, std::int64_t{1} << 40, short{-3}),
       "5 6 1099511627776 -3"},
      {"character", FormatString(u"%c:", u'Z'), "Z:"},
      {"narrow character", FormatString(u"%c", 'a'), "a"},
      {"character outside the BMP", FormatString(u"%c", U'\U0001F600'), QString::fromUcs4(U"\U0001F600", 1)},
      {"hexadecimal", FormatString(u"%x %X %#x %#X %#x", 255, 255u, 255, 255, 0), "ff FF 0xff 0XFF 0"},
      {"negative hexadecimal", FormatString(u"%x", -1), "ffffffff"},
      {"percent", FormatString(u"%d %%", 45), "45 %"},
      {"lone percents", FormatString(u"100%% %%%%"), "100% %%"},
      {"width", FormatString(u"[%5d][%5s][%3c]", 42, "ab", u'x'), "[   42][   ab][  x]"},
      {"left-aligned", FormatString(u"[%-5d][%-5s][%-3c]", 42, "ab", u'x'), "[42   ][ab   ][x  ]"},
      {"zero padding", FormatString(u"%02d%02d%02d%02d%04d.%02d", 3, 7, 9, 5, 2013, 4), "030709052013.04"},
      {"zero padding after the sign", FormatString(u"%05d", -42), "-0042"},
      {"zero padding after 0x", FormatString(u"%#06x", 255), "0x00ff"},
      {"'-' beats '0'", FormatString(u"[%-05d]", 42), "[42   ]"},
      {"precision of a text", FormatString(u"[%.3s][%6.2s]", "abcdef", "abcdef"), "[abc][    ab]"},
      {"precision of a number", FormatString(u"[%.4d][%6.3d][%.0d]", 7, -7, 0), "[0007][  -007][]"},
      {"number that outgrows its width", FormatString(u"%2d", 12345), "12345"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
}

// Precision counts UTF-16 units: "a" plus the emoji's surrogate pair is 3 units, so %.2s would end
// between the two halves; the formatter drops the whole pair instead, leaving "a".
TEST(LangFormat, PrecisionNeverSplitsASurrogatePair) {
  const QString text = QString::fromUcs4(U"a\U0001F600b", 3);
  EXPECT_EQ(FormatString(u"%.2s", text), QStringLiteral("a"));
  // A precision of 3 ends right after the pair, so the pair is kept whole and only "b" is cut.
  EXPECT_EQ(FormatString(u"%.3s", text), text.first(3));
}

TEST(LangFormat, TextThatIsNotAConversionIsCopiedAsWritten) {
  // Unknown letters such as %f and %p are copied as written even though arguments are given; "%-5"
  // has flags and a width but no letter, so it is copied too.
  const Case cases[] = {
      {"unknown conversion", FormatString(u"%q %f %p", 1, 2, 3), "%q %f %p"},
      {"percent at the end", FormatString(u"50%"), "50%"},
      {"unfinished conversion", FormatString(u"%-5", 1), "%-5"},
      {"plain text", FormatString(u"no conversions here"), "no conversions here"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
}

// One row for FormatChecked: a format, a prebuilt argument list, the expected text and how many of
// each issue kind it must report.
struct IssueCase {
  const char* what;
  QStringView format;
  std::vector<FormatArg> args;
  QString expected;
  int mismatched, missing, unused;
};

TEST(LangFormat, ArgumentsThatDoNotFitShowAMarker) {
  // Markers take the form "[conversion as written? kind of argument]", with "none" for a missing
  // one; a negative number in %u is a mismatch; the last row shows a mismatched argument is still
  // consumed, so %s gets "b".
  const IssueCase cases[] = {
      {"text for a number, number for a text",
       u"%d and %s",
       {FormatArg("abc"), FormatArg(5)},
       "[%d? text] and [%s? number]",
       2,
       0,
       0},
      {"number for a character", u"%c:", {FormatArg(65)}, "[%c? number]:", 1, 0, 0},
      {"character for a number", u"%d", {FormatArg(u'A')}, "[%d? character]", 1, 0, 0},
      {"text for a hexadecimal", u"%#x", {FormatArg("ff")}, "[%#x? text]", 1, 0, 0},
      {"negative for unsigned", u"%u", {FormatArg(-5)}, "[%u? negative number]", 1, 0, 0},
      {"missing argument", u"%s is updating the system", {}, "[%s? none] is updating the system", 0, 1, 0},
      {"one of two missing", u"%s and %5d", {FormatArg("a")}, "a and [%5d? none]", 0, 1, 0},
      {"argument nobody asked for", u"Update", {FormatArg("x"), FormatArg(1)}, "Update", 0, 0, 2},
      {"a mismatch still uses up its argument",
       u"%d %s",
       {FormatArg("a"), FormatArg("b")},
       "[%d? text] b",
       1,
       0,
       0},
  };
  for (const IssueCase& c : cases) {
    // A fresh FormatIssues for each row, so one row's counts cannot carry into the next.
    FormatIssues issues;
    EXPECT_EQ(FormatChecked(c.format, c.args, &issues), c.expected) << c.what;
    EXPECT_EQ(issues.nMismatched, c.mismatched) << c.what;
    EXPECT_EQ(issues.nMissing, c.missing) << c.what;
    EXPECT_EQ(issues.nUnused, c.unused) << c.what;
  }
  FormatIssues clean;
  FormatChecked(u"%s %d", std::vector<FormatArg>{FormatArg("a"), FormatArg(1)}, &clean);
  // Clean() holds when every conversion got an argument of its kind and none were left over.
  EXPECT_TRUE(clean.Clean());
}

TEST(LangFormat, HugeFieldsAreBounded) {
  // A width of twenty digits would overflow any integer type; both a huge width and a huge
  // precision give exactly 1023 characters instead.
  EXPECT_EQ(FormatString(u"%99999999999999999999d", 1).size(), 1023);
  EXPECT_EQ(FormatString(u"%.99999999999d", 1).size(), 1023);
}

TEST(LangFormat, ListsConversionsAsWritten) {
  // Conversions come back with their flags and width as written; "%%", the unknown "%q" and the
  // trailing "%" are not listed.
  EXPECT_EQ(ListConversions(u"The %s IP %-5d is 100%% %c, %q %"),
            (QStringList{QStringLiteral("%s"), QStringLiteral("%-5d"), QStringLiteral("%c")}));
  EXPECT_TRUE(ListConversions(u"Update profile success.").isEmpty());
}

}  // namespace
}  // namespace quorvix
