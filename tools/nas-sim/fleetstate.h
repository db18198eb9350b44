// SPDX-License-Identifier: GPL-3.0-or-later
// The fleet at run time: every virtual server's state and what it does with the traffic it
// receives. Nothing here touches a socket: what a server wants to send, or to do later, is
// handed to a scheduler as an item, and the sender asks RunItem for the packet when the item
// is due. That keeps the request logic testable and fuzzable without a network.
#pragma once

#include <json/value.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "protocol/nasinfo.h"
#include "tools/nas-sim/simserver.h"

namespace quorvix::nassim {

using SimClock = std::chrono::steady_clock;

enum class SimPower : uint8_t {
  kUp,       // answers and announces
  kBooting,  // restarting or waking up: silent until its announcement
  kAsleep,   // woken by a magic packet
  kOff,      // shut down (or withdrawn by the control channel); woken by a magic packet
};
const char* PowerName(SimPower power);

enum class SimAction : uint8_t {
  kAnnounce,  // command 2 with the current state
  kAnswer,    // command 4 with dwMask and nResult
  kWithdraw,  // command 5
  kInitStep,  // carry out initialisation step nStep; 5567, or 5568 when it fails
  kInitDone,  // mark the server initialised; 5570, then an announcement
  kBootDone,  // back up after a restart or a wake-up; announcement
};

struct T_SIM_ITEM {
  SimClock::time_point due;
  int nServer = 0;
  SimAction action = SimAction::kAnnounce;
  uint32_t nEpoch = 0;  // the server's power epoch when scheduled; stale items are dropped
  uint32_t dwMask = 0;
  int32_t nResult = 0;
  int nStep = kSimStepNone;
  bool bDiscovery = false;  // an announcement answering a discovery request (bounded per server)
};

// Where the fleet hands what its servers want sent or done. Called with the fleet's lock held.
class ISimScheduler {
 public:
  virtual ~ISimScheduler() = default;
  virtual void Schedule(const T_SIM_ITEM& item) = 0;
};

// Progress codes of an initialisation (nResult of its answers).
enum : int32_t {
  kSimInitStarted = 5566,
  kSimInitStepDone = 5567,
  kSimInitFailed = 5568,
  kSimInitFinished = 5570,
  kSimInitEndNotice = 5571,  // the console's notice after its wizard closed
};
// Login and refusal results.
enum : int32_t {
  kSimResultOk = 0,
  kSimResultBadArgument = -22,
  kSimResultRefused = -1,
  kSimResultWrongAccount = -255,
  kSimResultBlocked = -266,
};

// What a portal needs to know about its server, read in one go.
struct T_PORTAL_VIEW {
  bool bUp = false;
  uint32_t nEpoch = 0;
  std::string strModel;
  std::string strFirmware;
  std::string strLanguage;
  bool bFailFirmwareUpdate = false;
  std::vector<int> vecFirmwareProgress;
  int nPortalDelayMs = 0;
  bool bOnlineServiceDown = false;
};

class CFleetState {
 public:
  // Every server's strPortalAddress must be set (the simulator chooses them before).
  CFleetState(T_SIM_FLEET fleet, ISimScheduler* pScheduler);
  CFleetState(const CFleetState&) = delete;
  CFleetState& operator=(const CFleetState&) = delete;

  // Fixed after construction.
  int Count() const { return m_nCount; }

  // A packet that arrived (plain, as the receive loop hands it over).
  void OnPacket(const T_NAS_INFO& info, const uint8_t* pPlainPacket);
  // A Wake-on-LAN magic packet for this MAC; returns how many servers wake up.
  int OnMagicPacket(const uint8_t byMac[6]);

  // A due item. True when *pOut is a record to build and send.
  bool RunItem(const T_SIM_ITEM& item, T_NAS_INFO* pOut);

  // --- control channel ---
  // A server by index ("3") or host id (any letter case); -1 when there is none.
  int FindServer(std::string_view selector) const;
  // Announces now; a server that is away comes back up first.
  bool Announce(int nServer, std::string* pWhy);
  // Sends a withdrawal and goes away until announced again or woken.
  bool Withdraw(int nServer, std::string* pWhy);
  void SetSilent(int nServer, bool bSilent);
  bool Rename(int nServer, const std::string& strName, std::string* pWhy);
  // Sets one member of the server's fleet-file form ("memoryMB", "behaviour.silent",
  // "interfaces.1.link") and checks the result as the fleet file is checked.
  bool SetMember(int nServer, const std::string& strPath, const Json::Value& value, std::string* pWhy);
  // The server in fleet-file form plus a "runtime" member (power, initialisation, portal).
  Json::Value Describe(int nServer) const;
  std::string StatusLine() const;
  // At exit: every server that is up and withdraws on shutdown says goodbye.
  void WithdrawAll();

