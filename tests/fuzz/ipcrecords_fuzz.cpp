// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes what the service and the console read from each other: a message taken as a
// request record or a feedback record, and the texts inside a record (hello title, host id).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "ipc/records.h"

using namespace quorvix::ipc;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool WellFormedUtf8(const std::string& text) {
  return Utf16ToUtf8(Utf8ToUtf16(text)) == text;
}

void ReadTexts(const T_NAS_TASK& task) {
  std::u16string title;
  if (ReadHelloTitle(task, title) == 0) {
    Check(title.size() < kTitleUnits);
    std::string name;
    Check(HelloDisplayName(task, name) == 0);
    Check(WellFormedUtf8(name));
    // Storing what was read gives it back unchanged (it already fits the field).
    T_NAS_TASK copy = MakeTask(kTaskHello, 1);
    SetHelloTitle(copy, title);
    std::u16string again;
    Check(ReadHelloTitle(copy, again) == 0 && again == title);
  } else {
    std::string name;
    Check(HelloDisplayName(task, name) == kRecordBadText);
  }
  std::string host;
  if (ReadHostId(task.szHostId, host) == 0) Check(host.size() < kHostIdSize);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto message = std::as_bytes(std::span<const std::uint8_t>(data, size));

  T_NAS_TASK task;
  int rc = DecodeTask(message, task);
  Check(rc == 0 || rc == kRecordUnknownKind || rc == kRecordWrongSize);
  Check((rc == kRecordWrongSize) == (size != sizeof(T_NAS_TASK)));
  if (rc != kRecordWrongSize) {
    Check((rc == 0) == IsKnownTaskKind(task.dwKind));
    ReadTexts(task);
  }

  T_NAS_FEEDBACK feedback;
  rc = DecodeFeedback(message, feedback);
  Check((rc == kRecordWrongSize) == (size != sizeof(T_NAS_FEEDBACK)));
  if (rc != kRecordWrongSize) {
    std::string host;
    if (ReadHostId(feedback.tData.szHostId, host) == 0) Check(host.size() < kHostIdSize);
  }

  // Any message, whatever its size, laid over a record with no terminators of its own:
  // the readers must stay inside the fields.
  std::memset(&task, 'A', sizeof task);
  std::memcpy(&task, data, size < sizeof task ? size : sizeof task);
  ReadTexts(task);

  Check(WellFormedUtf8(Utf16ToUtf8(Utf8ToUtf16(std::string(reinterpret_cast<const char*>(data), size)))));
  return 0;
}
