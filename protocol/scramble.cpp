// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/scramble.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "protocol/packet.h"
#include "protocol/random.h"

namespace quorvix {
// Scrambles and unscrambles the payload, the bytes after the 36-byte header, in three reversible
// stages. An XOR with a rotating 128-bit key comes first, then a bit permutation inside each
// 32-bit word, then a byte shuffle whose walk steps come from the active step table. The table is
// process-global: SetStepTable and UseStepTable replace it once it passes CheckStepTable, and
// every scramble and unscramble reads it through StepModulus and StepChoice, so both peers need
// the same table. The packet-level calls validate the header, run the stages and switch the mode
// byte, storing or clearing the seed and key.
inline namespace protocol {

// The built-in table. It stays active until SetStepTable or UseStepTable replaces it.
const StepTable kStepTable = {
    3,   5,   7,   11,  13,  17,  19,  23,  29,  31,   37,   41,   43,   47,   53,   59,
    61,  67,  71,  73,  79,  83,  89,  97,  101, 103,  107,  109,  113,  127,  131,  137,
    139, 149, 151, 157, 163, 167, 173, 179, 191, 211,  233,  263,  293,  317,  353,  397,
    433, 479, 541, 593, 653, 727, 809, 907, 991, 1097, 1217, 1361, 1499, 1663, 1847, 2039,
};

namespace {

// The table that StepModulus, StepChoice and the byte shuffle read.
StepTable s_activeTable = kStepTable;

// A binary search that starts at index 32 and moves by 16, 8, 4, 2 and 1, so the result is in
// 1..63. Example with the built-in table and n = 40: q moves 32, 16, 8, 12, 10, 11, giving m = 11.
// The candidates are entries 0..10, from 3 to 37, which are all below 40.
int StepModulusOf(const StepTable& table, int n) {
  int q = 32;
  for (int step = 16; step >= 1; step /= 2) q = table[size_t(q)] < uint32_t(n) ? q + step : q - step;
  return q;
}

// Trial division, which is enough for the values below 2048 that CheckStepTable admits.
bool IsPrime(uint32_t v) {
  if (v < 2) return false;
  for (uint32_t d = 2; d * d <= v; ++d)
    if (v % d == 0) return false;
  return true;
}

int Refuse(std::string* pError, std::string why) {
  if (pError) *pError = std::move(why);
  return QV_EINVAL;
}

struct FreeDeleter {
  void operator()(uint8_t* p) const { std::free(p); }
};
using Scratch = std::unique_ptr<uint8_t, FreeDeleter>;

uint32_t LoadLe32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void StoreLe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// Byte j of the key laid out as 16 bytes: W0 from least to most significant, then W1...
uint32_t KeyByte(const uint32_t W[4], int j) {
  // Example: j = 5 selects bits 8-15 of W[1].
  return (W[j / 4] >> (8 * (j % 4))) & 0xFF;
}

// Each group of up to 4 words is XORed with X[0..3], and X is then rotated. The rotation depends
// only on X and r, never on the payload, so running this pass a second time with the same key
// undoes it.
void XorPass(uint8_t* pay, int w, const uint32_t K[4]) {
  uint32_t X[4] = {K[0], K[1], K[2], K[3]};
  int p = 0;
  for (int r = w; r > 0; r -= 4) {
    for (int i = 0; i < 4 && i < r; ++i, ++p) StoreLe32(pay + 4 * p, LoadLe32(pay + 4 * p) ^ X[i]);
    // The rotation is 1..4 bits, taken from the low 2 bits of one key byte.
    Rot(X, int(KeyByte(X, 15 - (r / 4) % 16) & 3) + 1);
  }
}

template <bool kForward>
void BitPass(uint8_t* pay, int w, const uint32_t K[4]) {
  uint32_t Y[4] = {K[0], K[1], K[2], K[3]};
  int p = 0;
  for (int r = w; r > 0; r -= 16) {
    for (int i = 0; i < 16 && i < r; ++i, ++p) {
      const uint32_t b = KeyByte(Y, i);
      const uint32_t start = b & 31;
      const uint32_t stride = (b >> 4) | 1;  // odd: a permutation of the 32 bits
      const uint32_t old = LoadLe32(pay + 4 * p);
      uint32_t now = 0;
      for (uint32_t t = 0; t < 32; ++t) {
        const uint32_t src = (start + t * stride) & 31;
        if constexpr (kForward) {
          now |= ((old >> src) & 1u) << t;
        } else {
          now |= ((old >> t) & 1u) << src;
        }
      }
      StoreLe32(pay + 4 * p, now);
    }
    // After each block of 16 words, Y rotates by 1..8 bits.
    Rot(Y, int(KeyByte(Y, (r / 4) % 16) & 7) + 1);
  }
}

struct Walks {
  int A, a, B, b;
};

// A and B are the starting offsets of the gather walk and the scatter walk. a and b are their
// steps, chosen by StepChoice from the first m table entries.
Walks StageTwoWalks(int n, uint32_t dwSeed) {
  const int m = StepModulus(n);
  uint32_t S = dwSeed;
  // If the two step bases give the same residue mod m, bit 26 is set. That bit feeds the base of
  // step b.
  if (((S >> 8) & 0xFF) % uint32_t(m) == (S >> 24) % uint32_t(m)) S |= 0x04000000;
  if (((S >> 16) & 0xFFF) % uint32_t(n) == (S & 0xFFF) % uint32_t(n)) S |= 0x40000000;
  Walks w;
  w.A = int((S & 0xFFF) % uint32_t(n));
  w.a = int(StepChoice(S >> 8, m, n));
  w.B = int(((S >> 16) & 0xFFF) % uint32_t(n));
  w.b = int(StepChoice(S >> 24, m, n));
  return w;
}

// One subtraction is enough because pos and step are both below n. CheckStepTable keeps every
// candidate below the payload length.
inline int Advance(int pos, int step, int n) {
  pos += step;
  if (pos >= n) pos -= n;
  return pos;
}

// The gather step reads pay along the walk A, A + a, ... mod n into G. A prime step that does not
// divide n is coprime to n, so the walk then visits every position once. The scatter step then
// fills the even positions in ascending order and the odd positions from n - 1 downwards, reading
// G along the B, b walk.
void StageTwoForward(uint8_t* pay, int n, uint32_t dwSeed, uint8_t* G) {
  const Walks w = StageTwoWalks(n, dwSeed);
  for (int j = 0, pos = w.A; j < n; ++j, pos = Advance(pos, w.a, n)) G[j] = pay[pos];
  int pos = w.B;
  for (int l = 0; l < n; l += 2) {
    pay[l] = G[pos];
    pos = Advance(pos, w.b, n);
    pay[n - 1 - l] = G[pos];
    pos = Advance(pos, w.b, n);
  }
}

// The exact reverse of StageTwoForward. It undoes the scatter into G first, then writes G back
// along the gather walk.
void StageTwoInverse(uint8_t* pay, int n, uint32_t dwSeed, uint8_t* G) {
  const Walks w = StageTwoWalks(n, dwSeed);
  int pos = w.B;
  for (int l = 0; l < n; l += 2) {
    G[pos] = pay[l];
    pos = Advance(pos, w.b, n);
    G[pos] = pay[n - 1 - l];
    pos = Advance(pos, w.b, n);
  }
  for (int j = 0, p = w.A; j < n; ++j, p = Advance(p, w.a, n)) pay[p] = G[j];
}

// The payload length of a valid packet, or QV_EINVAL when it cannot be scrambled.
int PayloadLength(const uint8_t* pPacket) {
  const int n = PacketLength(pPacket) - kPacketHeaderSize;
  // The word-based passes need a whole number of 32-bit words.
  if (n < 0 || n > kPacketMaxSize || n % 4 != 0) return QV_EINVAL;
  return n;
}

}  // namespace

// Shifts each word left by s bits and carries its top s bits into the next word, with W[3]'s top
// bits entering W[0]. s must be 1..31; the callers pass 1..8.
void Rot(uint32_t W[4], int s) {
  uint32_t c = W[3] >> (32 - s);
  for (int i = 0; i < 4; ++i) {
    const uint32_t t = W[i] >> (32 - s);
    W[i] = (W[i] << s) | c;
    c = t;
  }
  W[3] |= c;
}

int StepModulus(int n) {
  return StepModulusOf(s_activeTable, n);
}

// Each entry must be a prime below 2048 and above the entry before it.
int CheckStepTable(const StepTable& table, std::string* pError) {
  for (size_t i = 0; i < table.size(); ++i) {
    const uint32_t v = table[i];
    if (v >= 2048)
      return Refuse(pError,
                    "entry " + std::to_string(i + 1) + " (" + std::to_string(v) + ") is not below 2048");
    if (!IsPrime(v))
      return Refuse(pError, "entry " + std::to_string(i + 1) + " (" + std::to_string(v) + ") is not a prime");
    if (i > 0 && v <= table[i - 1])
      return Refuse(pError, "entry " + std::to_string(i + 1) + " (" + std::to_string(v) +
                                ") is not above the one before it");
  }
  // For every payload length (4, 8, ..., 2048), every candidate must be below the length and at
  // least one must not divide it. Example: n = 4 gives m = 1, and the only candidate, 3, does not
  // divide 4.
  for (int n = 4; n <= kPacketMaxSize; n += 4) {
    const int m = StepModulusOf(table, n);
    bool bAllDivide = true;
    for (int i = 0; i < m; ++i) {
      if (table[size_t(i)] >= uint32_t(n))
        return Refuse(pError, "for a payload of " + std::to_string(n) + " bytes the candidate " +
                                  std::to_string(table[size_t(i)]) + " is not below the payload length");
      bAllDivide = bAllDivide && uint32_t(n) % table[size_t(i)] == 0;
    }
    if (bAllDivide)
      return Refuse(pError,
                    "for a payload of " + std::to_string(n) + " bytes every candidate divides the length");
  }
  return QV_OK;
}

int LoadStepTable(const std::string& path, StepTable& out, std::string* pError) {
  FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr)
    return Refuse(pError, "cannot read the step table '" + path + "': " + std::strerror(errno));
  std::string text;
  char buf[4096];
  // Reading stops once at least 65536 bytes have been collected.
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0 && text.size() < 65536;) text.append(buf, n);
  std::fclose(f);
  StepTable table{};
  size_t nCount = 0;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    // A '#' starts a comment that runs to the end of the line.
    if (c == '#') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',') {
      ++i;
    } else if (c >= '0' && c <= '9') {
      uint32_t v = 0;
      // The 100000 cap keeps v from overflowing. Any value that large then fails the below-2048
      // rule.
      while (i < text.size() && text[i] >= '0' && text[i] <= '9' && v < 100000)
        v = v * 10 + uint32_t(text[i++] - '0');
      if (nCount == table.size())
        return Refuse(pError, "the step table '" + path + "' has more than 64 numbers");
      table[nCount++] = v;
    } else {
      return Refuse(pError, "the step table '" + path + "' holds something that is not a number: '" +
                                std::string(1, c) + "'");
    }
  }
  if (nCount != table.size())
    return Refuse(pError, "the step table '" + path + "' has " + std::to_string(nCount) + " numbers, not 64");
  std::string why;
  if (CheckStepTable(table, &why) != QV_OK)
    return Refuse(pError, "the step table '" + path + "' cannot serve: " + why);
  // out is written only after the whole table has passed.
  out = table;
  return QV_OK;
}

