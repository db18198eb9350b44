// SPDX-License-Identifier: GPL-3.0-or-later
// The scrambler: its step table, exact output for fixed seeds and keys, and that every
// payload comes back.
#include "protocol/scramble.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "protocol/nasinfo.h"
#include "protocol/packet.h"

using namespace quorvix;  // the protocol library

namespace {

// Lowercase hex, two digits per byte, high nibble first.
std::string Hex(const uint8_t* p, size_t n) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += d[p[i] >> 4];
    s += d[p[i] & 15];
  }
  return s;
}

// A fixed key, so the vector outputs are reproducible.
const uint32_t kKey[4] = {0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210};

// A plain packet of command 2 whose payload is n pattern bytes.
std::vector<uint8_t> PatternPacket(int n) {
  // Room for a full 2048-byte packet plus 4 spare bytes. Payload bytes follow i * 7 + 3, and the
  // length field is set by hand because nothing is appended.
  std::vector<uint8_t> buf(2048 + 4, 0);
  uint8_t* p = buf.data();
  InitPacket(&p, 2048, kNasCmdAnnounce);
  for (int i = 0; i < n; ++i) p[36 + i] = uint8_t(i * 7 + 3);
  StoreBe16(p + kPktOffLength, uint16_t(36 + n));
  return buf;
}

TEST(StepTable, AscendingPrimesBelow2048) {
  uint32_t prev = 0;
  for (uint32_t v : kStepTable) {
    EXPECT_GT(v, prev);
    EXPECT_LT(v, 2048u);
    // Checks primality by trial division up to the square root.
    for (uint32_t d = 2; d * d <= v; ++d) EXPECT_NE(v % d, 0u) << v << " is not prime";
    prev = v;
  }
}

// For every payload length the walks of stage 2 need a step below n that does not divide n,
// whatever seed byte starts the search; then each walk visits every byte exactly once.
TEST(StepTable, EveryLengthGetsAUsableStep) {
  for (int n = 4; n <= 2048; n += 4) {
    // StepModulus bounds the entries the search may use. All of the first m must be below n, and m
    // stays within 1 to 63.
    const int m = StepModulus(n);
    ASSERT_GE(m, 1);
    ASSERT_LE(m, 63);
    for (int i = 0; i < m; ++i) ASSERT_LT(kStepTable[size_t(i)], uint32_t(n)) << "n=" << n;
    for (uint32_t base = 0; base < 256; ++base) {
      // Every possible seed byte must lead to a step that does not divide n.
      const uint32_t step = StepChoice(base, m, n);
      ASSERT_NE(uint32_t(n) % step, 0u) << "n=" << n << " base=" << base;
    }
  }
}

TEST(StepTable, ModulusSearchAsSpecified) {
  // The search compares entry q with n and moves by 16, 8, 4, 2, 1 from 32.
  EXPECT_EQ(StepModulus(4), 1);  // only 3 is below 4
  EXPECT_EQ(StepModulus(8), 3);  // 3, 5, 7
  EXPECT_EQ(StepModulus(2012), 63);
}

// Another table that serves: some middle entries moved to other primes.
StepTable OtherTable() {
  StepTable t = kStepTable;
  const uint32_t moved[] = {193, 223, 239, 269, 307, 331, 359, 401};
  // Entries 40 to 47 are replaced by other primes, and the result must still pass CheckStepTable.
  for (size_t i = 0; i < 8; ++i) t[40 + i] = moved[i];
  return t;
}

