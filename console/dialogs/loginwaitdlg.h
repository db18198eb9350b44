// SPDX-License-Identifier: GPL-3.0-or-later
// CLoginWaitDlg: the account check of one server. It asks the kernel to check the user name and
// password through the discovery service and runs a progress bar until the server answers or the
// tick budget is spent (100 ticks of 100 ms, about 10 s, is what the main view gives). Its
// Cancel button never becomes usable; Escape gives up like running out of time.
//
//   CLoginWaitDlg check(kernel, index, user, password, 100, app.GetUIFontSize(), app.GetUIFontFace(), view);
//   switch (check.DoModal()) {
//     case kNasLoginAccepted: ...                 // 0
//     case kNasLoginBlocked: ...                  // 3: this computer's address is blocked
//     default: ...                                 // rejected, or IDCANCEL (2): no answer in time
//   }
//
// The dialog holds the kernel's task-result callback from its start until the answer comes or the
// dialog ends, whichever is first: an answer that comes later reaches nobody. Only the answer to
// this check counts (this server, this user name and password), not a late one to an earlier
// check. The request itself is written on a thread of its own (CRequestThread).
#pragma once

#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <string>

#include "console/dialogs/requestthread.h"
#include "widgets/basedlg.h"

namespace quorvix {

class CNasKernel;

class CLoginWaitDlg : public CBaseDlg {
  Q_OBJECT

 public:
  static constexpr int kTemplateId = 238;
  static constexpr int kProgressId = 1078;
  static constexpr int kCancelId = 1159;
  static constexpr int kTickMs = 100;
  static constexpr int kRange = 100;

  // `serverIndex` is the server's index in the kernel's list now; the password is wiped when
  // the dialog goes.
  CLoginWaitDlg(CNasKernel& kernel, int serverIndex, const QString& userName, const QString& password,
                int tickBudget, int fontSize, const QString& fontFace, QWidget* parent = nullptr);
  ~CLoginWaitDlg() override;

  // The answer's task result; -1 while none came.
  int GetResult() const { return m_nResult.load(); }
  bool IsDone() const { return m_bDone.load(); }
  // Whether the dialog holds the kernel's task-result callback.
  bool IsRegistered() const { return m_bRegistered.load(); }
  int GetPosition() const { return m_nPosition; }
  int GetRemainingTicks() const { return m_nBudget; }

 protected:
  bool OnInitDialog() override;
  // The dialog has no OK button: Enter does nothing.
  void OnOK() override {}
  // Escape gives up: IDCANCEL, whatever has come.
  void OnCancel() override;

 private:
  // The kernel's feedback thread: only the result and the done flag are written.
  static void OnTaskResult(void* pUser, int nResult, const std::string& strHostId, const std::string& strUser,
                           const std::string& strPassword);
  void OnTick();
  void Finish();
  void Unregister();

  CNasKernel& m_kernel;
  const int m_nServerIndex;
  // The server, user name and password of this check; written before the callback is
  // registered and only read afterwards, also by the feedback thread.
  std::string m_strHostId;
  std::string m_strUser;
  std::string m_strPassword;
  int m_nBudget;
  int m_nPosition = 0;
  bool m_bNotSent = false;  // the request never reached the service: nothing will answer
  std::atomic<int> m_nResult{-1};
  std::atomic<bool> m_bDone{false};
  std::atomic<bool> m_bRegistered{false};
  QTimer m_timer;
  QProgressBar* m_pProgress;
  QPushButton* m_pCancel;
  CRequestThread m_request;
};

}  // namespace quorvix
