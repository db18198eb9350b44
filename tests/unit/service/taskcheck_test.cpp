// SPDX-License-Identifier: GPL-3.0-or-later
// Requests from consoles that the service refuses before acting on them.
#include "service/taskcheck.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/unit/service/servicerecords.h"

namespace quorvix::service::test {
namespace {

// A well-formed login for one server. Each case below spoils its own fresh copy.
ipc::T_NAS_TASK Login() {
  return Task(ipc::kTaskLogin, 1, Info(kNasCmdRequest, "00:11:32:00:00:01", kNasUpdLogin));
}

// CheckTask returns 0 when it accepts a task, or else an error code, and it points why at a
// reason.
TEST(TaskCheck, RefusesMalformedRecords) {
  struct Case {
    const char* name;
    std::function<void(ipc::T_NAS_TASK&)> spoil;
    int rc;
  };
  // An unknown kind is not refused here. Text fields are refused without a terminator. The request
  // packet needs a valid length, magic and plain mode, and it may not be an announcement.
  const Case cases[] = {
      {"login as sent", [](ipc::T_NAS_TASK&) {}, 0},
      {"unknown kind", [](ipc::T_NAS_TASK& t) { t.dwKind = 9; }, 0},
      {"host id without terminator",
       [](ipc::T_NAS_TASK& t) { std::memset(t.szHostId, 'A', sizeof t.szHostId); }, ipc::kRecordBadText},
      {"hello title without terminator",
       [](ipc::T_NAS_TASK& t) {
         t.dwKind = ipc::kTaskHello;
         std::memset(t.wszTitle, 0x41, sizeof t.wszTitle);
       },
       ipc::kRecordBadText},
      {"length beyond the field", [](ipc::T_NAS_TASK& t) { StoreBe16(t.byPacket + kPktOffLength, 2049); },
       kTaskBadPacket},
      {"length below a header", [](ipc::T_NAS_TASK& t) { StoreBe16(t.byPacket + kPktOffLength, 20); },
       kTaskBadPacket},
      {"bad magic", [](ipc::T_NAS_TASK& t) { t.byPacket[0] = 'X'; }, kTaskBadPacket},
      {"scrambled", [](ipc::T_NAS_TASK& t) { t.byPacket[kPktOffMode] = kPktModeScrambled; }, kTaskBadPacket},
      {"an announcement", [](ipc::T_NAS_TASK& t) { t.byPacket[kPktOffCommand] = kNasCmdAnnounce; },
       kTaskBadPacket},
      {"no packet at all", [](ipc::T_NAS_TASK& t) { std::memset(t.byPacket, 0, sizeof t.byPacket); },
       kTaskBadPacket},
      {"power action as answer",
       [](ipc::T_NAS_TASK& t) {
         // A power-action notice may carry an answer packet, and a scan needs no packet at all.
         t.dwKind = ipc::kTaskInitNotice;
         t.byPacket[kPktOffCommand] = kNasCmdAnswer;
       },
       0},
      {"scan without packet",
       [](ipc::T_NAS_TASK& t) {
         t.dwKind = ipc::kTaskScan;
         std::memset(t.byPacket, 0, sizeof t.byPacket);
       },
       0},
      {"wake without MAC",
       [](ipc::T_NAS_TASK& t) {
         // A wake-on-LAN host id has to be a MAC address. The dash-separated form is accepted, and
         // a name is refused with kTaskBadMac.
         t.dwKind = ipc::kTaskWakeOnLan;
         ipc::SetHostId(t.szHostId, "router");
       },
       kTaskBadMac},
      {"wake with MAC",
       [](ipc::T_NAS_TASK& t) {
         t.dwKind = ipc::kTaskWakeOnLan;
         ipc::SetHostId(t.szHostId, "00-11-32-AA-BB-CC");
       },
       0},
  };
  for (const Case& c : cases) {
    ipc::T_NAS_TASK task = Login();
    c.spoil(task);
    const char* why = nullptr;
    // The reason, when set, is printed with the case's name to explain a failure.
    EXPECT_EQ(CheckTask(task, &why), c.rc) << c.name << ": " << (why ? why : "");
  }
}

}  // namespace
}  // namespace quorvix::service::test
