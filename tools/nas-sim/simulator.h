// SPDX-License-Identifier: GPL-3.0-or-later
// nas-sim's engine: the fleet state with its discovery receiver, sender, Wake-on-LAN listener
// and one web portal per server.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tools/nas-sim/accountstore.h"
#include "tools/nas-sim/fleetstate.h"
#include "tools/nas-sim/portal.h"
#include "tools/nas-sim/portalpool.h"
#include "tools/nas-sim/sendqueue.h"
#include "tools/nas-sim/wollistener.h"

namespace quorvix::nassim {

struct T_SIM_OPTIONS {
  int nWolPort = 80;             // 0: no Wake-on-LAN listener
  bool bWolRequired = false;     // a port that cannot be bound is an error, not a warning
  std::string strPortalAddress;  // where every portal without its own address listens
  bool bPortals = true;
  int nPacePerSecond = 0;
  int nPortalThreads = 8;
  std::string strKeyDir;  // where https portals keep their keys across runs; empty: in memory
};

// Chooses each server's portal address: its own from the fleet file, else strPortalAddress,
// else 127.0.0.2 and up by position (skipping .0 and .255), so that on loopback every server
// has an address of its own. Fails when two portals would share an address and port.
bool AssignPortalAddresses(T_SIM_FLEET* pFleet, const std::string& strPortalAddress, std::string* pWhy);

class CNasSimulator {
 public:
  // The fleet's portal addresses must be assigned (AssignPortalAddresses).
  CNasSimulator(T_SIM_FLEET fleet, T_SIM_OPTIONS options);
  ~CNasSimulator();
  CNasSimulator(const CNasSimulator&) = delete;
  CNasSimulator& operator=(const CNasSimulator&) = delete;

  // Binds everything and starts the threads. On failure *pWhy says what could not be set up;
  // warnings (a Wake-on-LAN port that cannot be bound) go to *pWarnings.
  bool Start(std::string* pWhy, std::vector<std::string>* pWarnings);
  // Stops everything; with bWithdraw the servers that are up withdraw first.
  void Stop(bool bWithdraw);

  CFleetState& Fleet() { return *m_pFleet; }
  const CSendQueue& Sender() const { return m_sender; }
  const CAccountStore& Accounts() const { return *m_pAccounts; }
  // "ready servers=6 portals=6 wol-port=80 interfaces=lo"
  std::string ReadyLine() const;
  // One line per server: index, host id, name, portal URL.
  std::vector<std::string> ServerLines() const;

 private:
  static void OnPacket(const T_NAS_INFO* pInfo, const uint8_t* pPacket, int nReceived, void* pUser);
  static void OnSocket(int fd, void* pUser);

  const T_SIM_OPTIONS m_options;
  std::unique_ptr<CAccountStore> m_pAccounts;
  CSendQueue m_sender;
  std::unique_ptr<CFleetState> m_pFleet;
  std::unique_ptr<CPortalPool> m_pPool;
  std::vector<std::unique_ptr<CSimPortal>> m_vecPortals;
  CWolListener m_wol;
  bool m_bWol = false;

  std::atomic<int> m_stopReceiver{0};
  std::atomic<bool> m_bListening{false};
  std::thread m_receiver;
  bool m_bStarted = false;
};

}  // namespace quorvix::nassim
