// SPDX-License-Identifier: GPL-3.0-or-later
// The answer-matching rules of the pending list: who gets which result, and when a pending
// task ends.
#include "service/pendingtasks.h"

#include <gtest/gtest.h>

#include "tests/unit/service/fakenotifier.h"
#include "tests/unit/service/servicerecords.h"

namespace quorvix::service::test {
namespace {

// Two server ids that differ only in their last byte, so every match below has to compare the
// whole host id.
constexpr char kA[] = "00:11:32:00:00:0A";
constexpr char kB[] = "00:11:32:00:00:0B";

// Only three results get codes of their own: 0 is accepted, -261 refused and -266 blocked. Every
// other value falls to rejected, whether it is near those (-255, -250), -1, or an initialisation
// code such as 5566.
TEST(ResultCodes, LoginResultsMapToTheConsoleCodes) {
  struct Case {
    std::int32_t n;
    std::uint32_t code;
  };
  for (Case c :
       {Case{0, ipc::kLoginAccepted}, Case{-255, ipc::kLoginRejected}, Case{-250, ipc::kLoginRejected},
        Case{-261, ipc::kLoginRefused}, Case{-266, ipc::kLoginBlocked}, Case{-1, ipc::kLoginRejected},
        Case{5566, ipc::kLoginRejected}})
    EXPECT_EQ(LoginResultCode(c.n), c.code) << c.n;
}

// Only 5566 to 5570 are reported. Of these, 5568 (failed) and 5570 (finished) also end the task,
// while the rest leave it waiting. 5571 and 0 report nothing, so their outputs are not checked.
TEST(ResultCodes, InitialisationProgressCodes) {
  struct Case {
    std::int32_t n;
    bool reported;
    std::uint32_t code;
    bool finished;
  };
  for (Case c :
       {Case{5566, true, ipc::kInitStarted, false}, Case{5567, true, ipc::kInitStepDone, false},
        Case{5568, true, ipc::kInitFailed, true}, Case{5569, true, ipc::kInitProgress, false},
        Case{5570, true, ipc::kInitFinished, true}, Case{5571, false, 0, false}, Case{0, false, 0, false}}) {
    // Set to 99 first, so a reporting call is seen to overwrite it.
    std::uint32_t code = 99;
    bool finished = false;
    EXPECT_EQ(InitProgressCode(c.n, &code, &finished), c.reported) << c.n;
    if (c.reported) {
      EXPECT_EQ(code, c.code) << c.n;
      EXPECT_EQ(finished, c.finished) << c.n;
    }
  }
}

// The pending list sends through the fake, and Take hands back what was sent since the last call.
class PendingTest : public ::testing::Test {
 protected:
  FakeNotifier m_notifier;
  CPendingTasks m_pending{m_notifier};
};

// Two logins wait for different servers, so the answer from kA must reach only console 100.
TEST_F(PendingTest, LoginAnswerGoesToTheAskingConsoleWithoutThePassword) {
  T_NAS_INFO request = Info(kNasCmdRequest, kA, kNasUpdLogin);
  quorvix::CopyTextField(request.szUser, "admin");
  quorvix::CopyTextField(request.szPassword, "secret");
  m_pending.Add(Task(ipc::kTaskLogin, 100, request));
  m_pending.Add(Task(ipc::kTaskLogin, 200, Info(kNasCmdRequest, kB, kNasUpdLogin)));

  // -266 must come out as kLoginBlocked, as in the table above, and the date text must travel with
  // it.
  T_NAS_INFO answer = Info(kNasCmdAnswer, kA, kNasUpdLogin, -266);
  quorvix::CopyTextField(answer.szDateTime, "031514302024.26");
  T_NAS_DATA record = Record(answer, 42);
  m_pending.MatchAnswer(record);
  auto sent = m_notifier.Take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].dwKind, ipc::kFeedbackLogin);
  EXPECT_EQ(sent[0].dwCode, ipc::kLoginBlocked);
  EXPECT_EQ(sent[0].dwProcessId, 100u);
  T_NAS_INFO parsed;
  // The sent packet parses back with the answer's host, result and date. The request's password
  // field comes back empty, so a password never reaches the consoles.
  ASSERT_GE(ParsePacket(&parsed, sent[0].data.byPacket), 0);
  EXPECT_STREQ(parsed.szHostId, kA);
  EXPECT_EQ(parsed.nResult, -266);
  EXPECT_STREQ(parsed.szDateTime, "031514302024.26");
  EXPECT_STREQ(parsed.szPassword, "");
  // The answered task is gone and kB's login still waits.
  EXPECT_EQ(m_pending.Count(), 1u);