TEST(StepTable, OnlyATableThatServesIsAccepted) {
  EXPECT_EQ(CheckStepTable(kStepTable), QV_OK);
  EXPECT_EQ(CheckStepTable(OtherTable()), QV_OK);
  struct Case {
    const char* what;
    size_t index;
    uint32_t value;
    const char* reason;
  };
  // Each case changes one entry: 39 at index 10 is 3 * 13, 37 at index 11 does not exceed the
  // entry before it, and 2053 at index 63 is past 2048. The message must name the reason.
  for (const Case& c : {Case{"not prime", 10, 39, "not a prime"}, Case{"not ascending", 11, 37, "not above"},
                        Case{"too large", 63, 2053, "not below 2048"},
                        // 2 divides a payload of 4 bytes, and is its only candidate.
                        Case{"all candidates divide", 0, 2, "divides the length"}}) {
    StepTable t = kStepTable;
    t[c.index] = c.value;
    std::string why;
    EXPECT_EQ(CheckStepTable(t, &why), QV_EINVAL) << c.what;
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
  }
}

TEST(StepTable, ReadFromAFileAndUsedForScrambling) {
  char path[] = "/tmp/steptableXXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  std::string text = "# the servers' table\n";
  // Writes a comment line, then entries separated by commas and newlines, with a newline after
  // each entry divisible by 3, so the loader must accept both separators.
  for (uint32_t e : OtherTable()) text += std::to_string(e) + (e % 3 ? ", " : "\n");
  ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
  close(fd);
  StepTable loaded{};
  ASSERT_EQ(LoadStepTable(path, loaded), QV_OK);
  EXPECT_EQ(loaded, OtherTable());

  // A packet scrambled with the other table comes back only with that table.
  std::vector<uint8_t> buf = PatternPacket(1000);
  const std::vector<uint8_t> plain = buf;
  std::string source;
  // With the variable pointing at the file, UseStepTable reports that path as the table's source.
  setenv(kStepTableEnv, path, 1);
  ASSERT_EQ(UseStepTable("", nullptr, &source), QV_OK);
  EXPECT_EQ(source, path);
  bool bDiffered = false;
  // For each seed, scramble once with the file's table and once with the built-in one, then
  // restore the file's table before unscrambling. seed * 0x01010101 repeats one byte in all four
  // byte positions.
  for (uint32_t seed = 0; seed < 64; ++seed) {
    std::vector<uint8_t> other = plain, ours = plain;
    ASSERT_EQ(ScramblePacketKeyed(other.data(), seed * 0x01010101u, kKey), QV_OK);
    ASSERT_EQ(SetStepTable(kStepTable), QV_OK);
    ASSERT_EQ(ScramblePacketKeyed(ours.data(), seed * 0x01010101u, kKey), QV_OK);
    bDiffered = bDiffered || other != ours;
    ASSERT_EQ(UseStepTable(path), QV_OK);
    ASSERT_EQ(SealPacket(other.data()), QV_OK);
    ASSERT_EQ(UnscramblePacket(other.data()), QV_OK);
    // SealPacket wrote the checksum byte, so it is taken from the plain copy before comparing.
    other[kPktOffChecksum] = plain[kPktOffChecksum];
    EXPECT_EQ(std::vector<uint8_t>(other.begin(), other.begin() + 36 + 1000),
              std::vector<uint8_t>(plain.begin(), plain.begin() + 36 + 1000));
  }
  // At least one seed must give different output under the two tables.
  EXPECT_TRUE(bDiffered);
  unsetenv(kStepTableEnv);
  ASSERT_EQ(SetStepTable(kStepTable), QV_OK);

  // Files that are no table.
  for (const std::string& bad : {std::string("3 5 7\n"), std::string("3 5 x\n"), text + "2039\n"}) {
    FILE* f = std::fopen(path, "w");
    std::fputs(bad.c_str(), f);
    std::fclose(f);
    std::string why;
    EXPECT_EQ(UseStepTable(path, &why), QV_EINVAL) << bad;
    EXPECT_NE(why.find(path), std::string::npos) << why;
  }
  EXPECT_EQ(ActiveStepTable(), kStepTable);
  unlink(path);
}

