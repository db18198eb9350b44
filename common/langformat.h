// SPDX-License-Identifier: GPL-3.0-or-later
// The checked wsprintf-style formatter behind LoadLangString.
//
// Format strings come from the translators' tables, so a translation can ask for an argument
// of another kind than the program passes, or for more arguments than it passes. Every argument
// therefore carries the kind of value the caller really gave, and every conversion is checked
// against it: a mismatch or a missing argument is written as a visible marker into the result
// ("[%d? text]", "[%s? none]"), never read as something it is not.
//
// Supported, as wsprintf has them: %s %c %d %i %u %x %X and %%; the flags '-' (left-align),
// '0' (pad numbers with zeros) and '#' (0x / 0X before a non-zero hexadecimal number); a field
// width and a precision (".n": at most n characters of a text, at least n digits of a number);
// the length prefixes h, l, ll and I64 are accepted and ignored, since each argument already
// carries its own type ("%ls", "%hs" and "%S" are all text, "%lc" and "%C" a character).
// There are no floating-point conversions and no '*' widths. A '%' that does not start one of
// these conversions is copied as written, so a typing error in a table stays visible.
#pragma once

#include <QChar>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>
#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace quorvix {

// One argument for the formatter. It refers to the caller's text without copying it: build
// arguments in the call that formats them (LoadLangString(id, a, b)) and do not keep them.
class FormatArg {
 public:
  enum class Kind { kText, kSigned, kUnsigned, kChar };

  FormatArg(const QString& text) : m_kind(Kind::kText), m_text(text) {}
  FormatArg(QStringView text) : m_kind(Kind::kText), m_text(text) {}
  FormatArg(const std::u16string& text) : m_kind(Kind::kText), m_text(text) {}
  FormatArg(const char16_t* text) : m_kind(Kind::kText), m_text(text), m_null(text == nullptr) {}
  // 8-bit texts are UTF-8, as in the discovery records.
  FormatArg(const char* utf8)
      : m_kind(Kind::kText),
        m_utf8(utf8 ? std::string_view(utf8) : std::string_view()),
        m_isUtf8(true),
        m_null(utf8 == nullptr) {}
  FormatArg(std::string_view utf8) : m_kind(Kind::kText), m_utf8(utf8), m_isUtf8(true) {}
  FormatArg(const std::string& utf8) : m_kind(Kind::kText), m_utf8(utf8), m_isUtf8(true) {}

  FormatArg(QChar c) : m_kind(Kind::kChar), m_char(c.unicode()) {}
  FormatArg(char16_t c) : m_kind(Kind::kChar), m_char(c) {}
  FormatArg(char32_t c) : m_kind(Kind::kChar), m_char(c) {}
  FormatArg(wchar_t c) : m_kind(Kind::kChar), m_char(static_cast<char32_t>(c)) {}
  FormatArg(char c) : m_kind(Kind::kChar), m_char(static_cast<unsigned char>(c)) {}

  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, char16_t> &&
           !std::same_as<T, char32_t> && !std::same_as<T, wchar_t> && !std::same_as<T, char8_t>)
      FormatArg(T value) {
    if constexpr (std::is_signed_v<T>) {
      m_kind = Kind::kSigned;
      m_signed = value;
    } else {
      m_kind = Kind::kUnsigned;
      m_unsigned = value;
    }
  }

  // Not formattable: the tables have no such conversions, and a pointer or a flag passed by
  // mistake must not compile into something that prints.
  FormatArg(bool) = delete;
  FormatArg(float) = delete;
  FormatArg(double) = delete;
  FormatArg(const void*) = delete;
  FormatArg(std::nullptr_t) = delete;

  Kind GetKind() const { return m_kind; }
  // The text of a Text argument ("(null)" for a null pointer, as wsprintf prints it).
  QString GetText() const;
  std::int64_t GetSigned() const { return m_signed; }
  std::uint64_t GetUnsigned() const { return m_unsigned; }
  char32_t GetChar() const { return m_char; }

 private:
  Kind m_kind = Kind::kSigned;
  QStringView m_text;
  std::string_view m_utf8;
  bool m_isUtf8 = false;
  bool m_null = false;
  std::int64_t m_signed = 0;
  std::uint64_t m_unsigned = 0;
  char32_t m_char = 0;
};

// What went wrong while formatting; all zero for a format that matched its arguments.
struct FormatIssues {
  int nMismatched = 0;  // conversions whose argument was of another kind (or out of range)
  int nMissing = 0;     // conversions without an argument
  int nUnused = 0;      // arguments no conversion asked for (ignored, as wsprintf does)
  bool Clean() const { return nMismatched == 0 && nMissing == 0 && nUnused == 0; }
};

// Formats with the rules above. Never fails: problems show as markers in the result.
QString FormatChecked(QStringView format, std::span<const FormatArg> args, FormatIssues* issues = nullptr);

template <typename... Args>
QString FormatString(QStringView format, const Args&... args) {
  const std::array<FormatArg, sizeof...(Args)> list{FormatArg(args)...};
  return FormatChecked(format, list);
}

// The conversions of a format as written, in order ("%s", "%-5d", ...; "%%" is not one).
// Translations must keep the English text's list.
QStringList ListConversions(QStringView format);

}  // namespace quorvix