  // Answered once: the same answer again finds nothing.
  record = Record(answer, 43);
  // Only console 100's task could take an answer from kA, and it has ended, so nothing is sent.
  m_pending.MatchAnswer(record);
  EXPECT_TRUE(m_notifier.Take().empty());
}

// The record's info loses the model after the packet is built, so info and packet disagree.
// Whatever is sent must still be one consistent packet.
TEST_F(PendingTest, LoginAnswerWhosePacketRebuildsToAnotherLengthStaysWhole) {
  m_pending.Add(Task(ipc::kTaskLogin, 100, Info(kNasCmdRequest, kA, kNasUpdLogin)));
  // The received packet carries an attribute the rebuilt answer does not (a model text the
  // parse kept but the record's info lost): splicing 52 bytes would leave a lying length.
  T_NAS_INFO answer = Info(kNasCmdAnswer, kA, kNasUpdLogin, 0);
  quorvix::CopyTextField(answer.szModel, "TS-X64U");
  T_NAS_DATA record = Record(answer, 1);
  record.tInfo.szModel[0] = '\0';
  m_pending.MatchAnswer(record);
  auto sent = m_notifier.Take();
  ASSERT_EQ(sent.size(), 1u);
  int nLength = 0;
  // CheckPacket returning 0 shows that the length in the header agrees with the bytes that follow.
  ASSERT_EQ(CheckPacket(sent[0].data.byPacket, &nLength), 0);
  T_NAS_INFO parsed;
  ASSERT_GE(ParsePacket(&parsed, sent[0].data.byPacket), 0);
  EXPECT_STREQ(parsed.szHostId, kA);
  EXPECT_EQ(parsed.nResult, 0);
}

// The packet is built by hand, with the counts first and the attributes in an order other than
// BuildPacket's.
TEST_F(PendingTest, LoginAnswerLaidOutDifferentlyStaysWhole) {
  m_pending.Add(Task(ipc::kTaskLogin, 100, Info(kNasCmdRequest, kA, kNasUpdLogin)));
  // The same attributes as a rebuilt answer, so the same length, but another order: the
  // rebuilt header and first attribute do not fit onto what follows in this packet.
  T_NAS_DATA record;
  std::memset(&record, 0, sizeof record);
  std::uint8_t* p = nullptr;
  ASSERT_EQ(InitPacket(&p, 0, kNasCmdAnswer), 0);
  OwnedPacket owner;
  *owner.addr() = p;
  ASSERT_EQ(AddInteger(owner.addr(), kNasIntCounts, 0, 0), 0);
  ASSERT_EQ(AddString(owner.addr(), kNasStrHostid, 0, kA), 0);
  // What a parse leaves at 0 is built back as these.
  ASSERT_EQ(AddInteger(owner.addr(), kNasIntPower, 0, 0), 0);
  ASSERT_EQ(AddInteger(owner.addr(), kNasIntSleep, 0, 0), 0);
  ASSERT_EQ(AddInteger(owner.addr(), kNasIntRaid, 0, 0), 0);
  ASSERT_EQ(AddInteger(owner.addr(), kNasIntWebport, 0, 0), 0);
  ASSERT_EQ(AddInteger(owner.addr(), kNasIntUpdatemask, 0, kNasUpdLogin), 0);
  // AddInteger takes the value unsigned, and the parse below gives back the signed -261.
  ASSERT_EQ(AddInteger(owner.addr(), kNasIntResult, 0, static_cast<std::uint32_t>(-261)), 0);
  std::memcpy(record.byPacket, owner.get(), static_cast<std::size_t>(owner.length()));
  // The flags byte is cleared, as Record does for a packet as received.
  record.byPacket[kPktOffFlags] = 0;
  ASSERT_GE(ParsePacket(&record.tInfo, record.byPacket), 0);
  // sizeof kA includes the terminator, so the record's host id ends properly.
  std::memcpy(record.szHostId, kA, sizeof kA);

  m_pending.MatchAnswer(record);
  auto sent = m_notifier.Take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].dwCode, ipc::kLoginRefused);
  T_NAS_INFO parsed;
  ASSERT_GE(ParsePacket(&parsed, sent[0].data.byPacket), 0);
  EXPECT_STREQ(parsed.szHostId, kA);
  EXPECT_EQ(parsed.nResult, -261);
  EXPECT_EQ(parsed.dwUpdateMask, kNasUpdLogin);
}

