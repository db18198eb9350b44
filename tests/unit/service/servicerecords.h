// SPDX-License-Identifier: GPL-3.0-or-later
// Records for the service's unit tests: server records as the monitor makes them, and
// console tasks carrying request packets.
#pragma once

#include <cstring>
#include <string>

#include "ipc/records.h"
#include "protocol/nascodec.h"
#include "protocol/packet.h"
#include "service/nasdata.h"
#include "tests/support/nassample.h"

namespace quorvix::service::test {

inline T_NAS_INFO Info(std::uint8_t byCommand, const std::string& host, std::uint32_t dwMask = 0,
                       std::int32_t nResult = 0) {
  T_NAS_INFO info;
  std::memset(&info, 0, sizeof info);
  info.byCommand = byCommand;
  info.byPowerAction = -1;
  info.byRaidLevel = -1;
  info.bySleepSupport = -1;
  info.dwUpdateMask = dwMask;
  info.nResult = nResult;
  quorvix::CopyTextField(info.szHostId, host.c_str());
  return info;
}

// A record as the packet monitor makes it from a received packet.
inline T_NAS_DATA Record(const T_NAS_INFO& info, std::uint8_t bySequence = 0) {
  T_NAS_DATA data;
  std::memset(&data, 0, sizeof data);
  OwnedPacket packet;
  BuildPacket(packet.addr(), 512, &info);
  std::memcpy(data.byPacket, packet.get(), static_cast<std::size_t>(packet.length()));
  // As received: numbered by the sender, the owned flag cleared by the receiver.
  data.byPacket[kPktOffSequence] = bySequence;
  data.byPacket[kPktOffFlags] = 0;
  ParsePacket(&data.tInfo, data.byPacket);
  std::memcpy(data.szHostId, info.szHostId, sizeof data.szHostId - 1);
  return data;
}

inline ipc::T_NAS_TASK Task(std::uint32_t dwKind, std::uint32_t pid, const T_NAS_INFO& info) {
  ipc::T_NAS_TASK task = ipc::MakeTask(dwKind, static_cast<pid_t>(pid));
  OwnedPacket packet;
  BuildPacket(packet.addr(), 512, &info);
  ipc::SetTaskPacket(task,
                     std::span<const std::uint8_t>(packet.get(), static_cast<std::size_t>(packet.length())));
  ipc::SetHostId(task.szHostId, info.szHostId);
  return task;
}

}  // namespace quorvix::service::test
