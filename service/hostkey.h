// SPDX-License-Identifier: GPL-3.0-or-later
// CHostKey: a server's host id as the key of the service's maps (table index, scan list, probe
// queue, consoles' queues). A host id is at most 19 bytes, so the key holds it in place: a flood
// of announcements looks servers up without allocating.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string_view>

#include "ipc/records.h"
#include "protocol/textfield.h"

namespace quorvix::service {

class CHostKey {
 public:
  CHostKey() = default;
  // The text up to its first NUL, cut to 19 bytes (as the host id field holds it).
  explicit CHostKey(std::string_view id) {
    id = id.substr(0, std::min(id.find('\0'), m_text.size() - 1));
    std::memcpy(m_text.data(), id.data(), id.size());
  }
  // A host id field of a record.
  static CHostKey Of(const char (&field)[ipc::kHostIdSize]) { return CHostKey(ReadTextField(field)); }

  std::string_view view() const { return std::string_view(m_text.data()); }
  bool operator==(const CHostKey& other) const = default;

 private:
  std::array<char, ipc::kHostIdSize> m_text{};  // NUL-padded
};

struct CHostKeyHash {
  std::size_t operator()(const CHostKey& key) const { return std::hash<std::string_view>{}(key.view()); }
};

}  // namespace quorvix::service
