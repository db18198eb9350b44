// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/nas-sim/simulator.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <map>

#include "protocol/netif.h"
#include "protocol/transport.h"
#include "tools/nas-sim/fleetfile.h"

namespace quorvix::nassim {
namespace {

using namespace std::chrono_literals;

// The receive buffer of the discovery socket: our own announcements come back to it on a
// broadcast network, and a request must not drown in them (the system may cap this).
constexpr int kReceiveBuffer = 4 << 20;

}  // namespace

bool AssignPortalAddresses(T_SIM_FLEET* pFleet, const std::string& strPortalAddress, std::string* pWhy) {
  uint32_t host = ntohl(inet_addr("127.0.0.2"));
  std::map<std::pair<std::string, uint32_t>, size_t> used;
  for (size_t i = 0; i < pFleet->vecServers.size(); ++i) {
    T_SIM_SERVER& s = pFleet->vecServers[i];
    if (s.strPortalAddress.empty()) s.strPortalAddress = strPortalAddress;
    if (s.strPortalAddress.empty()) {
      while ((host & 0xFF) == 0 || (host & 0xFF) == 0xFF) ++host;
      s.strPortalAddress = Ipv4Text(htonl(host));
      ++host;
    }
    // The key is the address and web port together, so a duplicate means two portals would bind
    // the same endpoint. Example: a shared --portal-address with every server on dwWebPort 80
    // fails at the second server. The map keeps the first index, so the message names both
    // servers.
    const auto [it, bNew] = used.emplace(std::make_pair(s.strPortalAddress, s.info.dwWebPort), i);
    if (!bNew) {
      if (pWhy)
        *pWhy = "servers " + std::to_string(it->second) + " and " + std::to_string(i) +
                " would both listen on " + s.strPortalAddress + ":" + std::to_string(s.info.dwWebPort) +
                "; give them different portalPort values";
      return false;
    }
  }
  return true;
}

// Members initialise in declaration order, which this list follows: m_sender reads m_options after
// it is set, and the fleet state gets the address of the m_sender already built. The online
// accounts are moved into the store before the rest of the fleet goes to the fleet state.
CNasSimulator::CNasSimulator(T_SIM_FLEET fleet, T_SIM_OPTIONS options)
    : m_options(std::move(options)),
      m_pAccounts(std::make_unique<CAccountStore>(std::move(fleet.vecOnlineAccounts))),
      m_sender(m_options.nPacePerSecond),
      m_pFleet(std::make_unique<CFleetState>(std::move(fleet), &m_sender)) {}

// No withdrawal on destruction; Stop returns at once if Start never ran.
CNasSimulator::~CNasSimulator() {
  Stop(false);
}

// ReceiveLoop gets this object as pUser, and the static trampoline hands each decoded packet to
// the fleet state. The received byte count is not used.
void CNasSimulator::OnPacket(const T_NAS_INFO* pInfo, const uint8_t* pPacket, int, void* pUser) {
  static_cast<CNasSimulator*>(pUser)->m_pFleet->OnPacket(*pInfo, pPacket);
}

void CNasSimulator::OnSocket(int fd, void* pUser) {
  // Beyond the system's cap when allowed (the lab runs as root): a fleet that shares its
  // computer with a flood of datagrams must still hear the requests among them.
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &kReceiveBuffer, sizeof kReceiveBuffer);
  // Start's wait loop polls this flag, so reaching this line is what counts as listening. The
  // setsockopt result is ignored; if the forced size is refused, the buffer size from nRcvBufBytes
  // stays.
  static_cast<CNasSimulator*>(pUser)->m_bListening.store(true);
}

