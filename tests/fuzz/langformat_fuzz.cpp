// SPDX-License-Identifier: GPL-3.0-or-later
// Formats a fuzzer-made format string with fuzzer-made arguments: a broken translation must
// never crash the formatter, and every conversion uses up exactly one argument.
//
// Input: byte 0 = number of arguments (low 3 bits) and whether the format is UTF-16 (bit 7);
// then per argument a kind byte and its value (8 bytes for numbers and characters, a length
// byte and that many UTF-8 bytes for texts); the rest is the format.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/langformat.h"

namespace {

struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos = 0;
  std::uint8_t Byte() { return pos < size ? data[pos++] : 0; }
  std::uint64_t Word() {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | Byte();
    return v;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using quorvix::FormatArg;
  Reader in{data, size};
  const std::uint8_t head = in.Byte();
  const int count = head & 7;
  std::vector<std::string> texts;
  texts.reserve(static_cast<std::size_t>(count));
  std::vector<FormatArg> args;
  for (int i = 0; i < count; ++i) {
    const std::uint8_t kind = in.Byte() % 4;
    if (kind == 0) {
      const std::size_t length = in.Byte();
      std::string text;
      for (std::size_t k = 0; k < length && in.pos < in.size; ++k)
        text.push_back(static_cast<char>(in.Byte()));
      texts.push_back(std::move(text));
      args.emplace_back(texts.back());
    } else if (kind == 1) {
      args.emplace_back(static_cast<std::int64_t>(in.Word()));
    } else if (kind == 2) {
      args.emplace_back(in.Word());
    } else {
      args.emplace_back(static_cast<char32_t>(in.Word()));
    }
  }
  const auto* rest = reinterpret_cast<const char*>(in.data + in.pos);
  const std::size_t restSize = in.size - in.pos;
  QString format;
  if (head & 0x80) {
    std::vector<char16_t> units(restSize / 2);
    if (!units.empty()) std::memcpy(units.data(), rest, units.size() * 2);
    format = QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));
  } else {
    format = QString::fromUtf8(rest, static_cast<qsizetype>(restSize));
  }

  quorvix::FormatIssues issues;
  const QString out = quorvix::FormatChecked(format, args, &issues);
  const int conversions = static_cast<int>(quorvix::ListConversions(format).size());
  const int given = static_cast<int>(args.size());
  if (issues.nMissing != (conversions > given ? conversions - given : 0)) __builtin_trap();
  if (issues.nUnused != (given > conversions ? given - conversions : 0)) __builtin_trap();
  if (issues.nMismatched > conversions) __builtin_trap();
  (void)out;
  return 0;
}
