// SPDX-License-Identifier: GPL-3.0-or-later
#include "ipc/records.h"

#include <algorithm>
#include <cstring>

#include "protocol/textfield.h"

namespace quorvix::ipc {
namespace {

// Both conversions put this code point in place of anything that is not well-formed.
constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char16_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLowSurrogate(char16_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

// The byte count follows the code point's range. For example, U+00E9 gives 0xC0|(0xE9>>6) = 0xC3,
// then 0x80|(0xE9&0x3F) = 0xA9.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The title field, copied out: the record is packed, so its UTF-16 units may not be
// addressed in place.
void CopyTitle(const T_NAS_TASK& task, char16_t (&units)[kTitleUnits]) {
  std::memcpy(units, reinterpret_cast<const unsigned char*>(&task) + offsetof(T_NAS_TASK, wszTitle),
              sizeof units);
}

}  // namespace

// The size must match exactly, so a short or long message is never partly copied.
int DecodeTask(std::span<const std::byte> message, T_NAS_TASK& out) {
  if (message.size() != sizeof(T_NAS_TASK)) return kRecordWrongSize;
  std::memcpy(&out, message.data(), sizeof out);
  return IsKnownTaskKind(out.dwKind) ? 0 : kRecordUnknownKind;
}

int DecodeFeedback(std::span<const std::byte> message, T_NAS_FEEDBACK& out) {
  if (message.size() != sizeof(T_NAS_FEEDBACK)) return kRecordWrongSize;
  std::memcpy(&out, message.data(), sizeof out);
  return IsKnownFeedbackKind(out.dwKind) ? 0 : kRecordUnknownKind;
}

T_NAS_TASK MakeTask(std::uint32_t kind, pid_t pid) {
  T_NAS_TASK task;
  // Zeroing the whole record means the title, host id and packet carry no stale bytes onto the
  // wire.
  std::memset(&task, 0, sizeof task);
  task.dwKind = kind;
  task.dwProcessId = static_cast<std::uint32_t>(pid);
  return task;
}

T_NAS_FEEDBACK MakeFeedback(std::uint32_t kind, std::uint32_t code, const T_NAS_DATA_PART* data) {
  T_NAS_FEEDBACK feedback;
  std::memset(&feedback, 0, sizeof feedback);
  feedback.dwKind = kind;
  feedback.dwCode = code;
  if (data != nullptr) std::memcpy(&feedback.tData, data, sizeof feedback.tData);
  return feedback;
}

int ReadHelloTitle(const T_NAS_TASK& task, std::u16string& title) {
  char16_t units[kTitleUnits];
  CopyTitle(task, units);
  // The search stays inside the 78 units. A title without a terminator is refused rather than read
  // on into szHostId.
  const char16_t* end = std::find(units, units + kTitleUnits, u'\0');
  if (end == units + kTitleUnits) return kRecordBadText;
  title.assign(units, static_cast<std::size_t>(end - units));
  return 0;
}

int HelloDisplayName(const T_NAS_TASK& task, std::string& utf8) {
  std::u16string title;
  if (int rc = ReadHelloTitle(task, title); rc != 0) return rc;
  if (title.size() > kDisplayNameUnits) title.resize(kDisplayNameUnits);
  utf8 = Utf16ToUtf8(title);
  return 0;
}

void SetHelloTitle(T_NAS_TASK& task, std::u16string_view title) {
  char16_t units[kTitleUnits] = {};
  // At most 77 units are copied, so the last unit keeps the zero from the initialiser as the
  // terminator. For example, an 80-unit title with a high surrogate at index 76 gives len 77,
  // which is then cut to 76.
  std::size_t len = std::min(title.size(), kTitleUnits - 1);
  // Keep a surrogate pair whole: drop its first half when the cut falls between them.
  if (len > 0 && len < title.size() && IsHighSurrogate(title[len - 1])) --len;
  std::copy_n(title.data(), len, units);
  std::memcpy(reinterpret_cast<unsigned char*>(&task) + offsetof(T_NAS_TASK, wszTitle), units, sizeof units);
}

void SetHelloTitleUtf8(T_NAS_TASK& task, std::string_view utf8) {
  SetHelloTitle(task, Utf8ToUtf16(utf8));
}

int ReadHostId(const char (&field)[kHostIdSize], std::string& hostId) {
  // memchr is bounded by the field, so a host id without a NUL is refused instead of being read
  // past its end.
  const char* end = static_cast<const char*>(std::memchr(field, '\0', kHostIdSize));
  if (end == nullptr) return kRecordBadText;
  hostId.assign(field, end);
  return 0;
}

void SetHostId(char (&field)[kHostIdSize], std::string_view hostId) {
  CopyTextField(field, hostId);
}

int SetTaskPacket(T_NAS_TASK& task, std::span<const std::uint8_t> packet) {
  if (packet.size() > kPacketSize) return -EMSGSIZE;
  // The whole field is cleared first, so bytes beyond a short packet are zero.
  std::memset(task.byPacket, 0, kPacketSize);
  if (!packet.empty()) std::memcpy(task.byPacket, packet.data(), packet.size());
  return 0;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t u = text[i];
    if (IsHighSurrogate(u) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      // For example, D83D DE00 gives ((0xD83D-0xD800)<<10) + 0x10000 + (0xDE00-0xDC00) = 0x1F600.
      AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (IsHighSurrogate(u) || IsLowSurrogate(u)) {
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, u);
    }
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte decides the length: 110xxxxx gives 2, 1110xxxx gives 3, 11110xxx gives 4.
    // Continuation bytes and 0xF8 to 0xFF give 0, which is refused below.
    std::size_t len = lead < 0x80           ? 1
                      : (lead >> 5) == 0x6  ? 2
                      : (lead >> 4) == 0xE  ? 3
                      : (lead >> 3) == 0x1E ? 4
                                            : 0;
    char32_t cp = len == 1 ? lead : len == 2 ? (lead & 0x1F) : len == 3 ? (lead & 0x0F) : (lead & 0x07);
    // A sequence cut off by the end of the text fails here.
    bool ok = len != 0 && i + len <= text.size();
    for (std::size_t k = 1; ok && k < len; ++k) {
      auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode are not well-formed.
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    // kMin is indexed by length. For example, C0 80 decodes to 0, below 0x80, so it is overlong.
    // ED A0 80 decodes to 0xD800, a surrogate.
    if (ok && (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (!ok) {
      out += static_cast<char16_t>(kReplacement);
      // Only the lead byte is consumed, so E2 41 yields U+FFFD followed by 'A'.
      ++i;  // resynchronise on the next byte
      continue;
    }
    if (cp >= 0x10000) {
      // For example, 0x1F600 minus 0x10000 is 0xF600, which splits into D83D and DE00.
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    i += len;
  }
  return out;
}

}  // namespace quorvix::ipc
