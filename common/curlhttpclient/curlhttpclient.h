// SPDX-License-Identifier: GPL-3.0-or-later
// One HTTP POST to a server's web portal, with the answer read as a JSON document.
//
// A CCurlHttpClient performs one request: give it the URL (and, for https, where the server's
// public key is pinned), post fields or one file, then read the result code, the body and the
// parsed JSON root. Every request is HTTP/1.0, follows no redirect, uses no cookie, and is bounded
// in time (see the limits below). Nothing here shows or writes a password: with a QUORVIX_TRACE
// sink set, libcurl's own trace goes through a filter that drops every body and the query part of
// the request line (where the session id travels).
//
// https: the portals' certificates are self-signed, so the certificate chain and host name are
// not checked; the server's public key is pinned instead (pinstore.h). The first https contact
// with a host id records the key it shows; later contacts must show the same key, or the
// transfer ends before anything is sent with CURLE_SSL_PINNEDPUBKEYNOTMATCH and GetPinCheck()
// says kChanged.
//
// One object is used by one thread. Several objects may run on several threads at once.
#pragma once

#include <curl/curl.h>
#include <json/value.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "common/curlhttpclient/pinstore.h"

namespace quorvix {

// The portal answers on the LAN within milliseconds; 10 s leaves room for a server that is busy
// or just woke up, and ends the wait on one that is gone.
inline constexpr long kConnectTimeoutMs = 10000;
// A transfer that moves less than 1 byte per second for the stall time is given up. The bound is
// on progress, not on the total, so a large firmware image takes as long as it needs. libcurl
// averages the speed over the last few seconds, so a hang is noticed up to about 5 s after the
// stall time.
inline constexpr long kLowSpeedBytesPerSecond = 1;
// Portal calls other than the upload answer at once; 30 s without a byte means the server hangs.
inline constexpr long kFieldsStallSeconds = 30;
// After the last byte of a firmware image the server checks the image before it answers; give it
// two minutes of silence.
inline constexpr long kFileStallSeconds = 120;
// A portal answer is a small JSON object; a body beyond this is not one, and is not kept.
inline constexpr std::size_t kMaxBodyBytes = 4u << 20;

// The time bounds of a transfer. Defaults are the constants above; tests and callers with their
// own needs (a command-line --timeout) shorten them.
struct T_TRANSFER_LIMITS {
  long nConnectTimeoutMs = kConnectTimeoutMs;
  long nFieldsStallSeconds = kFieldsStallSeconds;
  long nFileStallSeconds = kFileStallSeconds;
};

// What became of the server's public key in the last request.
enum class PinCheck {
  kNotChecked,   // http, no pin store, or the request never reached a TLS handshake
  kRecorded,     // first contact: the key the server showed is now pinned
  kNotRecorded,  // first contact, but the key could not be read or the store refused it
  kMatched,      // the server showed the pinned key
  kChanged,      // the server showed another key: refused before anything was sent
  kUnusable,     // the stored pin is not a well-formed pin: refused without contacting the server
};

class CCurlHttpClient {
 public:
  CCurlHttpClient();
  ~CCurlHttpClient();
  CCurlHttpClient(const CCurlHttpClient&) = delete;
  CCurlHttpClient& operator=(const CCurlHttpClient&) = delete;

  // The full request URL, query included. Kept as a copy.
  void SetUrl(std::string_view url);
  // Pins https servers' keys in the store under the host id (a server's MAC text). The store
  // must outlive the request. Without a store or with an empty host id, an https server's key
  // is not checked at all.
  void SetPinning(CPinStore* store, std::string_view hostId);
  void SetLimits(const T_TRANSFER_LIMITS& limits) { m_limits = limits; }

  // POST with the text as the body, sent as it is (application/x-www-form-urlencoded; an empty
  // text sends Content-Length 0). Returns the transfer's result code.
  CURLcode PostFields(std::string_view fields);
  // POST of a multipart/form-data body with one part: named fieldName, holding the file at path
  // (libcurl reads it while sending and gives its base name as the part's file name).
  CURLcode PostFile(const std::string& path, const std::string& fieldName);

  // Whether the body of a completed transfer parsed as JSON. Any HTTP status counts: a 500 answer
  // with a JSON body is parsed.
  bool IsParsed() const { return m_bParsed; }
  // A copy of the parsed root; null when nothing parsed.
  Json::Value GetJsonRoot() const { return m_jsonRoot; }
  const Json::Value& JsonRoot() const { return m_jsonRoot; }

  CURLcode GetResult() const { return m_nResult; }
  // The system's error number behind a failed connection (ECONNREFUSED, EHOSTUNREACH...), 0
  // when there was none.
  long GetOsErrno() const { return m_nOsErrno; }
  // Whether the last request's URL was secure (IsSecureUrl).
  bool IsSecure() const { return m_bSecure; }
  // The HTTP status of the answer, 0 when none came.
  long GetResponseCode() const { return m_nResponseCode; }
  // The body as it came (at most kMaxBodyBytes; a longer one ends the transfer with
  // CURLE_WRITE_ERROR).
  const std::string& GetBody() const { return m_strBody; }
  PinCheck GetPinCheck() const { return m_ePinCheck; }
  // The pin of the key the server showed in the last https request (also when it was refused),
  // empty when none was seen.
  const std::string& GetPeerPin() const { return m_strPeerPin; }

  // "https" exactly (letter case counts) as the first five characters of a URL longer than six.
  static bool IsSecureUrl(std::string_view url);
  // Parses a body as one JSON document (comments allowed, nesting bounded); false for anything
  // else, the empty body included. Never throws.
  static bool ParseJson(std::string_view body, Json::Value& root);

 private:
  struct CurlMimeFree {
    void operator()(curl_mime* p) const { curl_mime_free(p); }
  };

  CURLcode Perform(bool isFile, std::string_view fields, const std::string& path,
                   const std::string& fieldName);
  void ReadPeerPin(CURL* handle);
  static size_t CollectBody(char* data, size_t size, size_t count, void* self);

  std::string m_strBody;
  CURLcode m_nResult = CURLE_OK;
  std::string m_strUrl;
  bool m_bSecure = false;
  Json::Value m_jsonRoot;
  bool m_bParsed = false;

  long m_nResponseCode = 0;
  long m_nOsErrno = 0;
  T_TRANSFER_LIMITS m_limits;
  CPinStore* m_pPinStore = nullptr;  // not owned
  std::string m_strHostId;
  PinCheck m_ePinCheck = PinCheck::kNotChecked;
  std::string m_strPeerPin;
};

}  // namespace quorvix
