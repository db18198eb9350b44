// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/taskcheck.h"

#include <cstring>
#include <string>

#include "protocol/magicpacket.h"
#include "protocol/nascodec.h"
#include "protocol/packet.h"

namespace quorvix::service {
namespace {

// Stores the reason only when the caller asked for one, and hands back rc, so each check can
// refuse in one statement.
int Refuse(int rc, const char* pszWhy, const char** ppszWhy) {
  if (ppszWhy) *ppszWhy = pszWhy;
  return rc;
}

}  // namespace

bool TaskCarriesPacket(std::uint32_t dwKind) {
  return dwKind == ipc::kTaskLogin || dwKind == ipc::kTaskConfig || dwKind == ipc::kTaskPower ||
         dwKind == ipc::kTaskInit || dwKind == ipc::kTaskInitNotice;
}

int CheckTask(const ipc::T_NAS_TASK& task, const char** ppszWhy) {
  std::string text;
  // Every kind of task must have a terminated host id, whatever else it carries.
  if (ipc::ReadHostId(task.szHostId, text) != 0)
    return Refuse(ipc::kRecordBadText, "host id without terminator", ppszWhy);
  if (task.dwKind == ipc::kTaskHello) {
    std::u16string title;
    if (ipc::ReadHelloTitle(task, title) != 0)
      return Refuse(ipc::kRecordBadText, "title without terminator", ppszWhy);
  }
  if (task.dwKind == ipc::kTaskWakeOnLan) {
    std::uint8_t mac[6];
    // For wake-on-LAN the host id field holds the MAC address as text.
    if (ParseMacText(task.szHostId, mac) != 0) return Refuse(kTaskBadMac, "no MAC address to wake", ppszWhy);
  }
  if (TaskCarriesPacket(task.dwKind)) {
    int nLength = 0;
    // The field holds 2048 bytes, so a length that CheckPacket accepts stays inside it.
    if (CheckPacket(task.byPacket, &nLength) != 0) return Refuse(kTaskBadPacket, "not a packet", ppszWhy);
    // Only plain packets are accepted, and only those whose command is a request or an answer.
    if (task.byPacket[kPktOffMode] != kPktModePlain)
      return Refuse(kTaskBadPacket, "packet not plain", ppszWhy);
    const std::uint8_t byCommand = task.byPacket[kPktOffCommand];
    if (byCommand != kNasCmdRequest && byCommand != kNasCmdAnswer)
      return Refuse(kTaskBadPacket, "packet is no request", ppszWhy);
    T_NAS_INFO info;
    const bool bParsed = ParsePacket(&info, task.byPacket) >= 0;
    // Wiped whether or not the parse succeeded, because a parsed login request leaves a password
    // in it.
    explicit_bzero(&info, sizeof info);
    if (!bParsed) return Refuse(kTaskBadPacket, "packet does not parse", ppszWhy);
  }
  // 0: the task passed every check that applies to its kind.
  return 0;
}

}  // namespace quorvix::service
