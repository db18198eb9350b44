// SPDX-License-Identifier: GPL-3.0-or-later
// Where the service's parts send their notifications to consoles (the pipe server), so
// that the table and the pending list can be exercised without sockets.
#pragma once

#include <cstdint>

#include "service/nasdata.h"

namespace quorvix::service {

class INasNotifier {
 public:
  virtual ~INasNotifier() = default;
  // Writes one T_NAS_FEEDBACK of kind and code, with the shared part of pData (or zero
  // data), to the console dwProcessId, or to every console when it is 0. Returns 1, or 0
  // when the write to a single addressed console failed.
  virtual int Notify(std::uint32_t dwKind, std::uint32_t dwCode, const T_NAS_DATA* pData,
                     std::uint32_t dwProcessId) = 0;
};

}  // namespace quorvix::service
