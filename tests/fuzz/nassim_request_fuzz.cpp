// SPDX-License-Identifier: GPL-3.0-or-later
// Datagrams as nas-sim receives them, through the receive path into the fleet's request
// logic. Every item the servers schedule is carried out at once and its packet built, so the
// checks and changes of logins, configuration changes, initialisations and power actions all
// run on what the fuzzer makes of a request.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "protocol/nascodec.h"
#include "protocol/packet.h"
#include "protocol/scramble.h"
#include "tools/nas-sim/fleetfile.h"
#include "tools/nas-sim/fleetstate.h"

namespace {

using namespace quorvix;  // the protocol library
using namespace quorvix::nassim;

class CCollect final : public ISimScheduler {
 public:
  void Schedule(const T_SIM_ITEM& item) override { items.push_back(item); }
  std::vector<T_SIM_ITEM> items;
};

const T_SIM_FLEET& Fleet() {
  static const T_SIM_FLEET s_fleet = [] {
    T_SIM_FLEET fleet = DefaultFleet();
    for (size_t i = 0; i < fleet.vecServers.size(); ++i)
      fleet.vecServers[i].strPortalAddress = "127.0.0." + std::to_string(2 + i);
    return fleet;
  }();
  return s_fleet;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > size_t(kPacketMaxSize)) return 0;
  // Room for the free-space marker after a full packet, as in the receive loop.
  alignas(8) uint8_t buf[kPacketMaxSize + 4];
  std::memcpy(buf, data, size);
  int nLength = 0;
  if (CheckDatagram(buf, size, &nLength) < 0 || UnscramblePacket(buf) < 0) return 0;
  T_NAS_INFO info;
  if (ParsePacket(&info, buf) < 0) return 0;

  CCollect collect;
  CFleetState fleet(Fleet(), &collect);
  fleet.OnPacket(info, buf);
  // Items may schedule more (a finished initialisation announces); a bound keeps it finite.
  for (size_t i = 0; i < collect.items.size() && i < 64; ++i) {
    T_NAS_INFO out;
    if (!fleet.RunItem(collect.items[i], &out)) continue;
    OwnedPacket packet;
    if (BuildPacket(packet.addr(), 512, &out) != QV_OK) std::abort();  // our own records always build
  }
  return 0;
}
