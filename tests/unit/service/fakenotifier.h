// SPDX-License-Identifier: GPL-3.0-or-later
// A notifier that records what the service's parts would send to consoles.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "service/notifier.h"

namespace quorvix::service::test {

struct Sent {
  std::uint32_t dwKind;
  std::uint32_t dwCode;
  std::uint32_t dwProcessId;
  bool bData;
  alignas(8) T_NAS_DATA data;  // packed; kept aligned so that its words may be compared in place
};

class FakeNotifier : public INasNotifier {
 public:
  int Notify(std::uint32_t dwKind, std::uint32_t dwCode, const T_NAS_DATA* pData,
             std::uint32_t dwProcessId) override {
    Sent s{dwKind, dwCode, dwProcessId, pData != nullptr, {}};
    if (pData) s.data = *pData;
    std::lock_guard lock(m_lock);
    m_sent.push_back(s);
    return 1;
  }
  std::vector<Sent> Take() {
    std::lock_guard lock(m_lock);
    return std::exchange(m_sent, {});
  }

 private:
  std::mutex m_lock;
  std::vector<Sent> m_sent;
};

}  // namespace quorvix::service::test
