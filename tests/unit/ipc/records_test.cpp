// SPDX-License-Identifier: GPL-3.0-or-later
// Pipe records: exact sizes, known kinds, texts read only up to their terminator, and the
// byte layout the other end expects.
#include "ipc/records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace quorvix::ipc {
namespace {

// Builds a buffer of `size` bytes, each equal to `fill`. The size tests only care about the
// length, so the default of zero bytes is enough for them.
std::vector<std::byte> Bytes(std::size_t size, unsigned char fill = 0) {
  return std::vector<std::byte>(size, std::byte(fill));
}

// Copies the bytes that RecordBytes exposes for a record. A test can then decode it, or index
// single bytes, as the record would travel through the pipe.
template <typename Record>
std::vector<std::byte> Bytes(const Record& record) {
  auto span = RecordBytes(record);
  return {span.begin(), span.end()};
}

TEST(Records, DecodeRefusesAnythingButOneWholeRecord) {
  // The sizes are zero, one, one byte short, one byte over, and the size of the other record type.
  // Every one of them is refused, so DecodeTask accepts only exactly sizeof(T_NAS_TASK).
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, sizeof(T_NAS_TASK) - 1, sizeof(T_NAS_TASK) + 1,
                           sizeof(T_NAS_FEEDBACK)}) {
    SCOPED_TRACE(size);
    // The task is filled with kTaskScan first, so the check below can see that a refused decode
    // did not write into it.
    T_NAS_TASK task = MakeTask(kTaskScan, 77);
    EXPECT_EQ(DecodeTask(Bytes(size), task), kRecordWrongSize);
    EXPECT_EQ(task.dwKind, kTaskScan) << "a refused message must leave the record alone";
  }
  T_NAS_FEEDBACK feedback;
  // The feedback decoder is held to the same rule. A task-sized buffer and a buffer one byte short
  // of a feedback record are both refused.
  EXPECT_EQ(DecodeFeedback(Bytes(sizeof(T_NAS_TASK)), feedback), kRecordWrongSize);
  EXPECT_EQ(DecodeFeedback(Bytes(sizeof(T_NAS_FEEDBACK) - 1), feedback), kRecordWrongSize);
}

TEST(Records, KindsOutsideTheKnownSetAreReported) {
  struct Case {
    std::uint32_t kind;
    int task;
    int feedback;
  };
  // Read row by row: kinds 0 and 4 are known to both decoders, 5 and 8 only to the task decoder,
  // and 9 and 0xFFFFFFFF to neither.
  const Case cases[] = {{0, 0, 0},
                        {4, 0, 0},
                        {5, 0, kRecordUnknownKind},
                        {8, 0, kRecordUnknownKind},
                        {9, kRecordUnknownKind, kRecordUnknownKind},
                        {0xFFFFFFFF, kRecordUnknownKind, kRecordUnknownKind}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    T_NAS_TASK task;
    // A well-sized record of each kind is encoded with MakeTask and decoded again. Only the kind
    // check can fail it.
    EXPECT_EQ(DecodeTask(Bytes(MakeTask(c.kind, 5)), task), c.task);
    EXPECT_EQ(task.dwKind, c.kind);  // filled in either way: the service queues kind 9 before dropping it
    T_NAS_FEEDBACK feedback;
    EXPECT_EQ(DecodeFeedback(Bytes(MakeFeedback(c.kind, 1)), feedback), c.feedback);
  }
}

TEST(Records, ByteLayoutOfATask) {
  // The value 0x01020304 has four distinct bytes, which makes the byte order visible. Byte 4 holds
  // 0x04 and byte 7 holds 0x01, so this field is little-endian and sits at offset 4, right after
  // the kind at offset 0.
  T_NAS_TASK task = MakeTask(kTaskLogin, 0x01020304);
  SetHelloTitleUtf8(task, "A\xE2\x82\xAC");  // "A€"
  SetHostId(task.szHostId, "00:11:32:AA:BB:CC");
  const std::uint8_t packet[] = {0xDE, 0xAD};
  ASSERT_EQ(SetTaskPacket(task, packet), 0);
  auto b = Bytes(task);
  // Reads one byte as an int, so that a failed comparison prints a number.
  auto at = [&](std::size_t offset) { return std::to_integer<int>(b[offset]); };
  EXPECT_EQ(at(0), 3);
  EXPECT_EQ(at(4), 0x04);
  EXPECT_EQ(at(7), 0x01);
  // UTF-16 little-endian: 'A', U+20AC, then the terminator.
  EXPECT_EQ(at(8), 'A');
  EXPECT_EQ(at(9), 0);
  EXPECT_EQ(at(10), 0xAC);
  EXPECT_EQ(at(11), 0x20);
  EXPECT_EQ(at(12), 0);
  // The host id sits at offset 164. The 18 bytes compared are its 17 characters plus the
  // terminator.
  EXPECT_EQ(std::memcmp(&b[164], "00:11:32:AA:BB:CC", 18), 0);
  // The packet bytes start at offset 184.
  EXPECT_EQ(at(184), 0xDE);
  EXPECT_EQ(at(185), 0xAD);
  // A packet one byte larger than kPacketSize is refused with -EMSGSIZE.
  std::vector<std::uint8_t> tooBig(kPacketSize + 1);
  EXPECT_EQ(SetTaskPacket(task, tooBig), -EMSGSIZE);

  // In a feedback record the kind is at offset 0, the code at 4 and the data part from 12. Entry 6
  // of dwWebState lands at 12 + 24, so each entry takes 4 bytes. The host id begins at 12 + 28,
  // right after seven entries.
  T_NAS_DATA_PART data{};
  data.dwWebState[6] = kWebNoLink;
  SetHostId(data.szHostId, "host");
  auto f = Bytes(MakeFeedback(kFeedbackNas, kNasAdded, &data));
  EXPECT_EQ(std::to_integer<int>(f[0]), 2);
  EXPECT_EQ(std::to_integer<int>(f[4]), 1);
  EXPECT_EQ(std::to_integer<int>(f[12 + 24]), 3);
  EXPECT_EQ(std::to_integer<int>(f[12 + 28]), 'h');
}

