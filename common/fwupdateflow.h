// SPDX-License-Identifier: GPL-3.0-or-later
// The firmware update of one server through its web portal, as both consoles run it: log in,
// upload the image, follow the update's progress a poll a second, log out. The desktop console
// shows it with dialogs, vantorix-cli on the terminal; the steps, the meaning of the portal's
// statuses and the outcomes are decided here.
//
//   CFwUpdateFlow flow(hostId, &pins);
//   if (flow.Login(u"http://192.168.1.20:8000", u"admin", password)) {
//     const int result = flow.Upload(u"/home/me/k30-2.1.img");    // kFwUploaded, kFwOtherAccount...
//     if (FwUploadFollowsUpdate(result)) {
//       while ((poll = flow.Poll()) == EFwPoll::kRunning) { show flow.GetProgress(); wait 1 s; }
//     }
//   }
//   flow.Logout();     // also after a failed login; the destructor does it when nobody did
//
// Every call blocks until the server has answered (or the transfer limits end the wait), so a
// window runs them on a worker thread. The object is used by one thread at a time: hand it to a
// worker for one call and take it back when that call has returned. One upload runs at a time
// in a process; a second one meanwhile fails with EFwFailure::kBusy and sends nothing.
#pragma once

#include <string>
#include <string_view>

#include "common/ctrlcgi.h"

namespace quorvix {

// What the upload ended in, as the upload dialog returns it. kFwUploadFailed is IDCANCEL.
inline constexpr int kFwUploaded = 100;
inline constexpr int kFwOtherAccount = 101;  // another account is updating the server already
inline constexpr int kFwSameVersion = 102;
inline constexpr int kFwNotValidImage = 103;
inline constexpr int kFwUploadFailed = 2;

// The result of an upload status (FwUpload): 0 uploaded, 10 another account, 4 and 12 not a
// valid image, 13 the same version, anything else (-1 included) failed.
int FwUploadResult(int status);
// Whether the update's progress is followed after an upload result (uploaded, or another
// account's update).
bool FwUploadFollowsUpdate(int result);

// Why a step of the flow failed; kNone when the portal answered.
enum class EFwFailure {
  kNone,
  kUnreachable,     // no route to the server, or its name did not resolve
  kRefused,         // the server refused the connection
  kTimedOut,        // no connection, or no progress, within the transfer limits
  kBroken,          // the connection broke before a whole answer came
  kBadAnswer,       // an answer came, but not a JSON one (or TLS could not be agreed)
  kKeyChanged,      // https: another key than the one pinned for the server
  kFileUnreadable,  // the image file cannot be read
  kBusy,            // another upload runs in this process
  kBadRequest,      // a text of the request cannot be sent
  kRejected,        // the portal answered, and said no (or gave a status the flow does not know)
};

// How a transport failure of the portal client's last call reads for the flow (kRejected when
// the portal answered).
EFwFailure FwFailureOf(const CCtrlCgi& cgi);

enum class EFwPoll {
  kRunning,   // progress below 100: poll again a second later
  kFinished,  // 100 %: the server restarts into the new firmware
  kFailed,    // update status 8, or no valid answer
  kGaveUp,    // the poll budget is spent
};

class CFwUpdateFlow {
 public:
  // The update dialog's budget: 1000, so at most 999 polls, one a second.
  static constexpr int kPollBudget = 1000;
  static constexpr int kPollPeriodMs = 1000;

  // hostId and pinStore as for CCtrlCgi (the store is not owned and must outlive the flow).
  CFwUpdateFlow(std::string_view hostId, CPinStore* pinStore);
  // Logs out when Login was called and Logout was not.
  ~CFwUpdateFlow();
  CFwUpdateFlow(const CFwUpdateFlow&) = delete;
  CFwUpdateFlow& operator=(const CFwUpdateFlow&) = delete;

  // The portal login; false (GetLoginFailure says why) when the portal did not let us in.
  bool Login(std::u16string_view baseUrl, std::u16string_view account, std::u16string_view password);
  EFwFailure GetLoginFailure() const { return m_eLoginFailure; }

  // Uploads the image: kFwUploaded, kFwOtherAccount, kFwSameVersion, kFwNotValidImage or
  // kFwUploadFailed (GetUploadFailure says why).
  int Upload(std::u16string_view filePath);
  // The status the portal gave (-1 when none), and for kFwOtherAccount the other account.
  int GetUploadStatus() const { return m_nUploadStatus; }
  const std::u16string& GetOtherAccount() const { return m_strOtherAccount; }
  EFwFailure GetUploadFailure() const { return m_eUploadFailure; }

  // One tick of the update's progress: spends one of the budget, then (unless it is spent)
  // asks the portal once. GetProgress holds the last progress read (0 to 100).
  EFwPoll Poll();
  int GetProgress() const { return m_nProgress; }
  int GetPollsLeft() const { return m_nPollBudget; }
  // The last poll's update status (8: the update failed) and why it failed, if it did.
  int GetUpdateStatus() const { return m_nUpdateStatus; }
  EFwFailure GetPollFailure() const { return m_ePollFailure; }

  // Ends the portal session; once (later calls return the first one's result).
  bool Logout();
  bool IsLoggedOut() const { return m_bLoggedOut; }

  // The portal client, for its transfer limits and diagnostics.
  CCtrlCgi& Cgi() { return m_cgi; }

 private:
  CCtrlCgi m_cgi;
  bool m_bLoginTried = false;
  bool m_bLoggedOut = false;
  bool m_bLogoutOk = false;
  EFwFailure m_eLoginFailure = EFwFailure::kNone;
  int m_nUploadStatus = -1;
  std::u16string m_strOtherAccount;
  EFwFailure m_eUploadFailure = EFwFailure::kNone;
  int m_nPollBudget = kPollBudget;
  int m_nProgress = 0;
  int m_nUpdateStatus = 0;
  EFwFailure m_ePollFailure = EFwFailure::kNone;
};

}  // namespace quorvix
