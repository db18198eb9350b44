// SPDX-License-Identifier: GPL-3.0-or-later
// The table rules of OnNasEvent, without sockets: what each packet does to the table and
// what the consoles are told.
#include "service/nasmonitor.h"

#include <gtest/gtest.h>

#include "tests/unit/service/fakenotifier.h"
#include "tests/unit/service/servicerecords.h"

namespace quorvix::service::test {
namespace {

constexpr char kA[] = "00:11:32:00:00:0A";
constexpr char kB[] = "00:11:32:00:00:0B";

class MonitorTest : public ::testing::Test {
 protected:
  // Applies a packet event; returns what was sent because of it.
  std::vector<Sent> Packet(T_NAS_DATA data) {
    m_monitor.OnNasEvent(kNasEventPacket, data);
    return m_notifier.Take();
  }
  std::vector<Sent> ProbesDone(T_NAS_DATA data) {
    m_monitor.OnNasEvent(kNasEventProbesDone, data);
    return m_notifier.Take();
  }

  FakeNotifier m_notifier;
  CPendingTasks m_pending{m_notifier};
  CNasMonitor m_monitor{m_notifier, m_pending};
};

TEST_F(MonitorTest, AnnouncementsAddUpdateOrDoNothing) {
  auto sent = Packet(Record(Info(kNasCmdAnnounce, kA), 1));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].dwCode, ipc::kNasAdded);
  EXPECT_EQ(sent[0].dwProcessId, 0u);
  // The same first 52 bytes: nothing. Another sequence number: Updated.
  EXPECT_TRUE(Packet(Record(Info(kNasCmdAnnounce, kA), 1)).empty());
  sent = Packet(Record(Info(kNasCmdAnnounce, kA), 2));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].dwCode, ipc::kNasUpdated);
  EXPECT_EQ(m_monitor.Count(), 1u);
}

TEST_F(MonitorTest, WithdrawalAndAnswersOfUnknownServersDoNothing) {
  m_pending.Add(Task(ipc::kTaskLogin, 7, Info(kNasCmdRequest, kB, kNasUpdLogin)));
  EXPECT_TRUE(Packet(Record(Info(kNasCmdWithdraw, kB))).empty());
  EXPECT_TRUE(Packet(Record(Info(kNasCmdAnswer, kB, kNasUpdLogin))).empty());
  EXPECT_EQ(m_pending.Count(), 1u);
  Packet(Record(Info(kNasCmdAnnounce, kA)));
  auto sent = Packet(Record(Info(kNasCmdWithdraw, kA)));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].dwCode, ipc::kNasRemoved);
  EXPECT_EQ(m_monitor.Count(), 0u);
}

TEST_F(MonitorTest, ChangedAnnouncementCompletesAPendingConfiguration) {
  Packet(Record(Info(kNasCmdAnnounce, kA), 1));
  m_pending.Add(Task(ipc::kTaskConfig, 9, Info(kNasCmdRequest, kA, kNasUpdName)));
  Packet(Record(Info(kNasCmdAnnounce, kA), 1));
  EXPECT_EQ(m_pending.Count(), 1u);
  Packet(Record(Info(kNasCmdAnnounce, kA), 2));
  EXPECT_EQ(m_pending.Count(), 0u);
}

TEST_F(MonitorTest, ProbeResultOfAnOlderAnnouncementIsDropped) {
  T_NAS_DATA older = Record(Info(kNasCmdAnnounce, kA), 1);
  Packet(older);
  Packet(Record(Info(kNasCmdAnnounce, kA), 2));
  older.dwWebState[0] = ipc::kWebAnswered;
  EXPECT_TRUE(ProbesDone(older).empty());
  // The newer one's own result is stored and reported.
  T_NAS_DATA newer = Record(Info(kNasCmdAnnounce, kA), 2);
  newer.dwWebState[0] = ipc::kWebNoAnswer;
  auto sent = ProbesDone(newer);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].dwCode, ipc::kNasStatusUpdated);
  EXPECT_EQ(sent[0].data.dwWebState[0], ipc::kWebNoAnswer);
  // A server that left meanwhile is still reported, as the consoles expect.
  EXPECT_EQ(ProbesDone(Record(Info(kNasCmdAnnounce, kB))).size(), 1u);
}

TEST_F(MonitorTest, TableIsBounded) {
  for (std::size_t i = 0; i < kMaxServers + 5; ++i) {
    char host[20];
    std::snprintf(host, sizeof host, "00:11:32:%02X:%02X:%02X", unsigned(i >> 16) & 0xFF,
                  unsigned(i >> 8) & 0xFF, unsigned(i) & 0xFF);
    T_NAS_DATA data = Record(Info(kNasCmdAnnounce, host));
    EXPECT_EQ(m_monitor.OnNasEvent(kNasEventPacket, data), i < kMaxServers);
  }
  EXPECT_EQ(m_monitor.Count(), kMaxServers);
  EXPECT_EQ(m_notifier.Take().size(), kMaxServers);
}

}  // namespace
}  // namespace quorvix::service::test
