// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes what the service reads from a console and matches against a server's answer: a
// request record (its kind, host id, title and request packet, valid or spoiled) through
// the service's checks, into the pending list, and an answer packet (valid or spoiled)
// through the three matching rules. Whatever reaches a console must be a packet again.
//
// Input: [kind][mask selector][result x4][flags][mutation offset x2][mutation bytes...]
// with the rest split between the request's and the answer's mutations.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "ipc/records.h"
#include "protocol/nascodec.h"
#include "protocol/packet.h"
#include "protocol/textfield.h"
#include "service/pendingtasks.h"
#include "service/taskcheck.h"

using namespace quorvix;
using namespace quorvix::service;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool HoldsText(const std::uint8_t* p, std::size_t n, const char* text) {
  const std::size_t len = std::strlen(text);
  for (std::size_t i = 0; i + len <= n; ++i)
    if (std::memcmp(p + i, text, len) == 0) return true;
  return false;
}

class CheckingNotifier : public INasNotifier {
 public:
  bool bPasswordInAnswer = false;
  int Notify(std::uint32_t dwKind, std::uint32_t, const T_NAS_DATA* pData,
             std::uint32_t dwProcessId) override {
    Check(dwProcessId == 1234);
    Check(pData != nullptr);
    if (dwKind == ipc::kFeedbackLogin) {
      // The rewritten answer is a whole packet.
      int nLength = 0;
      Check(CheckPacket(pData->byPacket, &nLength) == 0);
      T_NAS_INFO info;
      Check(ParsePacket(&info, pData->byPacket) >= 0);
      // The console's password reaches no record, unless the server itself sent those bytes.
      Check(bPasswordInAnswer || !HoldsText(pData->byPacket, sizeof pData->byPacket, "secret"));
    }
    return 1;
  }
};

constexpr std::uint32_t kMasks[] = {
    kNasUpdLogin, kNasUpdInit, kNasUpdName, kNasUpdInit | kNasUpdVolume, kNasUpdPower, 0};

T_NAS_INFO MakeInfo(std::uint8_t byCommand, std::uint32_t dwMask, std::int32_t nResult, const char* host) {
  T_NAS_INFO info;
  std::memset(&info, 0, sizeof info);
  info.byCommand = byCommand;
  info.byPowerAction = -1;
  info.byRaidLevel = -1;
  info.bySleepSupport = -1;
  info.dwUpdateMask = dwMask;
  info.nResult = nResult;
  CopyTextField(info.szHostId, host);
  std::strcpy(info.szUser, "admin");
  std::strcpy(info.szPassword, "secret");
  return info;
}

void Mutate(std::uint8_t* p, std::size_t size, std::size_t offset, std::span<const std::uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) p[(offset + i) % size] ^= bytes[i];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 9) return 0;
  const std::uint32_t dwKind = data[0] % 11;
  const std::uint32_t dwMask = kMasks[data[1] % (sizeof kMasks / sizeof kMasks[0])];
  std::int32_t nResult;
  std::memcpy(&nResult, data + 2, 4);
  if (data[6] & 1) nResult = 5566 + (nResult & 7);
  const bool bSameHost = (data[6] & 2) == 0;
  const std::size_t offset = static_cast<std::size_t>(data[7] | data[8] << 8);
  std::span<const std::uint8_t> rest(data + 9, size - 9);
  const std::size_t half = rest.size() / 2;

  // The request as a console sends it, then spoiled.
  ipc::T_NAS_TASK task = ipc::MakeTask(dwKind, 1234);
  {
    T_NAS_INFO request = MakeInfo(kNasCmdRequest, dwMask ? dwMask : kNasUpdName, 0, "00:11:32:00:00:01");
    OwnedPacket packet;
    if (BuildPacket(packet.addr(), 512, &request) >= 0)
      ipc::SetTaskPacket(
          task, std::span<const std::uint8_t>(packet.get(), static_cast<std::size_t>(packet.length())));
    ipc::SetHostId(task.szHostId, "00:11:32:00:00:01");
  }
  if (data[6] & 4) {
    Mutate(reinterpret_cast<std::uint8_t*>(&task), sizeof task, offset, rest.first(half));
    task.dwProcessId = 1234;
  }

  CheckingNotifier notifier;
  CPendingTasks pending(notifier);
  if (CheckTask(task) == 0 &&
      (dwKind == ipc::kTaskLogin || dwKind == ipc::kTaskConfig || dwKind == ipc::kTaskInit))
    pending.Add(task);

  // The server's answer as the monitor hands it over: a plain packet that passed the
  // receiver's checks, its parse, and its host id.
  T_NAS_DATA record;
  std::memset(&record, 0, sizeof record);
  {
    T_NAS_INFO answer =
        MakeInfo(kNasCmdAnswer, dwMask, nResult, bSameHost ? "00:11:32:00:00:01" : "00:11:32:00:00:02");
    answer.szPassword[0] = '\0';
    OwnedPacket packet;
    if (BuildPacket(packet.addr(), 512, &answer) < 0) return 0;
    std::memcpy(record.byPacket, packet.get(), static_cast<std::size_t>(packet.length()));
  }
  if (data[6] & 8)
    Mutate(record.byPacket, static_cast<std::size_t>(PacketLength(record.byPacket)), offset,
           rest.subspan(half));
  int nLength = 0;
  if (CheckPacket(record.byPacket, &nLength) != 0 || record.byPacket[kPktOffMode] != kPktModePlain) return 0;
  if (ParsePacket(&record.tInfo, record.byPacket) < 0) return 0;
  std::memcpy(record.szHostId, record.tInfo.szHostId, sizeof record.szHostId - 1);
  if (record.szHostId[0] == '\0') return 0;

  // The password may show up only where the peers themselves put those bytes: in the
  // server's answer, or in the host id of the console's own (spoiled) request.
  T_NAS_INFO request;
  const bool bRequestHostHolds =
      ParsePacket(&request, task.byPacket) >= 0 &&
      HoldsText(reinterpret_cast<const std::uint8_t*>(request.szHostId), sizeof request.szHostId, "secret");
  notifier.bPasswordInAnswer =
      bRequestHostHolds || HoldsText(record.byPacket, sizeof record.byPacket, "secret");
  pending.MatchAnswer(record);
  pending.CompleteConfig(record.szHostId);
  return 0;
}
