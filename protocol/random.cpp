// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/random.h"

#include <atomic>
#include <chrono>

namespace quorvix {
inline namespace protocol {

namespace {

// splitmix64: a lock-free counter walk through a mixing function, so concurrent draws
// never race and never repeat within a process.
std::atomic<uint64_t>& State() {
  static std::atomic<uint64_t> s_state{uint64_t(std::chrono::system_clock::now().time_since_epoch().count()) ^
                                       uint64_t(std::chrono::steady_clock::now().time_since_epoch().count())
                                           << 17};
  return s_state;
}

}  // namespace

uint32_t NextRandom32() {
  uint64_t z = State().fetch_add(0x9E3779B97F4A7C15ull, std::memory_order_relaxed) + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return uint32_t((z ^ (z >> 31)) >> 32);
}

uint32_t NextRandom15() {
  return NextRandom32() & 0x7FFF;
}

uint32_t DrawSeed() {
  const uint32_t dwHigh = NextRandom15();
  return dwHigh << 16 | NextRandom15();
}

uint32_t DrawKeyWord() {
  const uint32_t dwLow = NextRandom15();
  return dwLow | NextRandom15() << 16;
}
}  // namespace protocol
}  // namespace quorvix
