// SPDX-License-Identifier: GPL-3.0-or-later
// Scrambling of a packet's payload (everything after the 36-byte header). Seed and key travel
// in the header, so this hides the payload from casual inspection only; it is no cipher.
// Scrambling runs stage 1 (per-word XOR with a key stream, then a bit permutation inside each
// word) and stage 2 (a byte permutation along two strided walks chosen by the seed);
// unscrambling runs the inverses in the opposite order. Every peer depends on every byte.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "protocol/errors.h"

namespace quorvix {
inline namespace protocol {

// Scrambles a plain packet with a fresh seed and key (mode 2 afterwards); a scrambled packet
// is left alone. The checksum is not touched: the sender seals the packet (SealPacket).
int ScramblePacket(uint8_t* pPacket);

// The same with the caller's seed and key words, for reproducible packets.
int ScramblePacketKeyed(uint8_t* pPacket, uint32_t dwSeed, const uint32_t dwKey[4]);

// Restores a scrambled packet (mode 1, seed and key zero); a plain packet is left alone.
int UnscramblePacket(uint8_t* pPacket);

// The key rotation of both stage-1 passes, shift 1..8. Not a pure rotation: the former top
// bits of W3 are OR-ed into its low bits as well. Part of the format.
void Rot(uint32_t W[4], int s);

// The 64 ascending primes of stage 2. Every program and the servers must use the same table;
// this one is ours and the default.
using StepTable = std::array<uint32_t, 64>;
extern const StepTable kStepTable;

// The environment variable that names a file with another table (servers whose table differs).
inline constexpr char kStepTableEnv[] = "QUORVIX_STEP_TABLE";

// QV_OK when the table can serve: 64 ascending primes below 2048, and for every payload
// length n (a multiple of 4 up to 2048) the m candidate entries of stage 2 are all below n and
// do not all divide n. Otherwise QV_EINVAL with the reason in *pError.
int CheckStepTable(const StepTable& table, std::string* pError = nullptr);
// Reads a table from a text file: 64 decimal numbers separated by blanks, commas or line ends;
// '#' starts a comment. The table is checked. QV_OK, or QV_EINVAL with the reason.
int LoadStepTable(const std::string& path, StepTable& out, std::string* pError = nullptr);
// The table this process scrambles with (the default until SetStepTable).
const StepTable& ActiveStepTable();
// Replaces it after checking it. Call before any thread scrambles (programs do at start).
int SetStepTable(const StepTable& table, std::string* pError = nullptr);
// Loads the file `path` (when not empty), else the one QUORVIX_STEP_TABLE names (when set),
// and makes it the active table. QV_OK also when neither is given (the default stays).
// *pSource tells where the table came from ("" for the default).
int UseStepTable(const std::string& path, std::string* pError = nullptr, std::string* pSource = nullptr);

// Stage 2's modulus m for a payload of n bytes: the table search exactly as the format has it.
int StepModulus(int n);

// Stage 2's walk step for a payload of n bytes with modulus m: the first of the table entries
// ((i + dwBase) & 0xFF) % m, i = 0..m-1, that does not divide n, else the last one tried.
uint32_t StepChoice(uint32_t dwBase, int m, int n);

// The payload transforms alone (n bytes, a multiple of 4), for tests and benchmarks.
// pScratch must hold n bytes.
void ScramblePayload(uint8_t* pPayload, int n, uint32_t dwSeed, const uint32_t dwKey[4], uint8_t* pScratch);
void UnscramblePayload(uint8_t* pPayload, int n, uint32_t dwSeed, const uint32_t dwKey[4], uint8_t* pScratch);

}  // namespace protocol
}  // namespace quorvix
