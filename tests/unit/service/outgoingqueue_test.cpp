// SPDX-License-Identifier: GPL-3.0-or-later
// A console's outgoing queue: what a newer record of a server replaces or drops, what keeps its
// place, and the bound. And the packed record underneath, which must give back every byte.
#include "service/outgoingqueue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace quorvix::service::test {
namespace {

constexpr std::uint32_t kUpd = ipc::kNasUpdated, kAdd = ipc::kNasAdded, kRem = ipc::kNasRemoved,
                        kSta = ipc::kNasStatusUpdated;

// A server record told apart by its host and a version byte in its packet.
CPackedRecord Part(const std::string& host, int version) {
  ipc::T_NAS_DATA_PART part{};
  ipc::SetHostId(part.szHostId, host);
  part.byPacket[0] = static_cast<std::uint8_t>(version);
  return CPackedRecord(part);
}

std::shared_ptr<const FeedbackRun> One(std::uint32_t dwCode, const std::string& host, int version = 1) {
  auto run = std::make_shared<FeedbackRun>(1);
  run->front() = {ipc::kFeedbackNas, dwCode, Part(host, version)};
  return run;
}

std::shared_ptr<const FeedbackRun> Finished() {
  auto run = std::make_shared<FeedbackRun>(1);
  run->front().dwKind = ipc::kFeedbackScanFinished;
  return run;
}

// A table re-send: Added records of the hosts.
std::shared_ptr<const FeedbackRun> Resend(const std::vector<std::string>& hosts) {
  auto run = std::make_shared<FeedbackRun>();
  for (const std::string& h : hosts) run->push_back({ipc::kFeedbackNas, kAdd, Part(h, 1)});
  return run;
}

// Everything waiting, as "code:host:version" ("finished" for the scan's end), in sending order.
std::vector<std::string> Drain(COutgoingQueue& queue) {
  std::vector<std::string> out;
  ipc::T_NAS_FEEDBACK record;
  while (!queue.empty()) {
    queue.Front().Expand(record);
    queue.PopFront();
    if (record.dwKind == ipc::kFeedbackScanFinished) {
      out.push_back("finished");
      continue;
    }
    std::string host;
    ipc::ReadHostId(record.tData.szHostId, host);
    out.push_back(std::to_string(record.dwCode) + ":" + host + ":" +
                  std::to_string(record.tData.byPacket[0]));
  }
  EXPECT_EQ(queue.size(), 0u);
  return out;
}

using Pushes = std::vector<std::shared_ptr<const FeedbackRun>>;

TEST(OutgoingQueue, NewerStateReplacesWaitingStateAndNothingElseMoves) {
  struct Case {
    const char* name;
    Pushes pushes;
    std::vector<std::string> expected;
  };
  const std::string A = "A", B = "B";
  const Case cases[] = {
      {"a newer Updated or Status Updated replaces the waiting one and joins the end",
       {One(kAdd, A), One(kUpd, A, 1), One(kSta, A, 1), One(kUpd, B, 1), One(kUpd, A, 2), One(kSta, A, 2)},
       {"1:A:1", "0:B:1", "0:A:2", "3:A:2"}},
      {"a Removed drops the waiting updates; the server's own waiting Added goes with them",
       {One(kAdd, A), One(kUpd, A, 2), One(kSta, A, 2), One(kAdd, B), One(kRem, A), One(kUpd, B, 2)},
       {"1:B:1", "0:B:2"}},
      {"a Removed after updates of a server the console knows is sent",
       {One(kUpd, A, 2), One(kSta, A, 2), One(kRem, A)},
       {"2:A:1"}},
      {"a re-send keeps its records (a waiting Updated still gives way) and the scan's end follows it",
       {One(kUpd, A, 1), Resend({A, B}), One(kUpd, A, 3), Finished(), One(kRem, B)},
       {"1:A:1", "1:B:1", "0:A:3", "finished", "2:B:1"}},
      {"a server removed and announced again is removed, then added",
       {One(kRem, A), One(kAdd, A, 2), One(kUpd, A, 3)},
       {"2:A:1", "1:A:2", "0:A:3"}},
  };
  for (const Case& c : cases) {
    COutgoingQueue queue(100);
    for (const auto& run : c.pushes) ASSERT_TRUE(queue.Push(run)) << c.name;
    EXPECT_EQ(Drain(queue), c.expected) << c.name;
  }
}

TEST(OutgoingQueue, OnlyWaitingRecordsAreReplaced) {
  COutgoingQueue queue(100);
  queue.Push(One(kAdd, "A"));
  queue.Push(One(kUpd, "A", 1));
  ipc::T_NAS_FEEDBACK record;
  queue.Front().Expand(record);
  queue.PopFront();  // the Added is sent
  queue.Front().Expand(record);
  queue.PopFront();  // and the first Updated
  queue.Push(One(kUpd, "A", 2));
  queue.Push(One(kRem, "A"));  // the server's Added is out: the console must hear of the removal
  EXPECT_EQ(Drain(queue), (std::vector<std::string>{"2:A:1"}));
}

TEST(OutgoingQueue, ServerTrafficCannotGrowTheQueueButRequestsAreBounded) {
  COutgoingQueue queue(10);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(queue.Push(One(kAdd, "H" + std::to_string(i))));
  for (int n = 0; n < 10000; ++n) {
    ASSERT_TRUE(queue.Push(One(kUpd, "H" + std::to_string(n % 3), n % 200 + 1)));
    ASSERT_TRUE(queue.Push(One(kSta, "H" + std::to_string(n % 3), n % 200 + 1)));
  }
  EXPECT_EQ(queue.size(), 9u);
  EXPECT_FALSE(queue.Push(Resend({"X", "Y"})));  // 11 > 10: refused, nothing queued
  EXPECT_TRUE(queue.Push(Resend({"X"})));
  EXPECT_FALSE(queue.Push(One(kAdd, "Z")));
  EXPECT_TRUE(queue.Push(One(kUpd, "H0", 250)));  // a replacement takes no room
  EXPECT_EQ(queue.size(), 10u);
  queue.clear();
  EXPECT_TRUE(queue.empty());
}

TEST(PackedRecord, GivesBackEveryByteAndKeepsOnlyThePacket) {
  ipc::T_NAS_DATA_PART part{};
  for (std::uint32_t& w : part.dwWebState) w = ipc::kWebAnswered;
  ipc::SetHostId(part.szHostId, "00:11:22:33:44:55");
  for (int i = 0; i < 300; ++i) part.byPacket[i] = static_cast<std::uint8_t>(i % 7);  // zeros inside too
  const CPackedRecord packed(part);
  EXPECT_EQ(packed.size(), offsetof(ipc::T_NAS_DATA_PART, byPacket) + 300);
  EXPECT_EQ(packed.HostId(), "00:11:22:33:44:55");
  ipc::T_NAS_DATA_PART back;
  std::memset(&back, 0xA5, sizeof back);
  packed.Unpack(back);
  EXPECT_EQ(std::memcmp(&back, &part, sizeof part), 0);

  part.byPacket[sizeof part.byPacket - 1] = 1;  // a full field is kept whole
  EXPECT_EQ(CPackedRecord(part).size(), sizeof part);
  EXPECT_TRUE(CPackedRecord().empty());
}

}  // namespace
}  // namespace quorvix::service::test
