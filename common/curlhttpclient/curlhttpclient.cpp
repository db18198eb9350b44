// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/curlhttpclient/curlhttpclient.h"

#include <json/reader.h>

#include <exception>
#include <memory>
#include <mutex>
#include <optional>

#include "common/curlhttpclient/curltrace.h"
#include "common/curlhttpclient/publickeypin.h"
#include "platform/trace.h"

namespace quorvix {

namespace {

// Deleter for the easy handle, so that every return out of Perform cleans it up, including the
// early returns for a refused pin or a failed multipart step.
struct CurlEasyFree {
  void operator()(CURL* p) const { curl_easy_cleanup(p); }
};

// libcurl's global state is set up once per process and left for the process's end: setting it
// up and tearing it down around every request is not safe while another thread makes a request.
void InitCurlOnce() {
  static std::once_flag once;
  // call_once also makes a second thread that arrives during the setup wait until it has finished,
  // so no request starts before libcurl is ready.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Every piece of libcurl's trace goes through FilterCurlTrace; an empty result, as for bodies and
// most incoming headers, writes nothing. Returning 0 is what libcurl requires of a debug callback.
int TraceCurl(CURL*, curl_infotype type, char* data, size_t size, void*) {
  const std::string line = FilterCurlTrace(type, std::string_view(data, size));
  if (!line.empty()) platform::Trace("[CurlHttpClient] %s", line.c_str());
  return 0;
}

}  // namespace

CCurlHttpClient::CCurlHttpClient() = default;

CCurlHttpClient::~CCurlHttpClient() = default;

void CCurlHttpClient::SetUrl(std::string_view url) {
  m_strUrl.assign(url);
}

void CCurlHttpClient::SetPinning(CPinStore* store, std::string_view hostId) {
  m_pPinStore = store;
  m_strHostId.assign(hostId);
}

CURLcode CCurlHttpClient::PostFields(std::string_view fields) {
  return Perform(false, fields, {}, {});
}

CURLcode CCurlHttpClient::PostFile(const std::string& path, const std::string& fieldName) {
  return Perform(true, {}, path, fieldName);
}

bool CCurlHttpClient::IsSecureUrl(std::string_view url) {
  return url.size() > 6 && url.substr(0, 5) == "https";
}

bool CCurlHttpClient::ParseJson(std::string_view body, Json::Value& root) {
  try {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = true;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value parsed;
    std::string errors;
    // The document is parsed into a local, so root stays as it was when parsing fails; the error
    // text is dropped.
    if (!reader->parse(body.data(), body.data() + body.size(), &parsed, &errors)) return false;
    root = std::move(parsed);
    return true;
  } catch (const std::exception&) {
    // Any std::exception from the builder or reader becomes false, so the "never throws" promise
    // holds.
    return false;
  }
}

size_t CCurlHttpClient::CollectBody(char* data, size_t size, size_t count, void* self) {
  auto* client = static_cast<CCurlHttpClient*>(self);
  const size_t bytes = size * count;
  // The test subtracts instead of adding, so it cannot overflow. Because the body never grows past
  // kMaxBodyBytes, the subtraction cannot wrap either. Example: with 10 bytes of room left, a
  // 16-byte chunk returns 0 and the transfer ends.
  if (bytes > kMaxBodyBytes - client->m_strBody.size()) return 0;  // libcurl: CURLE_WRITE_ERROR
  client->m_strBody.append(data, bytes);
  // libcurl always passes size 1, so count is the number of bytes taken; any other return value
  // ends the transfer.
  return count;
}

// Reads the certificates that CURLOPT_CERTINFO made libcurl keep. It leaves m_strPeerPin empty
// when no handshake happened or no "Cert:" field is found.
void CCurlHttpClient::ReadPeerPin(CURL* handle) {
  curl_certinfo* certs = nullptr;
  if (curl_easy_getinfo(handle, CURLINFO_CERTINFO, &certs) != CURLE_OK || certs == nullptr ||
      certs->num_of_certs < 1) {
    return;
  }
  // The first certificate of the chain is the server's own; its "Cert:" field is PEM text.
  for (curl_slist* field = certs->certinfo[0]; field != nullptr; field = field->next) {
    std::string_view text(field->data);
    if (text.substr(0, 5) == "Cert:") {
      m_strPeerPin = PublicKeyPinFromPem(text.substr(5));
      return;
    }
  }
}

CURLcode CCurlHttpClient::Perform(bool isFile, std::string_view fields, const std::string& path,
                                  const std::string& fieldName) {
  // Every result of the previous request is reset before anything can fail, so an early return
  // leaves none of its values behind.
  m_strBody.clear();
  m_jsonRoot = Json::Value();
  m_bParsed = false;
  m_nResponseCode = 0;
  m_nOsErrno = 0;
  m_ePinCheck = PinCheck::kNotChecked;
  m_strPeerPin.clear();
  m_bSecure = IsSecureUrl(m_strUrl);

  InitCurlOnce();
  std::unique_ptr<CURL, CurlEasyFree> handle(curl_easy_init());
  // Assigning to m_nResult inside the return keeps GetResult equal to the returned code on every
  // path.
  if (!handle) return m_nResult = CURLE_FAILED_INIT;
  CURL* h = handle.get();

  // The mime is declared out here, so it stays alive through curl_easy_perform.
  std::unique_ptr<curl_mime, CurlMimeFree> mime;
  if (isFile) {
    mime.reset(curl_mime_init(h));
    curl_mimepart* part = mime ? curl_mime_addpart(mime.get()) : nullptr;
    if (part == nullptr) return m_nResult = CURLE_OUT_OF_MEMORY;
    // The first failing step's code is returned, and nothing is sent.
    CURLcode rc = curl_mime_name(part, fieldName.c_str());
    if (rc == CURLE_OK) rc = curl_mime_filedata(part, path.c_str());
    if (rc != CURLE_OK) return m_nResult = rc;
  }

  curl_easy_setopt(h, CURLOPT_URL, m_strUrl.c_str());
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  // The body collector receives this object as its self argument.
  curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &CCurlHttpClient::CollectBody);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
  if (isFile) {
    curl_easy_setopt(h, CURLOPT_MIMEPOST, mime.get());
  } else {
    // The size first, so that a body with a NUL in it is sent whole and an empty one as
    // Content-Length 0; libcurl copies the text.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(fields.size()));
    // Never a null pointer: libcurl would then read the body from standard input.
    curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, fields.empty() ? "" : fields.data());
  }
  // The URL is built from a server's record: it may only ever reach a portal, never a local file
  // or another protocol.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // Without signals, the timeouts still work while several threads run requests.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, m_limits.nConnectTimeoutMs);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytesPerSecond);
  // With the defaults, a fields POST that moves under 1 byte per second for 30 s ends with
  // CURLE_OPERATION_TIMEDOUT; a file upload gets 120 s.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME,
                   isFile ? m_limits.nFileStallSeconds : m_limits.nFieldsStallSeconds);
  if (platform::TraceEnabled()) {
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &TraceCurl);
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
  }

  std::optional<std::string> storedPin;
  // Pinning needs https, a store and a host id; otherwise an https key is not checked at all.
  const bool pinning = m_bSecure && m_pPinStore != nullptr && !m_strHostId.empty();
  if (m_bSecure) {
    // Self-signed portals: no chain or name check; the key is pinned instead.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(h, CURLOPT_CERTINFO, 1L);
    if (pinning) {
      storedPin = m_pPinStore->GetPin(m_strHostId);
      // No stored pin means first contact: no key is demanded, and the key shown is recorded after
      // the transfer.
      if (storedPin) {
        if (!IsPublicKeyPin(*storedPin)) {
          m_ePinCheck = PinCheck::kUnusable;
          platform::Trace("[CurlHttpClient] stored key pin of %s is unusable; request refused",
                          m_strHostId.c_str());
          // A malformed pin is refused without contacting the server, under the same code as a
          // changed key.
          return m_nResult = CURLE_SSL_PINNEDPUBKEYNOTMATCH;
        }
        curl_easy_setopt(h, CURLOPT_PINNEDPUBLICKEY, storedPin->c_str());
      }
    }
  }

  m_nResult = curl_easy_perform(h);
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &m_nResponseCode);
  // The OS error number is read only on failure, so a successful request keeps 0.
  if (m_nResult != CURLE_OK) curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &m_nOsErrno);

  if (m_bSecure) {
    ReadPeerPin(h);
    if (pinning && storedPin) {
      // With a stored pin, a mismatch gives kChanged. A success, or a failure after a key was
      // read, gives kMatched; any other failure stays kNotChecked.
      if (m_nResult == CURLE_SSL_PINNEDPUBKEYNOTMATCH) {
        m_ePinCheck = PinCheck::kChanged;
        platform::Trace("[CurlHttpClient] %s shows another key than the pinned one; request refused",
                        m_strHostId.c_str());
      } else if (m_nResult == CURLE_OK || !m_strPeerPin.empty()) {
        m_ePinCheck = PinCheck::kMatched;
      }
    } else if (pinning && !m_strPeerPin.empty()) {
      // A key read on first contact is offered to the store even when the transfer failed
      // afterwards.
      m_ePinCheck =
          m_pPinStore->SetPin(m_strHostId, m_strPeerPin) ? PinCheck::kRecorded : PinCheck::kNotRecorded;
      platform::Trace("[CurlHttpClient] first https contact with %s: key %s", m_strHostId.c_str(),
                      m_ePinCheck == PinCheck::kRecorded ? "pinned" : "could not be stored");
    } else if (pinning && m_nResult == CURLE_OK) {
      m_ePinCheck = PinCheck::kNotRecorded;
    }
  }

  // Only a complete transfer is parsed; the HTTP status is not looked at.
  if (m_nResult == CURLE_OK) m_bParsed = ParseJson(m_strBody, m_jsonRoot);
  return m_nResult;
}

}  // namespace quorvix