const StepTable& ActiveStepTable() {
  return s_activeTable;
}

int SetStepTable(const StepTable& table, std::string* pError) {
  if (int rc = CheckStepTable(table, pError); rc != QV_OK) return rc;
  s_activeTable = table;
  return QV_OK;
}

int UseStepTable(const std::string& path, std::string* pError, std::string* pSource) {
  std::string file = path;
  // An explicit path takes precedence over the kStepTableEnv variable.
  if (file.empty()) {
    const char* env = std::getenv(kStepTableEnv);
    if (env != nullptr) file = env;
  }
  if (pSource) pSource->clear();
  // With no path and no variable, the active table stays as it is and *pSource stays empty.
  if (file.empty()) return QV_OK;
  StepTable table;
  if (int rc = LoadStepTable(file, table, pError); rc != QV_OK) return rc;
  s_activeTable = table;
  if (pSource) *pSource = file;
  return QV_OK;
}

// Tries up to m candidates, starting at the base's low byte mod m, and returns the first one that
// does not divide n. If every candidate divides n, it returns the last one tried. Example with n =
// 40 and m = 11: base 1 picks 5, which divides 40, then 7, which is returned.
uint32_t StepChoice(uint32_t dwBase, int m, int n) {
  uint32_t step = 0;
  for (int i = 0; i < m; ++i) {
    step = s_activeTable[((uint32_t(i) + dwBase) & 0xFF) % uint32_t(m)];
    if (uint32_t(n) % step != 0) break;
  }
  return step;
}