  // --- portals ---
  T_PORTAL_VIEW PortalView(int nServer) const;
  bool PortalAccountOk(int nServer, const std::string& strUser, const std::string& strPassword) const;
  bool ClientBlocked(int nServer, const std::string& strClientIp) const;
  // Installs a firmware version and restarts, unless the server restarted since nEpoch.
  bool InstallFirmware(int nServer, const std::string& strVersion, uint32_t nEpoch);

  T_SIM_SERVER Snapshot(int nServer) const;

  // The clock-setting text ("%02d%02d%02d%02d%04d.%02d": month, day, hour, minute, year,
  // second) of a clock that runs llOffsetSec ahead of this computer's, as a console sends it.
  static std::string ClockText(long long llOffsetSec);
  // The clock as a server reports it in its announcements: year, month, day, hour, minute, a
  // point and second (YYYYMMDDhhmm.ss).
  static std::string ReportedClockText(long long llOffsetSec);
  // Reads a clock-setting text (local time); false for anything else.
  static bool ParseClockText(std::string_view text, long long* pEpochSec);

 private:
  struct T_RUNTIME {
    SimPower power = SimPower::kUp;
    uint32_t nEpoch = 1;
    bool bInitRunning = false;
    std::unique_ptr<T_NAS_INFO> pInitRequest;  // the initialisation being carried out
    int nQueuedDiscovery = 0;                  // announcements queued for discovery requests
    uint32_t dwPortalAddr = 0;                 // network order
  };

  // All below with m_lock held.
  int FindLocked(std::string_view selector) const;
  bool IsBlocked(int n, const std::string& strClientIp) const;
  bool RepeatedRequest(const uint8_t* pPlainPacket, SimClock::time_point now);
  void HandleRequest(int n, const T_NAS_INFO& req, SimClock::time_point now);
  void StartInit(int n, const T_NAS_INFO& req, SimClock::time_point now);
  void PowerAction(int n, const T_NAS_INFO& req, SimClock::time_point now);
  void Change(int n, const T_NAS_INFO& req, SimClock::time_point now);
  void Schedule(int n, SimAction action, SimClock::time_point due, uint32_t dwMask = 0, int32_t nResult = 0,
                int nStep = kSimStepNone, bool bDiscovery = false);
  void GoAway(int n, SimPower power, SimClock::time_point now, bool bWithdraw);
  void Reboot(int n, SimClock::time_point due);
  void Build(int n, uint8_t byCommand, uint32_t dwMask, int32_t nResult, T_NAS_INFO* pOut) const;
  SimClock::duration Delay(int n) const;

  const int m_nCount;
  ISimScheduler* const m_pScheduler;
  // Guards m_vecServers, m_vecRuntime and m_recent. Lock order: m_lock, then the scheduler's
  // lock; portals never hold their own lock while calling in here.
  mutable std::mutex m_lock;
  std::vector<T_SIM_SERVER> m_vecServers;
  std::vector<T_RUNTIME> m_vecRuntime;
  std::deque<std::pair<uint64_t, SimClock::time_point>> m_recent;  // requests seen lately
};

// Checks the request's fields for the settings named by dwMask against the server, and applies
// them. Exposed for the tests of the simulator's rules.
// The server's interfaces after a network change: a new link aggregation layout makes and
// dissolves bonds, then each of the request's first byNetifCount entries changes the interface
// of its kind and number (address mode, addresses when manual, bonding mode), and the default
// route moves to the interface named. False, with the reason, for what a server refuses: an
// interface it does not have, a layout its ports do not allow, an address that is no host
// address, a gateway outside the address's subnet.
bool ChangeNetwork(const T_NAS_INFO& server, const T_NAS_INFO& req, T_NAS_INFO* pOut, std::string* pWhy);
bool CheckSettings(const T_SIM_SERVER& server, const T_NAS_INFO& req, uint32_t dwMask, std::string* pWhy);
void ApplySettings(T_SIM_SERVER* pServer, const T_NAS_INFO& req, uint32_t dwMask);
// The volume a request asks for (an explicit RAID level with its disks, or one of the storage
// needs 100-102 that leave the choice to the server).
bool ChooseVolume(const T_NAS_INFO& server, const T_NAS_INFO& req, T_SIM_VOLUME* pOut, std::string* pWhy);

}  // namespace quorvix::nassim
