// The web-portal reachability probe: does a server's portal answer on one interface?
#pragma once

#include <atomic>
#include <string>

#include "protocol/nasinfo.h"

namespace quorvix::service {

// Bounds of one probe. A portal that has not connected or answered by then did not answer.
inline constexpr long kProbeConnectTimeoutMs = 3000;
inline constexpr long kProbeTotalTimeoutMs = 5000;

// "http://a.b.c.d:port" or "https://..." for interface position i of the server, or an
// empty text when there is nothing to probe there (no address, or a port outside 1..65535).
std::string PortalUrl(const T_NAS_INFO& info, int i);

// Requests the URL (GET, agent "ValidURL", system proxy settings from the environment, no
// cache, no redirects followed). Success for a status of 200 or 302, and for an https
// portal whose certificate is not trusted (a self-signed portal is still reachable).
// Ends early, as a failure, once *pCancel becomes true. Needs curl_global_init first.
bool ProbeUrl(const std::string& url, const std::atomic<bool>* pCancel = nullptr);

}  // namespace quorvix::service
