// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/langformat.h"

#include <algorithm>
#include <limits>

namespace quorvix {

namespace {

// A field wider than the 1024-character buffer the texts were written for helps nobody, and an
// unbounded one would let a broken table allocate without limit.
constexpr int kMaxField = 1023;

// One parsed conversion. ParseConversion fills it field by field, and it is discarded when the
// parse fails, so flags read before a failure have no effect.
struct Conversion {
  bool left = false;  // '-'
  bool zero = false;  // '0'
  bool alt = false;   // '#'
  int width = 0;
  int precision = -1;  // -1: none given
  char16_t type = 0;   // s c d u x X (S, C and i are folded into s, c and d)
  qsizetype end = 0;   // index just past the conversion
};

// Reads the conversion that starts with the '%' at format[at]. False when the text there is
// not a complete conversion of the supported set (then it is copied as written).
bool ParseConversion(QStringView format, qsizetype at, Conversion* conv) {
  // Starts past the '%'. peek gives NUL past the end, so a conversion cut off by the end of the
  // format fails at the type switch instead of reading beyond it.
  qsizetype i = at + 1;
  const qsizetype n = format.size();
  auto peek = [&](qsizetype k) -> char16_t { return k < n ? format[k].unicode() : u'\0'; };
  // Flags may come in any order and be repeated, as in "%-0-5d".
  for (;; ++i) {
    char16_t c = peek(i);
    if (c == u'-')
      conv->left = true;
    else if (c == u'0')
      conv->zero = true;
    else if (c == u'#')
      conv->alt = true;
    else
      break;
  }
  // Digits are accumulated with saturation, so "%99999d" gives width 1023 and never overflows. A
  // '.' with no digits gives precision 0.
  auto number = [&](int* out) {
    long long v = 0;
    while (peek(i) >= u'0' && peek(i) <= u'9') {
      v = std::min<long long>(v * 10 + (peek(i) - u'0'), kMaxField);
      ++i;
    }
    *out = static_cast<int>(v);
  };
  number(&conv->width);
  if (peek(i) == u'.') {
    ++i;
    number(&conv->precision);
  }
  // Length prefixes: each argument carries its own type, so they change nothing.
  if (peek(i) == u'I' && peek(i + 1) == u'6' && peek(i + 2) == u'4')
    i += 3;
  else if (peek(i) == u'I' && peek(i + 1) == u'3' && peek(i + 2) == u'2')
    i += 3;
  else if (peek(i) == u'l' && peek(i + 1) == u'l')
    i += 2;
  else if (peek(i) == u'l' || peek(i) == u'h')
    i += 1;
  // Example: "%-5ls" has reached 's' here, becomes type s, and ends just past it. "%5q" fails, and
  // its '%' is copied as text.
  switch (peek(i)) {
    case u's':
    case u'S':
      conv->type = u's';
      break;
    case u'c':
    case u'C':
      conv->type = u'c';
      break;
    case u'd':
    case u'i':
      conv->type = u'd';
      break;
    case u'u':
      conv->type = u'u';
      break;
    case u'x':
      conv->type = u'x';
      break;
    case u'X':
      conv->type = u'X';
      break;
    default:
      return false;
  }
  conv->end = i + 1;
  return true;
}

void Pad(QString* out, QChar fill, int count) {
  // A zero or negative count pads nothing, so a body wider than the field is never cut.
  if (count > 0) out->append(QString(count, fill));
}

void AppendField(QString* out, const Conversion& conv, const QString& body) {
  const int padding = conv.width - static_cast<int>(body.size());
  if (conv.left) {
    out->append(body);
    Pad(out, u' ', padding);
  } else {
    Pad(out, u' ', padding);
    out->append(body);
  }
}

void AppendNumber(QString* out, const Conversion& conv, bool negative, std::uint64_t magnitude) {
  const int base = conv.type == u'x' || conv.type == u'X' ? 16 : 10;
  QString digits;
  // As in printf, precision 0 with value 0 prints no digits: "%.0d" of 0 gives an empty field.
  if (!(conv.precision == 0 && magnitude == 0)) {
    digits = QString::number(magnitude, base);
    if (conv.type == u'X') digits = digits.toUpper();
  }
  if (conv.precision > digits.size()) digits.prepend(QString(conv.precision - digits.size(), u'0'));
  QString prefix;
  if (negative) prefix = QStringLiteral("-");
  // Only base 16 takes the alt prefix, and a negative value only comes from 'd', so the two
  // prefixes never both apply.
  if (conv.alt && base == 16 && magnitude != 0)
    prefix = conv.type == u'X' ? QStringLiteral("0X") : QStringLiteral("0x");
  const int padding = conv.width - static_cast<int>(prefix.size() + digits.size());
  if (conv.left) {
    out->append(prefix + digits);
    Pad(out, u' ', padding);
  } else if (conv.zero && conv.precision < 0) {
    out->append(prefix);
    Pad(out, u'0', padding);
    out->append(digits);
  } else {
    Pad(out, u' ', padding);
    out->append(prefix + digits);
  }
}

QString KindName(const FormatArg& arg) {
  switch (arg.GetKind()) {
    case FormatArg::Kind::kText:
      return QStringLiteral("text");
    case FormatArg::Kind::kChar:
      return QStringLiteral("character");
    case FormatArg::Kind::kSigned:
      // The marker says "negative number" so that a %u given -1 shows why it was refused.
      return arg.GetSigned() < 0 ? QStringLiteral("negative number") : QStringLiteral("number");
    case FormatArg::Kind::kUnsigned:
      return QStringLiteral("number");
  }
  return {};
}

// Writes one conversion; false when the argument does not fit it.
bool AppendConversion(QString* out, const Conversion& conv, const FormatArg& arg) {
  using Kind = FormatArg::Kind;
  switch (conv.type) {
    case u's': {
      if (arg.GetKind() != Kind::kText) return false;
      QString text = arg.GetText();
      if (conv.precision >= 0 && conv.precision < text.size()) {
        qsizetype keep = conv.precision;
        // Never keep half of a surrogate pair.
        if (keep > 0 && text[keep - 1].isHighSurrogate()) --keep;
        text.truncate(keep);
      }
      AppendField(out, conv, text);
      return true;
    }
    case u'c': {
      if (arg.GetKind() != Kind::kChar) return false;
      char32_t c = arg.GetChar();
      QString text;
      // A NUL character prints nothing but the field's padding. A value beyond U+10FFFF or a lone
      // surrogate becomes U+FFFD.
      if (c != 0) {
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        text = QString::fromUcs4(&c, 1);
      }
      AppendField(out, conv, text);
      return true;
    }
    case u'd':
      if (arg.GetKind() == Kind::kSigned) {
        std::int64_t v = arg.GetSigned();
        // Negating in unsigned arithmetic keeps INT64_MIN valid: its magnitude 2^63 fits in
        // uint64_t, where -v would overflow.
        std::uint64_t magnitude = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
        AppendNumber(out, conv, v < 0, magnitude);
        return true;
      }
      if (arg.GetKind() == Kind::kUnsigned) {
        AppendNumber(out, conv, false, arg.GetUnsigned());
        return true;
      }
      return false;
    case u'u':
      if (arg.GetKind() == Kind::kUnsigned) {
        AppendNumber(out, conv, false, arg.GetUnsigned());
        return true;
      }
      // wsprintf would print a negative value's bit pattern as a huge number: a wrong
      // result, so it is flagged instead.
      if (arg.GetKind() == Kind::kSigned && arg.GetSigned() >= 0) {
        AppendNumber(out, conv, false, static_cast<std::uint64_t>(arg.GetSigned()));
        return true;
      }
      return false;
    case u'x':
    case u'X':
      if (arg.GetKind() == Kind::kUnsigned) {
        AppendNumber(out, conv, false, arg.GetUnsigned());
        return true;
      }
      if (arg.GetKind() == Kind::kSigned) {
        // A negative value shows its two's complement pattern, 32 bits wide when it fits.
        std::int64_t v = arg.GetSigned();
        std::uint64_t bits = static_cast<std::uint64_t>(v);
        // Example: -1 gives ffffffff, while a value below INT32_MIN keeps all 64 bits.
        if (v < 0 && v >= std::numeric_limits<std::int32_t>::min()) {
          bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
        }
        AppendNumber(out, conv, false, bits);
        return true;
      }
      return false;
  }
  return false;
}

}  // namespace

QString FormatArg::GetText() const {
  // A non-text argument yields an empty string; AppendConversion asks for text only after checking
  // the kind.
  if (m_kind != Kind::kText) return {};
  if (m_null) return QStringLiteral("(null)");
  if (m_isUtf8) return QString::fromUtf8(m_utf8.data(), static_cast<qsizetype>(m_utf8.size()));
  return m_text.toString();
}

QString FormatChecked(QStringView format, std::span<const FormatArg> args, FormatIssues* issues) {
  FormatIssues found;
  QString out;
  out.reserve(format.size());
  std::size_t next = 0;
  qsizetype i = 0;
  while (i < format.size()) {
    const qsizetype pct = format.indexOf(u'%', i);
    if (pct < 0) {
      out.append(format.sliced(i));
      break;
    }
    out.append(format.sliced(i, pct - i));
    // Tested before parsing, so "%%" is one literal '%' and never a conversion.
    if (pct + 1 < format.size() && format[pct + 1] == u'%') {
      out.append(u'%');
      i = pct + 2;
      continue;
    }
    Conversion conv;
    if (!ParseConversion(format, pct, &conv)) {
      // Only the '%' is consumed, so the characters after it are copied as plain text on the next
      // pass.
      out.append(u'%');
      i = pct + 1;
      continue;
    }
    const QStringView written = format.sliced(pct, conv.end - pct);
    // Example: "%d items" with no arguments gives "[%d? none] items" and nMissing 1.
    if (next >= args.size()) {
      ++found.nMissing;
      out.append(u'[' + written.toString() + QStringLiteral("? none]"));
    } else {
      // The argument is taken even when it does not fit, so the conversions after a mismatch still
      // pair with their own arguments.
      const FormatArg& arg = args[next++];
      if (!AppendConversion(&out, conv, arg)) {
        ++found.nMismatched;
        out.append(u'[' + written.toString() + QStringLiteral("? ") + KindName(arg) + u']');
      }
    }
    i = conv.end;
  }
  // Only arguments past the last one taken count as unused: with three arguments and two
  // conversions, nUnused is 1.
  if (next < args.size()) found.nUnused = static_cast<int>(args.size() - next);
  // The counts are built locally and stored once, so a null issues pointer is allowed.
  if (issues) *issues = found;
  return out;
}

QStringList ListConversions(QStringView format) {
  QStringList list;
  qsizetype i = 0;
  // Same scan as FormatChecked, so the list holds the conversions it would fill, with "%%" and
  // unparseable '%' left out.
  while (i < format.size()) {
    const qsizetype pct = format.indexOf(u'%', i);
    if (pct < 0) break;
    if (pct + 1 < format.size() && format[pct + 1] == u'%') {
      i = pct + 2;
      continue;
    }
    Conversion conv;
    if (!ParseConversion(format, pct, &conv)) {
      i = pct + 1;
      continue;
    }
    list.append(format.sliced(pct, conv.end - pct).toString());
    i = conv.end;
  }
  return list;
}

}  // namespace quorvix
