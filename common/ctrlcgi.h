// SPDX-License-Identifier: GPL-3.0-or-later
// The client of a server's web-portal CGI endpoints: portal login and logout, firmware upload
// and update progress, and the maker's online-account calls that the portal forwards.
//
// One object talks to one server: construct it with the server's host id and the pin store,
// call Login (which keeps the base URL and the session id), then the other operations, then
// Logout. Each operation is one HTTP/1.0 POST (CCurlHttpClient) and reads a JSON answer; it
// reports only through its result, which is the same for an unreachable server, an answer that
// is not JSON and an answer whose flag is false or missing. GetLastFailure() tells these apart
// afterwards, for a caller that wants to explain (a changed server key above all).
//
// Texts: arguments and results are UTF-16 (the GUI's strings); request bodies are UTF-8.
// E-mail addresses, names and languages go into the bodies with FormValue, so that a '+' or '&'
// in them reaches the portal's form decoder whole.
// Passwords: the portal login sends the password form-encoded in the clear (the portal wants it
// so; use https), the online-account calls send the lower-case hex MD5 of its UTF-8 bytes. The
// copies made on the way are overwritten before they are released.
// The base URL and the session id go into request URLs as they are, without escaping: the
// portals expect exactly that.
//
// Login is the only operation that changes what the object talks to (base URL, session id); every
// operation replaces the diagnostics of the last call (GetLast*). No operation throws. An object
// is used by one thread at a time; objects on different threads are independent (libcurl is set up
// once per process and never torn down, so no caller may call curl_global_cleanup).
#pragma once

#include <curl/curl.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/curlhttpclient/curlhttpclient.h"
#include "common/curlhttpclient/pinstore.h"

namespace quorvix {

// The maker's online account, as the registration wizard fills it.
struct T_REG_INFO {
  int nUserId = -1;  // -1: not known (no account read yet)
  std::u16string strEmail;
  std::u16string strPassword;
  std::u16string strFirstName;
  std::u16string strLastName;
  int nCountry = 0;        // position in GetLangInfo's country list, from 1; 0: none
  int nNewsSubscribe = 0;  // 0 or 1
  int nUse = 0;            // position in GetLangInfo's use list, from 1 (sent as "used-id")
};

// Why the last operation gave its failure value (or kNone when an answer was read).
enum class CgiFailure {
  kNone,        // a JSON answer came and was read; its flags decide the result
  kBadRequest,  // the request could not be built (a text with an unpaired surrogate); not sent
  kTransport,   // no complete answer: unreachable, refused, timed out, TLS failed, file unreadable
  kKeyChanged,  // https: the server showed another key than the one pinned for its host id
                // (or the stored pin is unusable); refused before anything was sent
  kNotJson,     // an answer came, but its body is not a JSON document
};

// Upload and update status values the firmware dialogs interpret.
inline constexpr int kFwStatusNotImage = 4;
inline constexpr int kFwStatusUpdateFailed = 8;
inline constexpr int kFwStatusOtherAccount = 10;
inline constexpr int kFwStatusNotCompatible = 12;
inline constexpr int kFwStatusSameVersion = 13;

class CCtrlCgi {
 public:
  // https keys are pinned in memory for this object's life only.
  CCtrlCgi();
  // hostId: the server's host id (its MAC text) under which its https key is pinned in pinStore.
  // The store is not owned and must outlive the object. A null store or an empty host id pins
  // in memory for this object's life only.
  CCtrlCgi(std::string_view hostId, CPinStore* pinStore);
  CCtrlCgi(const CCtrlCgi&) = delete;
  CCtrlCgi& operator=(const CCtrlCgi&) = delete;

  // baseUrl: "http://ADDR:PORT" or "https://ADDR:PORT", no trailing slash. 1 when the portal
  // says "success": the object then keeps the base URL and the session id ("sid", empty when
  // the answer has none). 0 otherwise, the object unchanged.
  int Login(std::u16string_view baseUrl, std::u16string_view account, std::u16string_view password);
  // 1 when the portal says "success". The session id is kept.
  int Logout();

