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

// A 15-bit value (0..32767), the width of the draws the servers' own generator makes.
uint32_t NextRandom15();

// A scrambling seed as the servers draw one: two 15-bit draws, the first shifted left by 16
// (bits 15 and 31 are always 0, so no peer meets a seed bit its own generator never sets).
uint32_t DrawSeed();
// A key word: two 15-bit draws, the first giving the lower 16 bits.
uint32_t DrawKeyWord();
}  // namespace protocol
}  // namespace quorvix
