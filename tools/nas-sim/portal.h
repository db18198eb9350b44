// SPDX-License-Identifier: GPL-3.0-or-later
// The web portal of one virtual server: "/" for the reachability probe, and the CGI endpoints
// the console uses (login.cgi, register.cgi, settings/fwupload.cgi, settings/fwupdate.cgi),
// over http or https with a self-signed certificate. Every endpoint but the login wants a
// valid session id and answers a refusal in JSON otherwise, as the real portal does.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "tools/nas-sim/fleetstate.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace quorvix::nassim {

class CAccountStore;
class CPortalPool;

class CSimPortal {
 public:
  CSimPortal(int nServer, CFleetState* pFleet, CAccountStore* pAccounts, CPortalPool* pPool);
  ~CSimPortal();
  CSimPortal(const CSimPortal&) = delete;
  CSimPortal& operator=(const CSimPortal&) = delete;

  // Listens on the address and port (bound before it returns, so a busy port is reported here)
  // and serves on a thread of its own. An https portal's key comes from strKeyDir when given
  // (see PortalKey).
  bool Start(const std::string& strAddress, int nPort, bool bHttps, const std::string& strKeyDir,
             std::string* pWhy);
  void Stop();

  static constexpr size_t kMaxSessions = 64;
  static constexpr size_t kMaxUploadBytes = 64u << 20;

 private:
  struct T_SESSION {
    std::string strAccount;      // the portal account that logged in
    uint32_t nEpoch = 0;         // sessions end when the server restarts
    std::string strOnlineEmail;  // the online account signed in through this session
    int nOnlineUserId = 0;
    uint64_t nLastUse = 0;
  };
  struct T_FIRMWARE_UPDATE {
    bool bRunning = false;
    bool bFail = false;
    std::vector<int> vecProgress;  // scripted progress per poll; empty: quarters
    std::string strAccount;
    std::string strVersion;
    uint32_t nEpoch = 0;
    int nPolls = 0;
  };

  void Serve(const httplib::Request& req, httplib::Response& res, const char* endpoint);
  Json::Value Login(const httplib::Request& req, const T_PORTAL_VIEW& view);
  Json::Value Logout(const httplib::Request& req);
  Json::Value Register(const httplib::Request& req, const T_PORTAL_VIEW& view, const std::string& act);
  Json::Value FwUpload(const httplib::Request& req, const T_PORTAL_VIEW& view);
  Json::Value FwUpdate(const httplib::Request& req, const T_PORTAL_VIEW& view, bool* pInstall,
                       std::string* pVersion, uint32_t* pEpoch);
  // The session of the request's sid, if it is valid (m_lock held).
  T_SESSION* SessionLocked(const httplib::Request& req, uint32_t nEpoch);

  const int m_nServer;
  CFleetState* const m_pFleet;
  CAccountStore* const m_pAccounts;
  CPortalPool* const m_pPool;

  // Guards m_sessions, m_update and m_nUses. Lock order: m_lock, then the fleet's lock (and the
  // account store's); the fleet never calls back into a portal.
  std::mutex m_lock;
  std::map<std::string, T_SESSION> m_sessions;  // by session id
  T_FIRMWARE_UPDATE m_update;
  uint64_t m_nUses = 0;

  std::unique_ptr<httplib::Server> m_pServer;
  std::thread m_thread;
};

}  // namespace quorvix::nassim
