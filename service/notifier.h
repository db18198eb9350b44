// SPDX-License-Identifier: GPL-3.0-or-later
// Where the service's parts send their notifications to consoles (the pipe server), so
// that the table and the pending list can be exercised without sockets.
#pragma once

#include <cstdint>
#include <vector>

#include "service/nasdata.h"

namespace quorvix::service {

class INasNotifier {
 public:
  virtual ~INasNotifier() = default;
  // Queues one T_NAS_FEEDBACK of kind and code, with the shared part of pData (or zero
  // data), for the console dwProcessId, or for every console when it is 0. Never waits on a
  // console. Returns 1, or 0 when the addressed console could not take it.
  virtual int Notify(std::uint32_t dwKind, std::uint32_t dwCode, const T_NAS_DATA* pData,
                     std::uint32_t dwProcessId) = 0;
  // The same for every record of `table`, in table order, as one unit: the records are copied
  // at once (the caller holds the table lock for that) and sent later. The default queues
  // them one by one.
  virtual void NotifyTable(std::uint32_t dwKind, std::uint32_t dwCode, const std::vector<T_NAS_DATA>& table,
                           std::uint32_t dwProcessId) {
    for (const T_NAS_DATA& d : table) Notify(dwKind, dwCode, &d, dwProcessId);
  }
};

}  // namespace quorvix::service