// The answers' mask carries an extra volume bit, and they still match. 5571 reports nothing and
// keeps the task. 5570 ends it, so the last 5567 finds no task and sends nothing.
TEST_F(PendingTest, InitialisationReportsUntilFinishedThenIgnores) {
  m_pending.Add(Task(ipc::kTaskInit, 300, Info(kNasCmdRequest, kA, kNasUpdInit)));
  std::vector<std::uint32_t> codes;
  for (std::int32_t n : {5566, 5569, 5571, 5567, 5570, 5567}) {
    T_NAS_DATA record = Record(Info(kNasCmdAnswer, kA, kNasUpdInit | kNasUpdVolume, n));
    m_pending.MatchAnswer(record);
    for (const Sent& s : m_notifier.Take()) {
      EXPECT_EQ(s.dwKind, ipc::kFeedbackInit);
      EXPECT_EQ(s.dwProcessId, 300u);
      codes.push_back(s.dwCode);
    }
  }
  EXPECT_EQ(codes, (std::vector<std::uint32_t>{ipc::kInitStarted, ipc::kInitProgress, ipc::kInitStepDone,
                                               ipc::kInitFinished}));
  EXPECT_EQ(m_pending.Count(), 0u);
}

// A timezone answer does not match a name request. A name answer with result 0 is no refusal.
// Neither one sends anything or ends the task.
TEST_F(PendingTest, ConfigurationRefusalNeedsTheSameMaskAndANonzeroResult) {
  m_pending.Add(Task(ipc::kTaskConfig, 400, Info(kNasCmdRequest, kA, kNasUpdName)));
  for (auto [mask, result] :
       {std::pair<std::uint32_t, std::int32_t>{kNasUpdTimezone, -1}, {kNasUpdName, 0}}) {
    T_NAS_DATA record = Record(Info(kNasCmdAnswer, kA, mask, result));
    m_pending.MatchAnswer(record);
  }
  EXPECT_TRUE(m_notifier.Take().empty());
  // Only the same mask with a nonzero result gives kNasUpdateFail to console 400 and removes the
  // task.
  T_NAS_DATA record = Record(Info(kNasCmdAnswer, kA, kNasUpdName, -1));
  m_pending.MatchAnswer(record);
  auto sent = m_notifier.Take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].dwKind, ipc::kFeedbackNas);
  EXPECT_EQ(sent[0].dwCode, ipc::kNasUpdateFail);
  EXPECT_EQ(sent[0].dwProcessId, 400u);
  EXPECT_EQ(m_pending.Count(), 0u);
}

// Of the three tasks for kA, CompleteConfig removes only the first configuration task (console 2).
// The login and console 3's task stay.
TEST_F(PendingTest, ChangedAnnouncementCompletesTheFirstConfigurationTaskOfItsServer) {
  m_pending.Add(Task(ipc::kTaskLogin, 1, Info(kNasCmdRequest, kA, kNasUpdLogin)));
  m_pending.Add(Task(ipc::kTaskConfig, 2, Info(kNasCmdRequest, kA, kNasUpdName)));
  m_pending.Add(Task(ipc::kTaskConfig, 3, Info(kNasCmdRequest, kA, kNasUpdName)));
  m_pending.CompleteConfig(kA);
  EXPECT_EQ(m_pending.Count(), 2u);
  // The refusal now goes to the second console's task.
  T_NAS_DATA record = Record(Info(kNasCmdAnswer, kA, kNasUpdName, -1));
  m_pending.MatchAnswer(record);
  auto sent = m_notifier.Take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].dwProcessId, 3u);
}

