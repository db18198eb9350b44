// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/nas-sim/portal.h"

#include <httplib.h>
#include <json/writer.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>

#include "platform/trace.h"
#include "protocol/textfield.h"
#include "tools/nas-sim/accountstore.h"
#include "tools/nas-sim/firmwareimage.h"
#include "tools/nas-sim/onlinelists.h"
#include "tools/nas-sim/portalpool.h"
#include "tools/nas-sim/selfsignedcert.h"

namespace quorvix::nassim {
namespace {

// Runs one portal's connections on the shared workers; at shutdown it waits for the ones of
// its own portal, since they use that portal's server object.
class CPoolTaskQueue final : public httplib::TaskQueue {
 public:
  explicit CPoolTaskQueue(CPortalPool* pPool) : m_pPool(pPool) {}

  // The count is raised before the task is posted. Otherwise shutdown could see zero while a
  // connection is queued but has not yet run.
  void enqueue(std::function<void()> fn) override {
    {
      std::lock_guard lock(m_lock);
      ++m_nPending;
    }
    m_pPool->Post([this, fn = std::move(fn)]() mutable {
      fn();
      fn = nullptr;  // nothing of the connection outlives the count below
      std::lock_guard lock(m_lock);
      // Only the task that brings the count to zero wakes shutdown.
      if (--m_nPending == 0) m_cv.notify_all();
    });
  }

  // Blocks until every connection queued by this portal has finished. The shared pool's workers go
  // on serving other portals.
  void shutdown() override {
    std::unique_lock lock(m_lock);
    m_cv.wait(lock, [&] { return m_nPending == 0; });
  }

 private:
  CPortalPool* const m_pPool;
  std::mutex m_lock;  // guards m_nPending
  std::condition_variable m_cv;
  int m_nPending = 0;
};

// Compact JSON on one line, with non-ASCII text written as UTF-8, followed by a newline.
std::string JsonText(const Json::Value& v) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, v) + "\n";
}

// Only &, <, > and the double quote are replaced. Every other byte is copied unchanged.
std::string HtmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// 16 random bytes become 32 lowercase hex characters. An empty result means RAND_bytes failed,
// which Login turns into a refusal.
std::string NewSessionId() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
  std::string sid;
  char hex[3];
  for (unsigned char b : bytes) {
    std::snprintf(hex, sizeof hex, "%02x", b);
    sid += hex;
  }
  return sid;
}

// A decimal the way "%d" writes one; nothing else.
bool ParseInt(const std::string& text, int* pOut) {
  // from_chars accepts a leading '-' but not '+' or spaces, and fails on values out of int range.
  // The end check rejects trailing text. So "-3" parses, while "+3", " 3" and "12x" return false.
  if (text.empty()) return false;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), *pOut);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// "success" is always false, and the act's own flag is false as well. For example,
// Refusal("login", "not logged in") gives {"success":false,"login":false,"error":"not logged in"}.
Json::Value Refusal(const char* flag, const char* why) {
  Json::Value v(Json::objectValue);
  v["success"] = false;
  if (std::strcmp(flag, "success") != 0) v[flag] = false;
  v["error"] = why;
  return v;
}

// The member each register.cgi act answers with; the console reads only that one. A refused
// check-reg-id says nothing of "exist": false there would read as "this address is free".
const char* RegisterFlag(const std::string& act) {
  // Acts not named here, such as forgot-pwd and sign-out, also answer with "success".
  if (act == "sign-in" || act == "get-reg-info") return "login";
  if (act == "user-registration") return "register";
  if (act == "update-profile") return "update";
  if (act == "get-lang-info") return "fetch";
  return "success";
}

// Each entry is an object keyed by its 1-based position, so {"Home","Business"} becomes
// [{"1":"Home"},{"2":"Business"}].
Json::Value NumberedList(const std::vector<std::string>& list) {
  Json::Value a(Json::arrayValue);
  for (size_t i = 0; i < list.size(); ++i) {
    Json::Value e(Json::objectValue);
    e[std::to_string(i + 1)] = list[i];
    a.append(e);
  }
  return a;
}

}  // namespace

CSimPortal::CSimPortal(int nServer, CFleetState* pFleet, CAccountStore* pAccounts, CPortalPool* pPool)
    : m_nServer(nServer), m_pFleet(pFleet), m_pAccounts(pAccounts), m_pPool(pPool) {}