// Over 2000 scrambles, the OR of every seed and key word is 0x7FFF7FFF: bits 15 and 31 never
// appear, and every other bit does.
TEST(ScrambleRandom, SeedAndKeyAreDrawnFifteenBitsAtATime) {
  uint32_t seedBits = 0, keyBits = 0;
  for (int i = 0; i < 2000; ++i) {
    std::vector<uint8_t> buf = PatternPacket(8);
    ASSERT_EQ(ScramblePacket(buf.data()), QV_OK);
    seedBits |= LoadBe32(buf.data() + kPktOffSeed);
    for (int k = 0; k < 4; ++k) keyBits |= LoadBe32(buf.data() + kPktOffKey + 4 * k);
  }
  EXPECT_EQ(seedBits, 0x7FFF7FFFu);
  EXPECT_EQ(keyBits, 0x7FFF7FFFu);
}

TEST(Rot, RotatesLeftAndOrsTheTopBitsBackIntoW3) {
  uint32_t W[4] = {0x80000001, 0x40000000, 0x20000000, 0xF0000000};
  // A 128-bit left rotation by 4 with W0 as the low word. Each word shifts left and takes the top
  // 4 bits of the word below, with W0 taking W3's. So W1 = 0x8 and W0 = 0x10 | 0xF = 0x1F.
  Rot(W, 4);
  EXPECT_EQ(W[0], 0x1Fu);
  EXPECT_EQ(W[1], 0x8u);
  EXPECT_EQ(W[2], 0x4u);
  EXPECT_EQ(W[3], 0xFu);  // 0x2 from W2 plus the former top bits of W3
}

// Vectors from an independent implementation of the format; the servers depend on every byte.
// 16 bytes are 4 words (one key rotation per pass), 68 bytes 17 words (five XOR-pass rotations,
// two bit-pass rotations).
TEST(ScramblePayload, KnownVectors) {
  struct Case {
    int n;
    uint32_t dwSeed;
    const char* hex;
  };
  const std::vector<Case> cases = {
      {4, 0x12345678, "ee10847a"},
      {16, 0xDEADBEEF, "be7aee5554b6851018d5388d846f23fb"},
      {68, 0x00C0FFEE,
       "76102eb8eb3d854d182266a65bfb337acf0a654bbedf803a6a5336d536cf047b8709389c8bad2798f65524a322dbee1d5479f"
       "5"
       "673d8d4f6f25855e20846f2358fdad41b6"},
      {100, 0x0BADF00D,
       "be8fa89c77a638f22bf26d5354a31a9478982334b52eaa8d189beb2007b68066bfcbe0fb8b63173fb9d5f54fabd6c755fdd6f"
       "8"
       "cf3d6f66f89b6767106aa00d157a7a270fe58bd6dd3dcb9f22f7fcdcf0463aee694c1cb2ad8474008ce367853d7e218fad"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> pay(size_t(c.n)), scratch(size_t(c.n));
    for (int i = 0; i < c.n; ++i) pay[size_t(i)] = uint8_t(i * 7 + 3);
    // The scratch buffer is as long as the payload.
    ScramblePayload(pay.data(), c.n, c.dwSeed, kKey, scratch.data());
    EXPECT_EQ(Hex(pay.data(), pay.size()), c.hex) << "n=" << c.n;
  }
}

TEST(ScramblePacket, EveryPayloadLengthComesBack) {
  // 2012 is the largest payload, 2048 - 36, and each length gets its own seed and key.
  for (int n = 4; n <= 2012; n += 4) {
    std::vector<uint8_t> buf = PatternPacket(n);
    const std::vector<uint8_t> plain(buf.begin(), buf.begin() + 36 + n);
    const uint32_t key[4] = {uint32_t(n) * 2654435761u, ~uint32_t(n), uint32_t(n) << 7,
                             0x5A5A5A5Au ^ uint32_t(n)};
    ASSERT_EQ(ScramblePacketKeyed(buf.data(), uint32_t(n) * 40503u, key), QV_OK);
    ASSERT_EQ(buf[kPktOffMode], kPktModeScrambled);
    // Scrambling must change the payload before the round trip is checked.
    ASSERT_NE(std::memcmp(buf.data() + 36, plain.data() + 36, size_t(n)), 0) << "n=" << n;
    ASSERT_EQ(SealPacket(buf.data()), QV_OK);
    ASSERT_EQ(UnscramblePacket(buf.data()), QV_OK) << "n=" << n;
    buf[kPktOffChecksum] = plain[kPktOffChecksum];
    ASSERT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 36 + n), plain) << "n=" << n;
  }
}