// A login lives 10 s, so console 100's entry, added 11 s ago, is past its time.
TEST_F(PendingTest, AnUnansweredLoginDoesNotTakeTheNextConsolesAnswer) {
  using namespace std::chrono_literals;
  const auto now = CPendingTasks::Clock::now();
  // Console 100 asked 11 s ago and gave up: nobody waits for that answer any more.
  m_pending.Add(Task(ipc::kTaskLogin, 100, Info(kNasCmdRequest, kA, kNasUpdLogin)), now - 11s);
  // Console 200 asked twice (its first dialog was closed): only its newer request waits.
  m_pending.Add(Task(ipc::kTaskLogin, 200, Info(kNasCmdRequest, kA, kNasUpdLogin)), now - 2s);
  m_pending.Add(Task(ipc::kTaskLogin, 200, Info(kNasCmdRequest, kA, kNasUpdLogin)), now);
  // One entry is left. The expired one is dropped, and console 200's second request replaces its
  // first rather than adding another.
  EXPECT_EQ(m_pending.Count(), 1u);
  for (std::uint32_t pid : {300u, 400u})
    m_pending.Add(Task(ipc::kTaskLogin, pid, Info(kNasCmdRequest, kA, kNasUpdLogin)), now);

  // Each answer goes to the next asker in turn, never one behind.
  for (std::uint32_t pid : {200u, 300u, 400u}) {
    T_NAS_DATA record = Record(Info(kNasCmdAnswer, kA, kNasUpdLogin, 0));
    m_pending.MatchAnswer(record);
    auto sent = m_notifier.Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].dwProcessId, pid);
  }
  EXPECT_EQ(m_pending.Count(), 0u);
}

// A configuration task waits 60 s and an initialisation at least 215 s, so entries 30 s and 200 s
// old still count.
TEST_F(PendingTest, LifetimesFollowTheConsolesWaitsAndTheListIsBounded) {
  using namespace std::chrono_literals;
  EXPECT_EQ(PendingLifetime(ipc::kTaskLogin), 10s);
  EXPECT_EQ(PendingLifetime(ipc::kTaskConfig), 60s);
  EXPECT_GE(PendingLifetime(ipc::kTaskInit), 215s);
  // A configuration change still waits after 30 s; an initialisation after 200 s.
  const auto now = CPendingTasks::Clock::now();
  m_pending.Add(Task(ipc::kTaskConfig, 1, Info(kNasCmdRequest, kA, kNasUpdName)), now - 30s);
  m_pending.Add(Task(ipc::kTaskInit, 1, Info(kNasCmdRequest, kB, kNasUpdInit)), now - 200s);
  EXPECT_EQ(m_pending.Count(), 2u);

  std::size_t nKept = 0;
  // With two entries already held, only kMaxPending - 2 logins fit. Each Add after that returns
  // false and leaves the list at kMaxPending.
  for (std::size_t i = 0; i < kMaxPending + 5; ++i) {
    char host[20];
    // Each i gives a distinct host, so no Add replaces an earlier one.
    std::snprintf(host, sizeof host, "00:11:32:00:%02X:%02X", unsigned(i >> 8), unsigned(i & 0xFF));
    nKept += m_pending.Add(Task(ipc::kTaskLogin, 7, Info(kNasCmdRequest, host, kNasUpdLogin))) ? 1 : 0;
  }
  EXPECT_EQ(nKept, kMaxPending - 2);
  EXPECT_EQ(m_pending.Count(), kMaxPending);
}

}  // namespace
}  // namespace quorvix::service::test
