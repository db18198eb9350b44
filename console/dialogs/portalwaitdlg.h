// SPDX-License-Identifier: GPL-3.0-or-later
// CPortalWaitDlg: the small dialog that shows while one call to a server's web portal runs on a
// worker (the firmware update's login and logout): a line that says what runs and a busy bar. It
// closes by itself when the worker's calls have returned; Enter, Escape and the close box do
// nothing, since a call cannot be taken back once it is on its way.
//
//   portal.Post([&flow](CCtrlCgi&) { flow.Logout(); });
//   CPortalWaitDlg wait(size, face, owner, textid::kPortalLoggingOut, portal);
//   wait.DoModal();              // returns at once (without showing) when the calls are done already
#pragma once

#include <QLabel>
#include <QProgressBar>

#include "console/dialogs/portalworker.h"
#include "widgets/basedlg.h"

namespace quorvix {

class CPortalWaitDlg : public CBaseDlg {
  Q_OBJECT

 public:
  static constexpr int kTemplateId = 238;  // the wait dialog's look
  static constexpr int kTextId = 1077;
  static constexpr int kProgressId = 1078;

  // Shows `textId` (caption: "Update") until `worker` has no call outstanding.
  CPortalWaitDlg(int fontSize, const QString& fontFace, QWidget* owner, int textId,
                 const CPortalWorker& worker);

  // IDOK once the call has returned.
  int DoModal();

 protected:
  bool OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}

 private:
  const CPortalWorker& m_worker;
  const int m_nTextId;
  QLabel* m_pText;
  QProgressBar* m_pProgress;
};

// Runs `job` on `portal` while the wait dialog shows `textId` over `owner`; returns when it has.
void RunPortalCall(QWidget* owner, int fontSize, const QString& fontFace, int textId, CPortalWorker& portal,
                   std::function<void(CCtrlCgi&)> job);

}  // namespace quorvix