TEST(Records, HelloTitleNeedsItsTerminator) {
  // A short title set from UTF-8 reads back unchanged as UTF-16.
  T_NAS_TASK task = MakeTask(kTaskHello, 1);
  SetHelloTitleUtf8(task, "QUORVIX Vantorix");
  std::u16string title;
  ASSERT_EQ(ReadHelloTitle(task, title), 0);
  EXPECT_EQ(title, u"QUORVIX Vantorix");

  // A field full of text with no terminator is refused, never read past.
  for (std::size_t i = 0; i < kTitleUnits; ++i) {
    char16_t unit = u'x';
    // Each unit is written with raw memcpy, so the setter is bypassed and no terminator is left
    // anywhere in the field.
    std::memcpy(reinterpret_cast<unsigned char*>(&task) + offsetof(T_NAS_TASK, wszTitle) + 2 * i, &unit, 2);
  }
  EXPECT_EQ(ReadHelloTitle(task, title), kRecordBadText);
  std::string name;
  // The display name, which is read from the same field, is refused in the same way.
  EXPECT_EQ(HelloDisplayName(task, name), kRecordBadText);
}

TEST(Records, TitlesAreCutWhereTheyMust) {
  struct Case {
    const char* what;
    std::u16string title;
    std::u16string stored;    // what ReadHelloTitle gives back
    std::string displayName;  // the first 64 units, as UTF-8
  };
  // This title is 70 units long. The field keeps all of it, while the display name stops at 64
  // units.
  std::u16string seventy(70, u'a');
  // This title is 63 units and then a surrogate pair, 65 units in all. The pair takes units 63 and
  // 64, so a 64-unit cut keeps only its first half, and the display name shows that half as the
  // UTF-8 replacement character.
  std::u16string pairAtCut = std::u16string(63, u'a') + u"\U0001F600";  // the cut at 64 splits the pair
  // This title is 76 units and then a pair, 78 units in all. The 200-unit case below shows that
  // the field stores at most 77 units, so the pair would not fit whole and is left out, leaving 76
  // units.
  std::u16string pairAtEnd = std::u16string(76, u'b') + u"\U0001F600";  // does not fit the field whole
  const Case cases[] = {
      {"short", u"QUORVIX ok", u"QUORVIX ok", "QUORVIX ok"},
      {"longer than 63", seventy, seventy, std::string(64, 'a')},
      {"pair split by the 64-unit cut", pairAtCut, pairAtCut, std::string(63, 'a') + "\xEF\xBF\xBD"},
      {"pair beyond the field", pairAtEnd, std::u16string(76, u'b'), std::string(64, 'b')},
      {"longer than the field", std::u16string(200, u'c'), std::u16string(77, u'c'), std::string(64, 'c')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    T_NAS_TASK task = MakeTask(kTaskHello, 1);
    // SetHelloTitle takes UTF-16 directly. These cases do not go through SetHelloTitleUtf8, so no
    // UTF-8 conversion is involved.
    SetHelloTitle(task, c.title);
    std::u16string stored;
    ASSERT_EQ(ReadHelloTitle(task, stored), 0);
    EXPECT_EQ(stored, c.stored);
    std::string name;
    ASSERT_EQ(HelloDisplayName(task, name), 0);
    EXPECT_EQ(name, c.displayName);
  }
}

TEST(Records, HostIdNeedsItsTerminator) {
  T_NAS_TASK task = MakeTask(kTaskWakeOnLan, 1);
  // The text is 23 characters long. It is stored as its first 19 characters plus a terminator, so
  // the field holds 19 characters.
  SetHostId(task.szHostId, "00:11:32:AA:BB:CC:DD:EE");  // longer than the field allows
  std::string host;
  ASSERT_EQ(ReadHostId(task.szHostId, host), 0);
  EXPECT_EQ(host, "00:11:32:AA:BB:CC:D");
  // Filling all kHostIdSize bytes with 'F' leaves no terminator, and the reader refuses the field
  // rather than reading past it.
  std::memset(task.szHostId, 'F', kHostIdSize);
  EXPECT_EQ(ReadHostId(task.szHostId, host), kRecordBadText);
}

TEST(Records, Utf8AndUtf16ReplaceWhatIsNotWellFormed) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  };
  // In these cases each byte of a rejected sequence becomes its own U+FFFD. The three-byte encoded
  // surrogate gives three of them, and the four bytes beyond U+10FFFF give four.
  const Case cases[] = {
      {"plain", u"plain"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u00E9\u20AC\U0001F600"},
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong '/'
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // an encoded surrogate
      {"a\xE2\x82", u"a\uFFFD\uFFFD"},                    // cut short
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
  // A lone high surrogate and a lone low surrogate each become one replacement character. The 'x'
  // and 'y' around them pass through unchanged.
  EXPECT_EQ(Utf16ToUtf8(u"x\xD800y\xDC00"), "x\xEF\xBF\xBDy\xEF\xBF\xBD");
  // A well-formed surrogate pair becomes a single four-byte UTF-8 sequence.
  EXPECT_EQ(Utf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace quorvix::ipc
