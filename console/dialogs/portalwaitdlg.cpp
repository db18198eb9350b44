// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/dialogs/portalwaitdlg.h"

#include "common/langstring.h"

namespace quorvix {
// Keeps a reference to the worker, so the worker must outlive the dialog. When the worker's
// busyChanged reports false, the dialog ends with IDOK.
CPortalWaitDlg::CPortalWaitDlg(int fontSize, const QString& fontFace, QWidget* owner, int textId,
                               const CPortalWorker& worker)
    : CBaseDlg(fontSize, fontFace, kTemplateId, owner), m_worker(worker), m_nTextId(textId) {
  // A title but no close box: the dialog ends with the call.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  m_pText = new QLabel(this);
  SetDlgCtrlID(m_pText, kTextId);
  m_pText->setTextFormat(Qt::PlainText);
  ContentLayout()->addWidget(m_pText);
  m_pProgress = new QProgressBar(this);
  SetDlgCtrlID(m_pProgress, kProgressId);
  m_pProgress->setTextVisible(false);
  // Busy: the bar runs while the server is asked, however long it takes.
  m_pProgress->setRange(0, 0);
  m_pProgress->setMinimumWidth(DialogUnits().ToPixelsX(180));
  m_pProgress->setFixedHeight(DialogUnits().ToPixelsY(10));
  ContentLayout()->addWidget(m_pProgress);
  connect(&worker, &CPortalWorker::busyChanged, this, [this](bool busy) {
    if (!busy) EndDialog(IDOK);
  });
}

int CPortalWaitDlg::DoModal() {
  // If the worker is already idle, its busyChanged(false) has already been emitted and would never
  // come again, so the dialog returns IDOK without being shown.
  if (!m_worker.IsBusy()) return IDOK;
  return CBaseDlg::DoModal();
}

bool CPortalWaitDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  setWindowTitle(LoadLangString(textid::kFwUpdateCaption));
  m_pText->setText(LoadLangString(m_nTextId));
  m_pProgress->setAccessibleName(m_pText->text());
  return false;
}

void RunPortalCall(QWidget* owner, int fontSize, const QString& fontFace, int textId, CPortalWorker& portal,
                   std::function<void(CCtrlCgi&)> job) {
  // The job is posted before the dialog is built. PostJob marks the worker busy straight away on
  // this thread, so DoModal sees IsBusy as true. The job's completion is queued to this thread and
  // is handled only inside the dialog's event loop, after the connection has been made, so it
  // cannot be missed.
  portal.Post(std::move(job));
  CPortalWaitDlg wait(fontSize, fontFace, owner, textId, portal);
  wait.DoModal();
}

}  // namespace quorvix