TEST(ScramblePacket, HeaderOnlyPacket) {
  std::vector<uint8_t> buf = PatternPacket(0);
  ASSERT_EQ(ScramblePacket(buf.data()), QV_OK);
  EXPECT_EQ(buf[kPktOffMode], kPktModeScrambled);
  EXPECT_EQ(PacketLength(buf.data()), 36);
  // Even with no payload a seed and key are written, and unscrambling clears those 20 bytes.
  EXPECT_NE(Hex(buf.data() + kPktOffSeed, 20), std::string(40, '0'));
  ASSERT_EQ(SealPacket(buf.data()), QV_OK);
  ASSERT_EQ(UnscramblePacket(buf.data()), QV_OK);
  EXPECT_EQ(buf[kPktOffMode], kPktModePlain);
  EXPECT_EQ(Hex(buf.data() + kPktOffSeed, 20), std::string(40, '0'));
}

TEST(ScramblePacket, AlreadyScrambledIsLeftAlone) {
  std::vector<uint8_t> buf = PatternPacket(40);
  ASSERT_EQ(ScramblePacket(buf.data()), QV_OK);
  ASSERT_EQ(SealPacket(buf.data()), QV_OK);
  const std::vector<uint8_t> once = buf;
  // A second ScramblePacket succeeds without touching the already scrambled bytes.
  EXPECT_EQ(ScramblePacket(buf.data()), QV_OK);
  EXPECT_EQ(buf, once);
}

TEST(ScramblePacket, SamePayloadDiffersWithSeedAndKey) {
  std::vector<uint8_t> a = PatternPacket(64), b = PatternPacket(64);
  ASSERT_EQ(ScramblePacket(a.data()), QV_OK);
  ASSERT_EQ(ScramblePacket(b.data()), QV_OK);
  // Bytes 16 to 35 hold the random seed and key, so two scrambles differ there and in the payload.
  EXPECT_NE(Hex(a.data() + 16, 20), Hex(b.data() + 16, 20));
  EXPECT_NE(Hex(a.data() + 36, 64), Hex(b.data() + 36, 64));
}

TEST(ScramblePacket, RefusesAndLeavesUntouched) {
  struct Case {
    const char* what;
    int nLength;
    uint8_t byMode;
    int nExpected;
  };
  // A 6-byte payload is refused in either direction, and mode 7 is neither mode. Each packet is
  // sealed first so that the stated cause is the only one, and it must be left unchanged.
  const std::vector<Case> cases = {
      {"payload not a multiple of 4", 36 + 6, kPktModePlain, QV_EINVAL},
      {"scrambled, payload not a multiple of 4", 36 + 6, kPktModeScrambled, QV_EINVAL},
      {"wrong mode", 40, 7, QV_EBADMODE},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> buf = PatternPacket(8);
    StoreBe16(buf.data() + kPktOffLength, uint16_t(c.nLength));
    buf[kPktOffMode] = c.byMode;
    SealPacket(buf.data());
    const std::vector<uint8_t> before = buf;
    const int rc = c.byMode == kPktModeScrambled ? UnscramblePacket(buf.data()) : ScramblePacket(buf.data());
    EXPECT_EQ(rc, c.nExpected) << c.what;
    EXPECT_EQ(buf, before) << c.what;
  }
  EXPECT_EQ(ScramblePacket(nullptr), QV_EINVAL);
  EXPECT_EQ(UnscramblePacket(nullptr), QV_EINVAL);
}

}  // namespace
