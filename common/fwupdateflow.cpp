// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/fwupdateflow.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "common/commfunc.h"
#include "platform/trace.h"

namespace quorvix {
namespace {

// The upload that runs in this process, if any; one at a time.
std::atomic<bool> g_bUploadRunning{false};

// Claims the process-wide upload flag for its lifetime. exchange returns the previous value, so
// only the object that switched the flag from false to true holds the slot, and only that object
// clears it in its destructor. A second slot taken meanwhile reports Held() false and leaves the
// flag alone.
class CUploadSlot {
 public:
  CUploadSlot() : m_bHeld(!g_bUploadRunning.exchange(true)) {}
  ~CUploadSlot() {
    if (m_bHeld) g_bUploadRunning = false;
  }
  CUploadSlot(const CUploadSlot&) = delete;
  CUploadSlot& operator=(const CUploadSlot&) = delete;
  bool Held() const { return m_bHeld; }

 private:
  const bool m_bHeld;
};

// A regular file this process may read; checked before the server is bothered with it.
bool IsReadableFile(std::u16string_view path) {
  std::string narrow;
  if (path.empty() || !Utf16ToUtf8(path, narrow)) return false;
  // O_NONBLOCK keeps the open from waiting on a FIFO with no writer. The type is then checked with
  // fstat on the opened descriptor, so the file tested is the file opened.
  const int fd = ::open(narrow.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return ok;
}

const char* FailureName(EFwFailure f) {
  switch (f) {
    case EFwFailure::kNone:
      return "none";
    case EFwFailure::kUnreachable:
      return "unreachable";
    case EFwFailure::kRefused:
      return "refused";
    case EFwFailure::kTimedOut:
      return "timed out";
    case EFwFailure::kBroken:
      return "broken";
    case EFwFailure::kBadAnswer:
      return "bad answer";
    case EFwFailure::kKeyChanged:
      return "key changed";
    case EFwFailure::kFileUnreadable:
      return "file unreadable";
    case EFwFailure::kBusy:
      return "busy";
    case EFwFailure::kBadRequest:
      return "bad request";
    case EFwFailure::kRejected:
      return "rejected";
  }
  // Reached only for a value outside the enumerators.
  return "?";
}

}  // namespace

int FwUploadResult(int status) {
  // Example: kFwStatusNotCompatible gives kFwNotValidImage. The -1 that Upload keeps when nothing
  // was sent falls to default and gives kFwUploadFailed.
  switch (status) {
    case 0:
      return kFwUploaded;
    case kFwStatusOtherAccount:
      return kFwOtherAccount;
    case kFwStatusNotImage:
    case kFwStatusNotCompatible:
      return kFwNotValidImage;
    case kFwStatusSameVersion:
      return kFwSameVersion;
    default:
      return kFwUploadFailed;
  }
}

bool FwUploadFollowsUpdate(int result) {
  return result == kFwUploaded || result == kFwOtherAccount;
}

EFwFailure FwFailureOf(const CCtrlCgi& cgi) {
  // CgiFailure::kNone means the portal answered, so for a failed step it reads as a refusal. Only
  // kTransport goes on to libcurl's result below.
  switch (cgi.GetLastFailure()) {
    case CgiFailure::kNone:
      return EFwFailure::kRejected;
    case CgiFailure::kBadRequest:
      return EFwFailure::kBadRequest;
    case CgiFailure::kKeyChanged:
      return EFwFailure::kKeyChanged;
    case CgiFailure::kNotJson:
      return EFwFailure::kBadAnswer;
    case CgiFailure::kTransport:
      break;
  }
  switch (cgi.GetLastTransferResult()) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return EFwFailure::kUnreachable;
    case CURLE_COULDNT_CONNECT:
      // libcurl says the same for a refusal and for no route; the system's error tells them apart.
      return cgi.GetLastOsErrno() == ECONNREFUSED ? EFwFailure::kRefused : EFwFailure::kUnreachable;
    case CURLE_OPERATION_TIMEDOUT:
      return EFwFailure::kTimedOut;
    case CURLE_READ_ERROR:
    case CURLE_FILE_COULDNT_READ_FILE:
      return EFwFailure::kFileUnreadable;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      return EFwFailure::kBroken;
    default:
      // TLS that could not be agreed, an answer too large to be one, ...
      return EFwFailure::kBadAnswer;
  }
}

CFwUpdateFlow::CFwUpdateFlow(std::string_view hostId, CPinStore* pinStore) : m_cgi(hostId, pinStore) {}

CFwUpdateFlow::~CFwUpdateFlow() {
  // Every path that reached the portal ends with a logout, also one that forgot it.
  if (m_bLoginTried && !m_bLoggedOut) Logout();
}

bool CFwUpdateFlow::Login(std::u16string_view baseUrl, std::u16string_view account,
                          std::u16string_view password) {
  // Set before the call, so the destructor logs out even after a failed login. m_bLoggedOut is
  // reset so that a second login gets its own logout.
  m_bLoginTried = true;
  m_bLoggedOut = false;
  const bool ok = m_cgi.Login(baseUrl, account, password) == 1;
  m_eLoginFailure = ok ? EFwFailure::kNone : FwFailureOf(m_cgi);
  platform::Trace("[FwUpdate] portal login of %s: %s", m_cgi.GetHostId().c_str(),
                  ok ? "accepted" : FailureName(m_eLoginFailure));
  return ok;
}

int CFwUpdateFlow::Upload(std::u16string_view filePath) {
  // Reset first, so a busy slot or an unreadable file leaves status -1 and result kFwUploadFailed,
  // with no stale status or other account.
  m_nUploadStatus = -1;
  m_strOtherAccount.clear();
  // The slot lives until the function returns, so it is held through the transfer and the trace.
  CUploadSlot slot;
  if (!slot.Held()) {
    m_eUploadFailure = EFwFailure::kBusy;
  } else if (!IsReadableFile(filePath)) {
    m_eUploadFailure = EFwFailure::kFileUnreadable;
  } else {
    m_nUploadStatus = m_cgi.FwUpload(filePath, m_strOtherAccount);
    // A status from the portal is its answer; -1 without one is a failed transfer.
    m_eUploadFailure = m_cgi.GetLastFailure() == CgiFailure::kNone ? EFwFailure::kNone : FwFailureOf(m_cgi);
  }
  const int result = FwUploadResult(m_nUploadStatus);
  // A portal answer whose status the flow does not map carries no failure, so it is named
  // kRejected here.
  if (result == kFwUploadFailed && m_eUploadFailure == EFwFailure::kNone)
    m_eUploadFailure = EFwFailure::kRejected;
  // The other account's name is kept only with the result that reports it.
  if (result != kFwOtherAccount) m_strOtherAccount.clear();
  platform::Trace("[FwUpdate] upload to %s: status %d, result %d (%s)", m_cgi.GetHostId().c_str(),
                  m_nUploadStatus, result, FailureName(m_eUploadFailure));
  return result;
}

EFwPoll CFwUpdateFlow::Poll() {
  // The budget is spent before asking. Starting at 1000, calls 1 to 999 leave 999 down to 1 and
  // poll; call 1000 reaches 0 and gives up without asking. Later calls would go negative, so the
  // budget is pinned at 0 and they give up too.
  if (--m_nPollBudget <= 0) {
    m_nPollBudget = 0;
    platform::Trace("[FwUpdate] %s: no end of the update after %d polls", m_cgi.GetHostId().c_str(),
                    kPollBudget - 1);
    return EFwPoll::kGaveUp;
  }
  const int progress = m_cgi.FwUpdateGet(m_nUpdateStatus);
  if (progress < 0) {
    // A negative progress while the portal answered is a failed update, and it reads as kRejected.
    m_ePollFailure = m_cgi.GetLastFailure() == CgiFailure::kNone ? EFwFailure::kRejected : FwFailureOf(m_cgi);
    platform::Trace("[FwUpdate] %s: the update failed (status %d, %s)", m_cgi.GetHostId().c_str(),
                    m_nUpdateStatus, FailureName(m_ePollFailure));
    return EFwPoll::kFailed;
  }
  m_ePollFailure = EFwFailure::kNone;
  // A server that reports more than all of it has finished.
  m_nProgress = progress > 100 ? 100 : progress;
  return m_nProgress == 100 ? EFwPoll::kFinished : EFwPoll::kRunning;
}

bool CFwUpdateFlow::Logout() {
  if (m_bLoggedOut) return m_bLogoutOk;
  // Marked before the call, so a logout that fails is not retried. Later calls, the destructor's
  // included, return this first result.
  m_bLoggedOut = true;
  m_bLogoutOk = m_cgi.Logout() == 1;
  platform::Trace("[FwUpdate] portal logout of %s: %s", m_cgi.GetHostId().c_str(),
                  m_bLogoutOk ? "done" : "not confirmed");
  return m_bLogoutOk;
}

}  // namespace quorvix