// n is a multiple of 4, and pScratch holds at least n bytes.
void ScramblePayload(uint8_t* pPayload, int n, uint32_t dwSeed, const uint32_t dwKey[4], uint8_t* pScratch) {
  if (n <= 0) return;
  XorPass(pPayload, n / 4, dwKey);
  BitPass<true>(pPayload, n / 4, dwKey);
  StageTwoForward(pPayload, n, dwSeed, pScratch);
}

// The stages are undone in the reverse order of ScramblePayload.
void UnscramblePayload(uint8_t* pPayload, int n, uint32_t dwSeed, const uint32_t dwKey[4],
                       uint8_t* pScratch) {
  if (n <= 0) return;
  StageTwoInverse(pPayload, n, dwSeed, pScratch);
  BitPass<false>(pPayload, n / 4, dwKey);
  XorPass(pPayload, n / 4, dwKey);
}

int ScramblePacketKeyed(uint8_t* pPacket, uint32_t dwSeed, const uint32_t dwKey[4]) {
  if (dwKey == nullptr) return QV_EINVAL;
  const int rc = CheckPacket(pPacket, nullptr);
  if (rc < 0) return rc;
  // An already scrambled packet is left as it is, with its seed and key unchanged.
  if (pPacket[kPktOffMode] == kPktModeScrambled) return QV_OK;
  const int n = PayloadLength(pPacket);
  if (n < 0) return n;
  // The scratch buffer comes first: once stage 1 has run, a failure would leave the
  // payload half transformed.
  Scratch scratch;
  if (n > 0) {
    scratch.reset(static_cast<uint8_t*>(std::malloc(size_t(n))));
    if (!scratch) return QV_ENOMEM;
    ScramblePayload(pPacket + kPacketHeaderSize, n, dwSeed, dwKey, scratch.get());
  }
  // The checksum byte is not touched here; SealPacket sets it.
  pPacket[kPktOffMode] = kPktModeScrambled;
  StoreBe32(pPacket + kPktOffSeed, dwSeed);
  for (int i = 0; i < 4; ++i) StoreBe32(pPacket + kPktOffKey + 4 * i, dwKey[i]);
  return QV_OK;
}

