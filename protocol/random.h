// SPDX-License-Identifier: GPL-3.0-or-later
// The process-wide source of the scrambler's seeds and keys and of the first sequence number.
// Receivers take seed and key from the header, so the values need not be unpredictable; the
// generator only has to be cheap and safe to call from any thread.
#pragma once

#include <cstdint>

namespace quorvix {
inline namespace protocol {

// A 32-bit value from the generator, which is seeded once per process from the clock.
uint32_t NextRandom32();

}  // namespace protocol
}  // namespace quorvix
