// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/webprobe.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <cctype>
#include <cstdio>
#include <memory>

namespace quorvix::service {
namespace {

// The body is not needed; a portal that sends more than this is cut off once its status
// is known.
constexpr std::size_t kMaxBodyBytes = 64 * 1024;

struct ProbeState {
  const std::atomic<bool>* pCancel;
  std::size_t nBody = 0;
};

std::size_t DiscardBody(char*, std::size_t size, std::size_t count, void* user) {
  auto* state = static_cast<ProbeState*>(user);
  state->nBody += size * count;
  return state->nBody > kMaxBodyBytes ? 0 : size * count;
}

int CheckCancel(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* state = static_cast<ProbeState*>(user);
  return state->pCancel != nullptr && state->pCancel->load() ? 1 : 0;
}

struct SlistDeleter {
  void operator()(curl_slist* p) const { curl_slist_free_all(p); }
};

}  // namespace

std::string PortalUrl(const T_NAS_INFO& info, int i) {
  if (i < 0 || i >= kNasMaxNetifs) return {};
  const std::uint32_t dwAddr = info.tNetif[i].dwCurIpAddr;
  // Address 0 would reach this computer itself, not the server.
  if (dwAddr == 0 || info.dwWebPort == 0 || info.dwWebPort > 65535) return {};
  char dotted[INET_ADDRSTRLEN];
  in_addr a{};
  a.s_addr = dwAddr;
  if (inet_ntop(AF_INET, &a, dotted, sizeof dotted) == nullptr) return {};
  char url[64];
  std::snprintf(url, sizeof url, "%s://%s:%u", info.byHttps ? "https" : "http", dotted,
                static_cast<unsigned>(info.dwWebPort));
  return url;
}

void CWebProber::CurlDeleter::operator()(void* pCurl) const {
  curl_easy_cleanup(pCurl);
}

CWebProber::CWebProber() : m_curl(curl_easy_init()) {}

CWebProber::~CWebProber() = default;

namespace {

// "scheme://host" of an absolute http(s) URL, lower-cased; empty for anything else.
std::string SchemeAndHost(const std::string& url) {
  const auto sep = url.find("://");
  if (sep == std::string::npos) return {};
  auto end = url.find_first_of(":/?#", sep + 3);
  if (end == std::string::npos) end = url.size();
  std::string text = url.substr(0, end);
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool IsRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

bool CWebProber::Probe(const std::string& url, const std::atomic<bool>* pCancel) {
  if (url.empty() || !m_curl) return false;
  // Redirects are followed on the same scheme and host only (a portal that moves its start
  // page answers), a few at most; then the status rule applies to the last answer.
  const std::string origin = SchemeAndHost(url);
  std::string current = url;
  long status = 0;
  for (int nHop = 0;; ++nHop) {
    if (!Request(current, pCancel, &status)) return false;
    if (!IsRedirect(status) || nHop == kProbeMaxRedirects) break;
    char* pszNext = nullptr;
    if (curl_easy_getinfo(m_curl.get(), CURLINFO_REDIRECT_URL, &pszNext) != CURLE_OK || pszNext == nullptr)
      break;
    const std::string next = pszNext;
    if (SchemeAndHost(next) != origin) break;
    current = next;
  }
  return status == 200 || status == 302;
}

bool CWebProber::Request(const std::string& url, const std::atomic<bool>* pCancel, long* pStatus) {
  CURL* c = m_curl.get();
  // Every option of the last request goes.
  curl_easy_reset(c);
  // No cache on the way: the answer must come from the server now.
  std::unique_ptr<curl_slist, SlistDeleter> headers(curl_slist_append(nullptr, "Cache-Control: no-cache"));
  if (!headers || curl_slist_append(headers.get(), "Pragma: no-cache") == nullptr) return false;
  ProbeState state{pCancel};
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_USERAGENT, "ValidURL");
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_SESSIONID_CACHE, 0L);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, kProbeConnectTimeoutMs);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, kProbeTotalTimeoutMs);
  // Every certificate is acceptable (a portal with a self-signed one is reachable), so none
  // is checked and no CA store is loaded: the answer's status decides.
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 0L);
  curl_easy_setopt(c, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &DiscardBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &state);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &CheckCancel);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &state);

  const CURLcode rc = curl_easy_perform(c);
  if (rc == CURLE_ABORTED_BY_CALLBACK) return false;
  // A status line arrived even when the body was cut off.
  if (rc != CURLE_OK && rc != CURLE_WRITE_ERROR) return false;
  return curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, pStatus) == CURLE_OK;
}

bool ProbeUrl(const std::string& url, const std::atomic<bool>* pCancel) {
  CWebProber prober;
  return prober.Probe(url, pCancel);
}

}  // namespace quorvix::service