int ScramblePacket(uint8_t* pPacket) {
  const int rc = CheckPacket(pPacket, nullptr);
  if (rc < 0) return rc;
  if (pPacket[kPktOffMode] == kPktModeScrambled) return QV_OK;
  // Each call draws a fresh seed and a fresh key.
  const uint32_t dwSeed = DrawSeed();
  const uint32_t dwKey[4] = {DrawKeyWord(), DrawKeyWord(), DrawKeyWord(), DrawKeyWord()};
  return ScramblePacketKeyed(pPacket, dwSeed, dwKey);
}

int UnscramblePacket(uint8_t* pPacket) {
  const int rc = CheckPacket(pPacket, nullptr);
  if (rc < 0) return rc;
  if (pPacket[kPktOffMode] == kPktModePlain) return QV_OK;
  const int n = PayloadLength(pPacket);
  if (n < 0) return n;
  Scratch scratch;
  if (n > 0) {
    scratch.reset(static_cast<uint8_t*>(std::malloc(size_t(n))));
    if (!scratch) return QV_ENOMEM;
    // Seed and key come from the header, so any receiver can undo the transform without sharing a
    // secret in advance.
    const uint32_t dwSeed = LoadBe32(pPacket + kPktOffSeed);
    uint32_t dwKey[4];
    for (int i = 0; i < 4; ++i) dwKey[i] = LoadBe32(pPacket + kPktOffKey + 4 * i);
    UnscramblePayload(pPacket + kPacketHeaderSize, n, dwSeed, dwKey, scratch.get());
  }
  pPacket[kPktOffMode] = kPktModePlain;
  // Clears the seed and the 16 key bytes, 20 bytes from offset 16.
  std::memset(pPacket + kPktOffSeed, 0, 4 + 16);
  return QV_OK;
}

}  // namespace protocol
}  // namespace quorvix
