// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/curlhttpclient/pinstore.h"

namespace quorvix {

std::optional<std::string> CMemoryPinStore::GetPin(std::string_view hostId) {
  std::lock_guard lock(m_lock);
  // Looking up by string_view needs no temporary std::string because the map's comparator
  // std::less<> is transparent.
  auto it = m_mapPins.find(hostId);
  if (it == m_mapPins.end()) return std::nullopt;
  return it->second;
}

bool CMemoryPinStore::SetPin(std::string_view hostId, std::string_view pin) {
  std::lock_guard lock(m_lock);
  m_mapPins.insert_or_assign(std::string(hostId), std::string(pin));
  return true;
}

bool CMemoryPinStore::ForgetPin(std::string_view hostId) {
  std::lock_guard lock(m_lock);
  auto it = m_mapPins.find(hostId);
  // A host with no pin is left as it is, so forgetting it also returns true.
  if (it != m_mapPins.end()) m_mapPins.erase(it);
  return true;
}

}  // namespace quorvix
