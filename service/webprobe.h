// SPDX-License-Identifier: GPL-3.0-or-later
// The web-portal reachability probe: does a server's portal answer on one interface?
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "protocol/nasinfo.h"

namespace quorvix::service {

// Bounds of one probe. A portal that has not connected or answered by then did not answer.
inline constexpr long kProbeConnectTimeoutMs = 3000;
inline constexpr long kProbeTotalTimeoutMs = 5000;
// Redirects a probe follows (same scheme and host only).
inline constexpr int kProbeMaxRedirects = 4;

// "http://a.b.c.d:port" or "https://..." for interface position i of the server, or an
// empty text when there is nothing to probe there (no address, or a port outside 1..65535).
std::string PortalUrl(const T_NAS_INFO& info, int i);

// Requests the URL (GET, agent "ValidURL", system proxy settings from the environment, no
// cache), following up to kProbeMaxRedirects redirects that stay on the same scheme and
// host. Success when the last answer's status is 200 or 302. Any certificate is accepted
// (a self-signed portal is reachable).
// Ends early, as a failure, once *pCancel becomes true. Needs curl_global_init first.
bool ProbeUrl(const std::string& url, const std::atomic<bool>* pCancel = nullptr);

// ProbeUrl for one thread that probes many portals: it keeps its libcurl handle between
// probes. Connections, TLS sessions and answers are never reused: every probe is a new
// request to the server. One thread uses an object at a time; destroy it before
// curl_global_cleanup.
class CWebProber {
 public:
  CWebProber();
  ~CWebProber();
  CWebProber(const CWebProber&) = delete;
  CWebProber& operator=(const CWebProber&) = delete;

  bool Probe(const std::string& url, const std::atomic<bool>* pCancel = nullptr);

 private:
  // One GET; false when no status arrived.
  bool Request(const std::string& url, const std::atomic<bool>* pCancel, long* pStatus);
  struct CurlDeleter {
    void operator()(void* pCurl) const;
  };
  std::unique_ptr<void, CurlDeleter> m_curl;
};

}  // namespace quorvix::service