bool CNasSimulator::Start(std::string* pWhy, std::vector<std::string>* pWarnings) {
  // Set before anything can fail, so that Stop and the destructor tear down whatever a failed
  // Start has already created.
  m_bStarted = true;
  // The sender runs before the portals and the receiver, because the fleet state queues its
  // packets on it.
  m_sender.Start(m_pFleet.get());

  if (m_options.bPortals) {
    m_pPool = std::make_unique<CPortalPool>(m_options.nPortalThreads);
    for (int n = 0; n < m_pFleet->Count(); ++n) {
      const T_SIM_SERVER s = m_pFleet->Snapshot(n);
      auto portal = std::make_unique<CSimPortal>(n, m_pFleet.get(), m_pAccounts.get(), m_pPool.get());
      std::string why;
      // One portal that cannot start fails the whole Start. Portals started earlier stay in
      // m_vecPortals until Stop.
      if (!portal->Start(s.strPortalAddress, int(s.info.dwWebPort), s.info.byHttps != 0, m_options.strKeyDir,
                         &why)) {
        if (pWhy) *pWhy = "portal of server " + std::to_string(n) + " (" + s.info.szHostId + "): " + why;
        return false;
      }
      m_vecPortals.push_back(std::move(portal));
    }
  }

  if (m_options.nWolPort > 0) {
    std::string why;
    // The callback runs on the listener's thread and passes each woken MAC to the fleet state.
    m_bWol = m_wol.Start(
        m_options.nWolPort, [this](const uint8_t mac[6]) { m_pFleet->OnMagicPacket(mac); }, &why);
    if (!m_bWol) {
      why = "Wake-on-LAN: " + why;
      // With bWolRequired a bind failure is fatal; otherwise it only adds a warning and the
      // simulator runs without waking.
      if (m_options.bWolRequired) {
        if (pWhy) *pWhy = why;
        return false;
      }
      if (pWarnings)
        pWarnings->push_back(why +
                             " (use --wol-port or QUORVIX_WOL_PORT for an unprivileged port); "
                             "servers that are asleep or off cannot be woken");
    }
  }

  m_receiver = std::thread([this] {
    T_RECEIVE_OPTIONS options;
    options.nRcvBufBytes = kReceiveBuffer;
    options.pfnOnSocket = &CNasSimulator::OnSocket;
    ReceiveLoop(&m_stopReceiver, &CNasSimulator::OnPacket, this, 0, 0, options);
    // Ends early only when the port cannot be bound (or at Stop).
  });
  // Waits up to about two seconds, in 1 ms steps, for OnSocket to report the bound socket.
  for (int i = 0; i < 2000 && !m_bListening.load(); ++i) std::this_thread::sleep_for(1ms);
  // The receiver thread has been created even on this failure, so Stop still joins it.
  if (!m_bListening.load()) {
    if (pWhy) *pWhy = "cannot listen for discovery requests on UDP port " + std::to_string(kDiscoveryPort);
    return false;
  }
  return true;
}

void CNasSimulator::Stop(bool bWithdraw) {
  // Makes a second Stop, or the destructor after an explicit Stop, do nothing.
  if (!m_bStarted) return;
  m_bStarted = false;
  if (bWithdraw) {
    m_pFleet->WithdrawAll();
    // Up to 30 s for the queued withdrawals to go out before anything is stopped.
    m_sender.Flush(std::chrono::seconds(30));
  }
  // The sender is stopped last, after the receiver, the Wake-on-LAN listener and the portals, all
  // of which may still hand packets to the fleet state.
  if (m_receiver.joinable()) {
    StopReceiver(&m_stopReceiver);
    m_receiver.join();
  }
  if (m_bWol) m_wol.Stop();
  for (auto& portal : m_vecPortals) portal->Stop();
  m_vecPortals.clear();
  // The pool goes only after every portal using it has stopped.
  m_pPool.reset();
  m_sender.Stop();
}

std::string CNasSimulator::ReadyLine() const {
  std::string interfaces;
  // Names are joined with commas, for example "lo,eth0"; an empty list prints as "*".
  for (const std::string& name : AllowedInterfaces()) interfaces += (interfaces.empty() ? "" : ",") + name;
  if (interfaces.empty()) interfaces = "*";
  // portals= counts the portals actually started, so it is 0 when portals are turned off.
  return "ready servers=" + std::to_string(m_pFleet->Count()) +
         " portals=" + std::to_string(m_vecPortals.size()) +
         " wol-port=" + (m_bWol ? std::to_string(m_options.nWolPort) : std::string("none")) +
         " interfaces=" + interfaces;
}

std::vector<std::string> CNasSimulator::ServerLines() const {
  std::vector<std::string> lines;
  for (int n = 0; n < m_pFleet->Count(); ++n) {
    const T_SIM_SERVER s = m_pFleet->Snapshot(n);
    std::string line =
        "server " + std::to_string(n) + " " + s.info.szHostId + " \"" + s.info.szServerName + "\"";
    if (m_options.bPortals)
      line += std::string(" ") + (s.info.byHttps ? "https" : "http") + "://" + s.strPortalAddress + ":" +
              std::to_string(s.info.dwWebPort) + "/";
    // byInitialized zero marks a server that still awaits its initialisation.
    if (!s.info.byInitialized) line += " (not initialised)";
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace quorvix::nassim