  // Online account. 1 on success, else 0.
  int SignIn(std::u16string_view email, std::u16string_view password);
  int SignOut();
  // 1 when the address is still free ("exist" false); 0 when it is taken, when the answer does not
  // say ("exist" missing) or the call failed.
  int CheckRegId(std::u16string_view email);
  // The same with the two failures apart: 1 free, 0 taken ("exist" true), -1 when the call
  // failed or the answer did not say.
  int CheckRegIdState(std::u16string_view email);
  int UserRegistration(const T_REG_INFO& info);
  // Reads the account of info's e-mail and password. On 1 the user id, first and last name,
  // country and news subscription are filled (a missing or non-numeric "user-id" gives -1, a
  // missing "country" 0); the use and the credentials are not touched.
  int GetRegInfo(T_REG_INFO& info);
  int UpdateProfile(const T_REG_INFO& info);
  // Appends the country and use texts in the language, in the portal's order (an element
  // without its text adds an empty one). 1 on success, else 0 and nothing appended.
  int GetLangInfo(std::vector<std::u16string>& countries, std::vector<std::u16string>& uses,
                  std::u16string_view language);
  // The server account's language; empty when the call failed.
  std::u16string GetUserLang();
  int ForgotPwd(std::u16string_view email, std::u16string_view language);

  // Uploads a firmware image (a multipart form whose one part is named by the file's name).
  // 0 when the portal says "success"; else its "status" (kFwStatus*; -1 when missing or the
  // call failed), and for kFwStatusOtherAccount the other account's name in account.
  int FwUpload(std::u16string_view filePath, std::u16string& account);
  // The update's progress, 0 to 100, or -1 when the update failed (status 8), the answer has no
  // progress, or the call failed. status is set to 0, then to the "status" read (-1 when
  // missing).
  int FwUpdateGet(int& status);

  const std::string& GetHostId() const { return m_strHostId; }
  const std::string& GetBaseUrl() const { return m_strBaseUrl; }
  const std::string& GetSessionId() const { return m_strSessionId; }

  // Time bounds of every later request (defaults: curlhttpclient.h).
  void SetTransferLimits(const T_TRANSFER_LIMITS& limits) { m_limits = limits; }

  // About the last operation.
  CgiFailure GetLastFailure() const { return m_eLastFailure; }
  CURLcode GetLastTransferResult() const { return m_nLastResult; }
  // The system's error number behind a failed connection, 0 when there was none.
  long GetLastOsErrno() const { return m_nLastOsErrno; }
  long GetLastResponseCode() const { return m_nLastResponseCode; }
  PinCheck GetLastPinCheck() const { return m_eLastPinCheck; }
  // The pin of the key the server showed (also when it was refused as changed); empty for http.
  const std::string& GetLastPeerPin() const { return m_strLastPeerPin; }

 private:
  template <class R, class F>
  R Guard(R failure, F&& call);
  // "<base URL>/portal/apis/<action>&sid=<session id>", neither escaped.
  std::string SessionUrl(std::string_view action) const;
  bool PostFields(const std::string& url, std::string_view body, Json::Value& root);
  bool PostFile(const std::string& url, const std::string& path, const std::string& partName,
                Json::Value& root);
  void Prepare(CCurlHttpClient& client, const std::string& url);
  bool Finish(const CCurlHttpClient& client, Json::Value& root);

  std::string m_strBaseUrl;
  std::string m_strSessionId;

  std::string m_strHostId;
  CPinStore* m_pPinStore = nullptr;  // not owned; &m_sessionPins when none was given
  CMemoryPinStore m_sessionPins;
  T_TRANSFER_LIMITS m_limits;

  CgiFailure m_eLastFailure = CgiFailure::kNone;
  CURLcode m_nLastResult = CURLE_OK;
  long m_nLastOsErrno = 0;
  long m_nLastResponseCode = 0;
  PinCheck m_eLastPinCheck = PinCheck::kNotChecked;
  std::string m_strLastPeerPin;
};

}  // namespace quorvix
