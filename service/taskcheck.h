// SPDX-License-Identifier: GPL-3.0-or-later
// Checks a request record from a console before the service acts on it. The pipe layer
// already refused messages of the wrong size and tasks that name another process.
#pragma once

#include <cerrno>

#include "ipc/records.h"

namespace quorvix::service {

// The record's packet is not a plain request the service may send.
inline constexpr int kTaskBadPacket = -EINVAL;
// A Wake-on-LAN task whose host-id field holds no MAC address.
inline constexpr int kTaskBadMac = -EDOM;

// 0 when the task may be handled (unknown kinds included: they are queued and dropped);
// ipc::kRecordBadText for a host id or hello title without terminator; kTaskBadPacket for
// kinds 3, 4, 5, 7, 8 whose packet fails the header checks, is not plain, is not a request
// or answer (command 3 or 4), or does not parse; kTaskBadMac. *ppszWhy says which.
int CheckTask(const ipc::T_NAS_TASK& task, const char** ppszWhy = nullptr);

// True for the kinds that carry a packet to send.
bool TaskCarriesPacket(std::uint32_t dwKind);

}  // namespace quorvix::service
