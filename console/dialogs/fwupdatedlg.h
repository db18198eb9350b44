// SPDX-License-Identifier: GPL-3.0-or-later
// CFWUpdateDlg: follows the firmware update on the server, a poll a second, with a progress bar
// and its percentage. It ends with IDOK when the update reaches 100 %, with IDCANCEL when the
// update failed, an answer was not valid, the poll budget was spent or the user pressed Escape.
// Each poll runs on the flow's portal worker, so the window keeps painting while the server is
// slow to answer.
//
//   CFWUpdateDlg dlg(size, face, view, &portal, &flow);
//   dlg.DoModal() == IDOK ? restarting : failed;
#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include "common/fwupdateflow.h"
#include "console/dialogs/portalworker.h"
#include "widgets/basedlg.h"

namespace quorvix {

class CFWUpdateDlg : public CBaseDlg {
  Q_OBJECT

 public:
  static constexpr int kTemplateId = 455;
  static constexpr int kStatusId = 1175;
  static constexpr int kProgressId = 1178;
  static constexpr int kPercentId = 1179;

  // portal: the worker that runs the flow's calls; flow: the flow polled. Neither is owned; both
  // outlive the dialog. Null polls nothing (the dialog then waits unended).
  CFWUpdateDlg(int fontSize, const QString& fontFace, QWidget* owner, CPortalWorker* portal,
               CFwUpdateFlow* flow);
  ~CFWUpdateDlg() override;

  QProgressBar* GetProgress() const { return m_pProgress; }
  QLabel* GetPercent() const { return m_pPercent; }
  // Polls made so far.
  int GetPollCount() const { return m_nPolls; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override {}
  // Escape ends the dialog like a failed update; a poll on its way is waited for first.
  void OnCancel() override;

 private:
  void OnTick();
  void OnPolled(EFwPoll poll);

  CPortalWorker* const m_pPortal;
  CFwUpdateFlow* const m_pFlow;
  QLabel* m_pStatus;
  QProgressBar* m_pProgress;
  QLabel* m_pPercent;
  QTimer m_timer;
  int m_nPolls = 0;
  bool m_bCancelled = false;
  bool m_bPolling = false;  // a poll is on its way
};

}  // namespace quorvix
