// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ctrlcgi.h"

#include <filesystem>

#include "common/commfunc.h"
#include "common/portalanswer.h"

namespace quorvix {

namespace {

// Used as the pin key when the caller gave no host id: the object belongs to one server.
constexpr std::string_view kSessionHost = "session";

// A text with no UTF-8 form is never sent: the operation ends as a bad request (Guard).
struct NotConvertible {};

std::string Narrow(std::u16string_view text) {
  std::string out;
  // Guard catches this and ends the operation as kBadRequest.
  if (!Utf16ToUtf8(text, out)) throw NotConvertible{};
  return out;
}

// The digest the online-account calls send for a password; the password's UTF-8 copy is
// overwritten before it is released.
std::string SecretMd5(std::u16string_view password) {
  std::string bytes = Narrow(password);
  std::string digest;
  // The UTF-8 copy is wiped on both exits, including when Md5Hex throws because OpenSSL offers no
  // MD5.
  try {
    digest = Md5Hex(bytes);
  } catch (...) {
    WipeText(bytes);
    throw;
  }
  WipeText(bytes);
  return digest;
}

}  // namespace

// No host and no store: pins are kept under the key "session" in the object's own store.
CCtrlCgi::CCtrlCgi() : CCtrlCgi({}, nullptr) {}

CCtrlCgi::CCtrlCgi(std::string_view hostId, CPinStore* pinStore) {
  // An outside pin store is used only together with a host id; otherwise pins go to m_sessionPins,
  // so they are not shared with other objects.
  if (pinStore != nullptr && !hostId.empty()) {
    m_strHostId.assign(hostId);
    m_pPinStore = pinStore;
  } else {
    m_strHostId.assign(hostId.empty() ? kSessionHost : hostId);
    m_pPinStore = &m_sessionPins;
  }
}

// Runs one operation; whatever it throws (a text that has no UTF-8 form, memory) ends as the
// operation's failure value.
template <class R, class F>
R CCtrlCgi::Guard(R failure, F&& call) {
  // Every last-call field is reset first, so a call that throws before any request reports
  // kBadRequest with none of an earlier call's transport values.
  m_eLastFailure = CgiFailure::kNone;
  m_nLastResult = CURLE_OK;
  m_nLastOsErrno = 0;
  m_nLastResponseCode = 0;
  m_eLastPinCheck = PinCheck::kNotChecked;
  m_strLastPeerPin.clear();
  try {
    return call();
  } catch (...) {
    m_eLastFailure = CgiFailure::kBadRequest;
    return failure;
  }
}

std::string CCtrlCgi::SessionUrl(std::string_view action) const {
  std::string url;
  url.reserve(m_strBaseUrl.size() + action.size() + m_strSessionId.size() + 20);
  url.append(m_strBaseUrl).append("/portal/apis/").append(action).append("&sid=").append(m_strSessionId);
  return url;
}

void CCtrlCgi::Prepare(CCurlHttpClient& client, const std::string& url) {
  client.SetUrl(url);
  client.SetPinning(m_pPinStore, m_strHostId);
  client.SetLimits(m_limits);
}

bool CCtrlCgi::Finish(const CCurlHttpClient& client, Json::Value& root) {
  m_nLastResult = client.GetResult();
  m_nLastOsErrno = client.GetOsErrno();
  m_nLastResponseCode = client.GetResponseCode();
  m_eLastPinCheck = client.GetPinCheck();
  m_strLastPeerPin = client.GetPeerPin();
  // A changed or unusable key is checked before the transport result, so it is reported as
  // kKeyChanged even when curl also failed.
  if (m_eLastPinCheck == PinCheck::kChanged || m_eLastPinCheck == PinCheck::kUnusable) {
    m_eLastFailure = CgiFailure::kKeyChanged;
  } else if (m_nLastResult != CURLE_OK) {
    m_eLastFailure = CgiFailure::kTransport;
  } else if (!client.IsParsed()) {
    m_eLastFailure = CgiFailure::kNotJson;
  } else {
    // root is written only on success; otherwise the caller's value is left as it was.
    root = client.GetJsonRoot();
    return true;
  }
  return false;
}

bool CCtrlCgi::PostFields(const std::string& url, std::string_view body, Json::Value& root) {
  // Each request uses a new client; only the pin store carries over between calls.
  CCurlHttpClient curlClient;
  Prepare(curlClient, url);
  curlClient.PostFields(body);
  return Finish(curlClient, root);
}

bool CCtrlCgi::PostFile(const std::string& url, const std::string& path, const std::string& partName,
                        Json::Value& root) {
  CCurlHttpClient curlClient;
  Prepare(curlClient, url);
  curlClient.PostFile(path, partName);
  return Finish(curlClient, root);
}

int CCtrlCgi::Login(std::u16string_view baseUrl, std::u16string_view account, std::u16string_view password) {
  return Guard(0, [&] {
    const std::string base = Narrow(baseUrl);
    std::string secret = Narrow(password);
    std::string body = "account=" + Narrow(account) + "&password=" + UrlEncode(secret);
    // The secret is wiped once the body holds its encoded copy, and the body is wiped after the
    // request, whether or not it was answered.
    WipeText(secret);
    Json::Value root;
    const bool answered = PostFields(base + "/portal/apis/login.cgi?act=login", body, root);
    WipeText(body);
    if (!answered) return 0;
    std::string sessionId;
    // The session is replaced only after a valid answer, so a failed Login keeps the previous one.
    if (ReadLoginAnswer(root, sessionId) != 1) return 0;
    m_strBaseUrl = base;
    m_strSessionId = std::move(sessionId);
    return 1;
  });
}

int CCtrlCgi::Logout() {
  return Guard(0, [&] {
    Json::Value root;
    if (!PostFields(SessionUrl("login.cgi?act=logout"), {}, root)) return 0;
    return ReadFlag(root, "success") ? 1 : 0;
  });
}

int CCtrlCgi::SignIn(std::u16string_view email, std::u16string_view password) {
  return Guard(0, [&] {
    // The password goes out only as its MD5 hex; the email is form-escaped.
    const std::string body = "email=" + FormValue(Narrow(email)) + "&passwd=" + SecretMd5(password);
    Json::Value root;
    if (!PostFields(SessionUrl("register.cgi?act=sign-in"), body, root)) return 0;
    return ReadFlag(root, "login") ? 1 : 0;
  });
}

int CCtrlCgi::SignOut() {
  return Guard(0, [&] {
    Json::Value root;
    if (!PostFields(SessionUrl("register.cgi?act=sign-out"), {}, root)) return 0;
    return ReadFlag(root, "success") ? 1 : 0;
  });
}

int CCtrlCgi::CheckRegId(std::u16string_view email) {
  // Both -1 (no usable answer) and any state other than 1 give 0.
  return CheckRegIdState(email) == 1 ? 1 : 0;
}

int CCtrlCgi::CheckRegIdState(std::u16string_view email) {
  return Guard(-1, [&] {
    Json::Value root;
    if (!PostFields(SessionUrl("register.cgi?act=check-reg-id"), "email=" + FormValue(Narrow(email)), root))
      return -1;
    // An answer without "exist" is treated like a failed request: -1.
    if (!HasMember(root, "exist")) return -1;
    return ReadCheckRegIdAnswer(root);
  });
}

int CCtrlCgi::UserRegistration(const T_REG_INFO& info) {
  return Guard(0, [&] {
    const std::string body =
        "email=" + FormValue(Narrow(info.strEmail)) + "&passwd=" + SecretMd5(info.strPassword) +
        "&first-name=" + FormValue(Narrow(info.strFirstName)) +
        "&last-name=" + FormValue(Narrow(info.strLastName)) + "&country=" + std::to_string(info.nCountry) +
        "&news-subscribe=" + std::to_string(info.nNewsSubscribe) + "&used-id=" + std::to_string(info.nUse);
    Json::Value root;
    if (!PostFields(SessionUrl("register.cgi?act=user-registration"), body, root)) return 0;
    return ReadFlag(root, "register") ? 1 : 0;
  });
}

int CCtrlCgi::GetRegInfo(T_REG_INFO& info) {
  return Guard(0, [&] {
    const std::string body =
        "email=" + FormValue(Narrow(info.strEmail)) + "&passwd=" + SecretMd5(info.strPassword);
    Json::Value root;
    if (!PostFields(SessionUrl("register.cgi?act=get-reg-info"), body, root)) return 0;
    // Read into a copy so that a failure leaves the caller's record as it was.
    T_REG_INFO read = info;
    if (ReadRegInfoAnswer(root, read) != 1) return 0;
    info = std::move(read);
    return 1;
  });
}

int CCtrlCgi::UpdateProfile(const T_REG_INFO& info) {
  return Guard(0, [&] {
    const std::string body =
        "user-id=" + std::to_string(info.nUserId) + "&country=" + std::to_string(info.nCountry) +
        "&news-subscribe=" + std::to_string(info.nNewsSubscribe) + "&used-id=" + std::to_string(info.nUse);
    Json::Value root;
    if (!PostFields(SessionUrl("register.cgi?act=update-profile"), body, root)) return 0;
    return ReadFlag(root, "update") ? 1 : 0;
  });
}

int CCtrlCgi::GetLangInfo(std::vector<std::u16string>& countries, std::vector<std::u16string>& uses,
                          std::u16string_view language) {
  return Guard(0, [&] {
    Json::Value root;
    if (!PostFields(SessionUrl("register.cgi?act=get-lang-info"), "language=" + FormValue(Narrow(language)),
                    root)) {
      return 0;
    }
    // Both lists are appended to only when the whole answer was read.
    std::vector<std::u16string> newCountries, newUses;
    if (ReadLangInfoAnswer(root, newCountries, newUses) != 1) return 0;
    countries.insert(countries.end(), std::make_move_iterator(newCountries.begin()),
                     std::make_move_iterator(newCountries.end()));
    uses.insert(uses.end(), std::make_move_iterator(newUses.begin()), std::make_move_iterator(newUses.end()));
    return 1;
  });
}

std::u16string CCtrlCgi::GetUserLang() {
  // An empty text comes back both on failure and when the answer holds an empty text;
  // m_eLastFailure stays kNone only when the request was answered.
  return Guard(std::u16string(), [&] {
    Json::Value root;
    if (!PostFields(SessionUrl("register.cgi?act=get-user-lang"), {}, root)) return std::u16string();
    return ReadUserLangAnswer(root);
  });
}

int CCtrlCgi::ForgotPwd(std::u16string_view email, std::u16string_view language) {
  return Guard(0, [&] {
    const std::string body = "email=" + FormValue(Narrow(email)) + "&language=" + FormValue(Narrow(language));
    Json::Value root;
    if (!PostFields(SessionUrl("register.cgi?act=forgot-pwd"), body, root)) return 0;
    return ReadFlag(root, "success") ? 1 : 0;
  });
}

int CCtrlCgi::FwUpload(std::u16string_view filePath, std::u16string& account) {
  return Guard(-1, [&] {
    const std::string path = Narrow(filePath);
    // The part is named after the file's last path component: "/tmp/fw.bin" gives "fw.bin".
    const std::string partName = std::filesystem::path(path).filename().string();
    Json::Value root;
    if (!PostFile(SessionUrl("settings/fwupload.cgi?act=upload"), path, partName, root)) return -1;
    return ReadFwUploadAnswer(root, account);
  });
}

int CCtrlCgi::FwUpdateGet(int& status) {
  // Zeroed before Guard, so status is 0 even when the call fails or throws before any request is
  // made.
  status = 0;
  return Guard(-1, [&] {
    Json::Value root;
    if (!PostFields(SessionUrl("settings/fwupdate.cgi?act=get"), {}, root)) return -1;
    return ReadFwUpdateAnswer(root, status);
  });
}

}  // namespace quorvix
