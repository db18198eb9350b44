// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary datagrams through the receive path: CheckDatagram, UnscramblePacket, ParsePacket,
// as ReceiveLoop runs them. What parses is also built again and scrambled again, and must
// come back the same.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "protocol/nascodec.h"
#include "protocol/packet.h"
#include "protocol/scramble.h"

using namespace quorvix;  // the protocol library

namespace {

void Require(bool bOk) {
  if (!bOk) std::abort();
}

std::vector<uint8_t> Build(const T_NAS_INFO& info, bool* pOk) {
  OwnedPacket p;
  *pOk = BuildPacket(p.addr(), 512, &info) == QV_OK;
  if (!*pOk) return {};
  return std::vector<uint8_t>(p.get(), p.get() + p.length());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The receive loop drops anything larger than a packet before looking at it.
  if (size > size_t(kPacketMaxSize)) return 0;
  int nLength = 0;
  if (CheckDatagram(data, size, &nLength) < 0) return 0;

  // Exactly the packet and its free-space marker, so any read past them is caught.
  std::vector<uint8_t> packet(data, data + nLength);
  packet.resize(size_t(nLength) + 2);
  if (UnscramblePacket(packet.data()) < 0) return 0;
  T_NAS_INFO info;
  if (ParsePacket(&info, packet.data()) < 0) return 0;

  // Building what was parsed and parsing it again settles after one more round: the first
  // build drops what the format cannot carry (an interface of an unknown kind, a negative
  // raid level), the second writes the zeros that were parsed in their place.
  bool bBuilt = false;
  const std::vector<uint8_t> first = Build(info, &bBuilt);
  T_NAS_INFO again;
  if (bBuilt) {
    Require(ParsePacket(&again, first.data()) >= 0);
    const std::vector<uint8_t> second = Build(again, &bBuilt);
    if (bBuilt) {
      Require(ParsePacket(&again, second.data()) >= 0);
      const std::vector<uint8_t> third = Build(again, &bBuilt);
      Require(bBuilt && third == second);
    }
  }

  // A plain packet scrambles and unscrambles back to itself with any seed and key.
  if ((nLength - kPacketHeaderSize) % 4 == 0) {
    std::vector<uint8_t> copy = packet;
    uint32_t seedKey[5] = {};
    std::memcpy(seedKey, data, std::min(size, sizeof seedKey));
    Require(ScramblePacketKeyed(copy.data(), seedKey[0], seedKey + 1) == QV_OK);
    Require(SealPacket(copy.data()) == QV_OK);
    Require(UnscramblePacket(copy.data()) == QV_OK);
    // Unscrambling zeroes seed and key, which a plain packet may carry as noise.
    Require(std::memcmp(copy.data(), packet.data(), kPktOffChecksum) == 0);
    Require(std::memcmp(copy.data() + kPacketHeaderSize, packet.data() + kPacketHeaderSize,
                        size_t(nLength - kPacketHeaderSize)) == 0);
  }
  return 0;
}