CSimPortal::~CSimPortal() {
  // Stopping here ends the listening thread and waits for this portal's queued connections before
  // the server object goes away.
  Stop();
}

bool CSimPortal::Start(const std::string& strAddress, int nPort, bool bHttps, const std::string& strKeyDir,
                       std::string* pWhy) {
  // This text only prefixes the reasons for failure.
  const std::string where = (bHttps ? "https://" : "http://") + strAddress + ":" + std::to_string(nPort);
  if (bHttps) {
    T_SELF_SIGNED_CERT cert;
    // The host id names both the stored key and the certificate's subject.
    const T_SIM_SERVER s = m_pFleet->Snapshot(m_nServer);
    const std::string hostId(ReadTextField(s.info.szHostId));
    if (!PortalKey(strKeyDir, hostId, &cert, pWhy) || !MakeSelfSignedCert(hostId, strAddress, &cert, pWhy))
      return false;
    // The server context takes its own references to key and certificate.
    auto server = std::make_unique<httplib::SSLServer>(cert.pCert.get(), cert.pKey.get());
    // On failure m_pServer stays empty, so a later Stop does nothing.
    if (!server->is_valid()) {
      if (pWhy) *pWhy = where + ": cannot set up TLS";
      return false;
    }
    m_pServer = std::move(server);
  } else {
    m_pServer = std::make_unique<httplib::Server>();
  }
  httplib::Server& svr = *m_pServer;
  CPortalPool* pPool = m_pPool;
  // Each connection this server accepts is posted to the shared pool through a CPoolTaskQueue.
  svr.new_task_queue = [pPool] { return new CPoolTaskQueue(pPool); };
  // One request per connection: an idle client must not keep a shared worker.
  svr.set_keep_alive_max_count(1);
  // The five-second timeouts bound how long a slow client can hold a shared worker.
  svr.set_read_timeout(5, 0);
  svr.set_write_timeout(5, 0);
  svr.set_payload_max_length(kMaxUploadBytes);

  svr.Get("/", [this](const httplib::Request&, httplib::Response& res) {
    const T_SIM_SERVER s = m_pFleet->Snapshot(m_nServer);
    if (!m_pFleet->PortalView(m_nServer).bUp) {
      res.status = 503;
      res.set_content("The server is not running.\n", "text/plain");
      return;
    }
    // The server name and model can come from the fleet file or from a rename, so they are escaped
    // before going into the page.
    const std::string name = HtmlEscape(std::string(ReadTextField(s.info.szServerName)));
    const std::string model = HtmlEscape(std::string(ReadTextField(s.info.szModel)));
    res.set_content("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + name +
                        "</title></head>\n<body><h1>" + name + "</h1><p>" + model +
                        " (simulated)</p></body></html>\n",
                    "text/html; charset=utf-8");
  });
  // The dots are escaped because these paths are regular expressions. Each path gets the same
  // handler for GET and POST, and Serve dispatches on the endpoint and the "act" parameter.
  const std::pair<const char*, const char*> endpoints[] = {
      {R"(/portal/apis/login\.cgi)", "login"},
      {R"(/portal/apis/register\.cgi)", "register"},
      {R"(/portal/apis/settings/fwupload\.cgi)", "fwupload"},
      {R"(/portal/apis/settings/fwupdate\.cgi)", "fwupdate"},
  };
  for (const auto& [pattern, endpoint] : endpoints) {
    // Only the pointer is captured; it points to a string literal that lives for the whole
    // program.
    const char* e = endpoint;
    auto handler = [this, e](const httplib::Request& req, httplib::Response& res) { Serve(req, res, e); };
    svr.Get(pattern, handler);
    svr.Post(pattern, handler);
  }

  // errno is cleared first, so a reason is added only when binding set one.
  errno = 0;
  if (!svr.bind_to_port(strAddress, nPort)) {
    const int err = errno;
    if (pWhy)
      *pWhy = where + ": cannot listen" + (err != 0 ? std::string(": ") + std::strerror(err) : std::string());
    // The server is dropped so that Stop on a portal that never listened does nothing.
    m_pServer.reset();
    return false;
  }
  // The thread holds a reference to the server object. Stop joins it before resetting m_pServer.
  m_thread = std::thread([&svr] { svr.listen_after_bind(); });
  // stop() only reaches a server that runs; wait until it does.
  for (int i = 0; i < 5000 && !svr.is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

void CSimPortal::Stop() {
  // Does nothing when the portal never started or was already stopped, so an explicit Stop
  // followed by the destructor's Stop is fine.
  if (!m_pServer) return;
  // stop() ends the listening loop and then the task queue's shutdown. The thread must be joined
  // before the server object is destroyed.
  m_pServer->stop();
  if (m_thread.joinable()) m_thread.join();
  m_pServer.reset();
}

void CSimPortal::Serve(const httplib::Request& req, httplib::Response& res, const char* endpoint) {
  // The view is read once per request. The delay applies to every endpoint and comes before the up
  // check, so a server that goes down during the delay answers 503.
  const T_PORTAL_VIEW view = m_pFleet->PortalView(m_nServer);
  // A slow server: the answer waits, the request has been read.
  if (view.nPortalDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(view.nPortalDelayMs));
  if (!view.bUp) {
    res.status = 503;
    res.set_content("The server is not running.\n", "text/plain");
    return;
  }
  const std::string act = req.get_param_value("act");
  const std::string_view ep(endpoint);
  Json::Value answer;
  bool bInstall = false;
  std::string version;
  uint32_t nEpoch = 0;
  // Pairs of endpoint and act not listed here answer {"success":false,"error":"unknown act"}.
  // register.cgi passes every act on to Register.
  if (ep == "login" && act == "login") {
    answer = Login(req, view);
  } else if (ep == "login" && act == "logout") {
    answer = Logout(req);
  } else if (ep == "register") {
    answer = Register(req, view, act);
  } else if (ep == "fwupload" && act == "upload") {
    answer = FwUpload(req, view);
  } else if (ep == "fwupdate" && act == "get") {
    answer = FwUpdate(req, view, &bInstall, &version, &nEpoch);
  } else {
    answer = Refusal("success", "unknown act");
  }
  // The server restarts into the new firmware; done without the portal's lock.
  if (bInstall) m_pFleet->InstallFirmware(m_nServer, version, nEpoch);
  res.set_content(JsonText(answer), "application/json");
}

// The caller holds m_lock. A session opened in an earlier power epoch is erased and treated as
// absent, so a restart logs every session out. A hit also renews the session for the
// least-recently-used order.
CSimPortal::T_SESSION* CSimPortal::SessionLocked(const httplib::Request& req, uint32_t nEpoch) {
  const auto it = m_sessions.find(req.get_param_value("sid"));
  if (it == m_sessions.end()) return nullptr;
  if (it->second.nEpoch != nEpoch) {
    m_sessions.erase(it);
    return nullptr;
  }
  it->second.nLastUse = ++m_nUses;
  return &it->second;
}

Json::Value CSimPortal::Login(const httplib::Request& req, const T_PORTAL_VIEW& view) {
  const std::string account = req.get_param_value("account");
  const std::string password = req.get_param_value("password");
  // A blocked client and a wrong account or password get the same refusal.
  if (m_pFleet->ClientBlocked(m_nServer, req.remote_addr) ||
      !m_pFleet->PortalAccountOk(m_nServer, account, password)) {
    quorvix::platform::Trace("[NasSim] portal login of '%s' from %s refused", account.c_str(),
                             req.remote_addr.c_str());
    return Refusal("success", "wrong account or password");
  }
  const std::string sid = NewSessionId();
  if (sid.empty()) return Refusal("success", "no session available");
  // m_lock is taken only after the fleet calls, which keeps the rule that portals never hold their
  // own lock while calling into the fleet.
  std::lock_guard lock(m_lock);
  // When the session table is full, a linear scan removes the session with the smallest use
  // counter before the new one is added.
  if (m_sessions.size() >= kMaxSessions) {
    // The least recently used session makes room.
    auto oldest = std::min_element(m_sessions.begin(), m_sessions.end(), [](const auto& a, const auto& b) {
      return a.second.nLastUse < b.second.nLastUse;
    });
    m_sessions.erase(oldest);
  }
  T_SESSION& s = m_sessions[sid];
  s.strAccount = account;
  // The session belongs to the server's current epoch; SessionLocked drops it after a restart.
  s.nEpoch = view.nEpoch;
  s.nLastUse = ++m_nUses;
  Json::Value v(Json::objectValue);
  v["success"] = true;
  v["sid"] = sid;
  return v;
}

Json::Value CSimPortal::Logout(const httplib::Request& req) {
  std::lock_guard lock(m_lock);
  const auto it = m_sessions.find(req.get_param_value("sid"));
  if (it == m_sessions.end()) return Refusal("success", "not logged in");
  m_sessions.erase(it);
  Json::Value v(Json::objectValue);
  v["success"] = true;
  return v;
}

Json::Value CSimPortal::Register(const httplib::Request& req, const T_PORTAL_VIEW& view,
                                 const std::string& act) {
  // The flag is chosen first, so even a "not logged in" refusal carries the member the console
  // reads for this act.
  const char* flag = RegisterFlag(act);
  std::lock_guard lock(m_lock);
  T_SESSION* pSession = SessionLocked(req, view.nEpoch);
  if (pSession == nullptr) return Refusal(flag, "not logged in");
  // The portal forwards every act to the maker's service; when that cannot be reached, each
  // fails as a real portal answers then.
  if (view.bOnlineServiceDown) return Refusal(flag, "the online account service cannot be reached");
  const std::string email = req.get_param_value("email");
  const std::string passwd = req.get_param_value("passwd");
  Json::Value v(Json::objectValue);

  if (act == "sign-in" || act == "get-reg-info") {
    T_ONLINE_ACCOUNT a;
    // A successful sign-in records the online account in the portal session. get-reg-info also
    // returns the profile.
    const bool ok = m_pAccounts->SignIn(email, passwd, &a);
    v["login"] = ok;
    if (ok) {
      pSession->strOnlineEmail = a.strEmail;
      pSession->nOnlineUserId = a.nUserId;
      if (act == "get-reg-info") {
        v["user-id"] = a.nUserId;
        v["first-name"] = a.strFirstName;
        v["last-name"] = a.strLastName;
        v["country"] = a.nCountry;
        v["news-subscribe"] = a.bNews;
      }
    }
  } else if (act == "check-reg-id") {
    v["exist"] = m_pAccounts->Exists(email);
  } else if (act == "user-registration") {
    T_ONLINE_ACCOUNT a;
    a.strEmail = email;
    // The passwd parameter is stored exactly as it was sent; nothing is hashed here.
    a.strPasswordMd5 = passwd;
    a.strFirstName = req.get_param_value("first-name");
    a.strLastName = req.get_param_value("last-name");
    a.strLanguage = view.strLanguage;
    int news = -1;
    int nUserId = 0;
    // Registration is attempted only when country, use and news flag are all decimal integers, the
    // news flag is 0 or 1, and both names are non-empty.
    bool ok = ParseInt(req.get_param_value("country"), &a.nCountry) &&
              ParseInt(req.get_param_value("used-id"), &a.nUse) &&
              ParseInt(req.get_param_value("news-subscribe"), &news) && (news == 0 || news == 1) &&
              !a.strFirstName.empty() && !a.strLastName.empty();
    a.bNews = news == 1;
    ok = ok && m_pAccounts->Register(a, &nUserId);
    v["register"] = ok;
    if (ok) {
      pSession->strOnlineEmail = email;
      pSession->nOnlineUserId = nUserId;
    }
  } else if (act == "update-profile") {
    // update-profile needs an online sign-in in this session, and the user id sent must match that
    // sign-in's id.
    int nUserId = 0, nCountry = 0, news = 0, nUse = 0;
    // Only the account this session signed in to may be changed.
    const bool ok = ParseInt(req.get_param_value("user-id"), &nUserId) && pSession->nOnlineUserId != 0 &&
                    nUserId == pSession->nOnlineUserId &&
                    ParseInt(req.get_param_value("country"), &nCountry) &&
                    ParseInt(req.get_param_value("news-subscribe"), &news) && (news == 0 || news == 1) &&
                    ParseInt(req.get_param_value("used-id"), &nUse) &&
                    m_pAccounts->UpdateProfile(nUserId, nCountry, news == 1, nUse);
    v["update"] = ok;
  } else if (act == "get-lang-info") {
    v["fetch"] = true;
    v["country"] = NumberedList(OnlineCountries());
    v["used"] = NumberedList(OnlineUses());
  } else if (act == "get-user-lang") {
    v["success"] = true;
    v["language"] = view.strLanguage;
  } else if (act == "forgot-pwd") {
    // A password reset does not look at or change the online sign-in of the session.
    const std::string language = req.get_param_value("language");
    const bool ok = m_pAccounts->RequestReset(email, language);
    if (ok)
      quorvix::platform::Trace("[NasSim] password reset mailed to '%s' (%s)", email.c_str(),
                               language.c_str());
    v["success"] = ok;
  } else if (act == "sign-out") {
    // Signing out of the online account keeps the portal session itself.
    pSession->strOnlineEmail.clear();
    pSession->nOnlineUserId = 0;
    v["success"] = true;
  } else {
    return Refusal("success", "unknown act");
  }
  return v;
}

Json::Value CSimPortal::FwUpload(const httplib::Request& req, const T_PORTAL_VIEW& view) {
  std::lock_guard lock(m_lock);
  T_SESSION* pSession = SessionLocked(req, view.nEpoch);
  if (pSession == nullptr) return Refusal("success", "not logged in");
  Json::Value v(Json::objectValue);
  v["success"] = false;
  // Only one update runs per portal at a time. While one from the current epoch is running, a new
  // upload gets status 10 with the uploader's account. An update from before a restart is
  // replaced.
  if (m_update.bRunning && m_update.nEpoch == view.nEpoch) {
    v["status"] = 10;
    v["account"] = m_update.strAccount;
    return v;
  }
  // The console names the part after the file; any name will do.
  std::string version;
  // Only the first uploaded file is checked. With no file, the status is kFwImageNotAnImage.
  const int status = req.files.empty() ? kFwImageNotAnImage
                                       : CheckFirmwareImage(req.files.begin()->second.content, view.strModel,
                                                            view.strFirmware, &version);
  if (status != kFwImageOk) {
    v["status"] = status;
    return v;
  }
  // The new update copies the failure flag and progress script from the view, and the account from
  // the session.
  m_update = T_FIRMWARE_UPDATE{
      true, view.bFailFirmwareUpdate, view.vecFirmwareProgress, pSession->strAccount, version, view.nEpoch,
      0};
  quorvix::platform::Trace("[NasSim] firmware %s uploaded by '%s'", version.c_str(),
                           pSession->strAccount.c_str());
  v["success"] = true;
  return v;
}

Json::Value CSimPortal::FwUpdate(const httplib::Request& req, const T_PORTAL_VIEW& view, bool* pInstall,
                                 std::string* pVersion, uint32_t* pEpoch) {
  // Every poll moves the update on by a quarter, or to the next scripted value; a failing one gives
  // up at the second poll.
  constexpr int kStep = 25;
  std::lock_guard lock(m_lock);
  if (SessionLocked(req, view.nEpoch) == nullptr) return Refusal("success", "not logged in");
  Json::Value v(Json::objectValue);
  v["success"] = true;
  // With no update, or with one started before a restart, the poll reports status 0 and progress
  // 0.
  if (!m_update.bRunning || m_update.nEpoch != view.nEpoch) {
    v["status"] = 0;
    v["progress"] = 0;
    return v;
  }
  ++m_update.nPolls;
  // A failing update makes progress on its first poll. On the second poll it stops and reports
  // status 8.
  if (m_update.bFail && m_update.nPolls >= 2) {
    m_update.bRunning = false;
    v["status"] = 8;
    return v;
  }
  const std::vector<int>& script = m_update.vecProgress;
  // Without a script, polls 1 to 4 give 25, 50, 75 and 100. With a script {30, 70}, poll 1 gives
  // 30 and every later poll gives 70, because the index stops at the script's last entry.
  const int progress = script.empty()
                           ? std::min(100, kStep * m_update.nPolls)
                           : script[std::min(script.size(), static_cast<size_t>(m_update.nPolls)) - 1];
  // Only exactly 100 ends the update. The install details are handed to Serve, which installs the
  // firmware after m_lock is released. Status 3 means done and 2 means still running.
  if (progress == 100) {
    m_update.bRunning = false;
    *pInstall = true;
    *pVersion = m_update.strVersion;
    *pEpoch = m_update.nEpoch;
    v["status"] = 3;
  } else {
    v["status"] = 2;
  }
  v["progress"] = progress;
  return v;
}

}  // namespace quorvix::nassim
