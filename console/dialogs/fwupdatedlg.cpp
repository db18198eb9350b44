// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/dialogs/fwupdatedlg.h"

#include <QHBoxLayout>

#include "common/langstring.h"
#include "platform/trace.h"

namespace quorvix {

// The timer is single-shot at the flow's poll period. OnInitDialog starts it only when both portal
// and flow were given.
CFWUpdateDlg::CFWUpdateDlg(int fontSize, const QString& fontFace, QWidget* owner, CPortalWorker* portal,
                           CFwUpdateFlow* flow)
    : CBaseDlg(fontSize, fontFace, kTemplateId, owner), m_pPortal(portal), m_pFlow(flow) {
  // No buttons and no system menu: the update's end ends the dialog.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  const CDialogUnits dlu = DialogUnits();
  m_pStatus = new QLabel(this);
  SetDlgCtrlID(m_pStatus, kStatusId);
  m_pStatus->setTextFormat(Qt::PlainText);
  ContentLayout()->addWidget(m_pStatus);
  auto* row = new QHBoxLayout;
  row->setSpacing(dlu.ToPixelsX(4));
  m_pProgress = new QProgressBar(this);
  SetDlgCtrlID(m_pProgress, kProgressId);
  m_pProgress->setTextVisible(false);
  m_pProgress->setMinimumWidth(dlu.ToPixelsX(180));
  m_pProgress->setFixedHeight(dlu.ToPixelsY(10));
  m_pPercent = new QLabel(this);
  SetDlgCtrlID(m_pPercent, kPercentId);
  m_pPercent->setTextFormat(Qt::PlainText);
  // The percentage label is sized for its widest text, "100 %", plus 2 pixels, so a growing number
  // never shifts the bar.
  m_pPercent->setMinimumWidth(m_pPercent->fontMetrics().horizontalAdvance(QStringLiteral("100 %")) + 2);
  m_pPercent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row->addWidget(m_pProgress, 1);
  row->addWidget(m_pPercent);
  ContentLayout()->addLayout(row);
  m_timer.setSingleShot(true);
  m_timer.setInterval(CFwUpdateFlow::kPollPeriodMs);
  connect(&m_timer, &QTimer::timeout, this, &CFWUpdateDlg::OnTick);
}

CFWUpdateDlg::~CFWUpdateDlg() = default;

bool CFWUpdateDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  setWindowTitle(LoadLangString(textid::kFwUpdateCaption));
  m_pStatus->setText(LoadLangString(textid::kFwUpdateStatus));
  m_pProgress->setAccessibleName(m_pStatus->text());
  m_pProgress->setRange(0, 100);
  m_pProgress->setValue(0);
  m_pPercent->setText(QStringLiteral("0 %"));
  // Without a portal or a flow no poll is ever made, and the dialog stays open until Escape.
  if (m_pPortal && m_pFlow) m_timer.start();
  return false;
}

// The next poll a period after the last answer, so polls never overlap on a slow server.
void CFWUpdateDlg::OnTick() {
  // The flow is copied so the worker's lambda does not capture the dialog. m_bPolling is set
  // before the post so that OnCancel knows to wait for the answer.
  CFwUpdateFlow* flow = m_pFlow;
  ++m_nPolls;
  m_bPolling = true;
  m_pPortal->Post<EFwPoll>(
      this, [flow](CCtrlCgi&) { return flow->Poll(); }, [this](EFwPoll poll) { OnPolled(poll); });
}

void CFWUpdateDlg::OnPolled(EFwPoll poll) {
  m_bPolling = false;
  // Escape was pressed while this poll was on its way. The dialog ends with IDCANCEL whatever the
  // poll answered.
  if (m_bCancelled) {
    EndDialog(IDCANCEL);
    return;
  }
  switch (poll) {
    case EFwPoll::kFinished:
      EndDialog(IDOK);
      return;
    case EFwPoll::kFailed:
    case EFwPoll::kGaveUp:
      EndDialog(IDCANCEL);
      return;
    case EFwPoll::kRunning:
      break;
  }
  // The label and bar change only when the value moves; a progress of 42 shows "42 %".
  const int progress = m_pFlow->GetProgress();
  if (progress != m_pProgress->value()) {
    m_pPercent->setText(QString::asprintf("%d %%", progress));
    m_pProgress->setValue(progress);
  }
  // The next poll is scheduled only after a running answer, so polls never overlap.
  m_timer.start();
}

void CFWUpdateDlg::OnCancel() {
  platform::Trace("[CFWUpdateDlg] ended by the user after %d polls", m_nPolls);
  // Stopping the timer keeps a new poll from starting after Escape.
  m_timer.stop();
  m_bCancelled = true;
  // A poll on its way is waited for: the dialog ends when it has answered (OnPolled).
  if (!m_bPolling) EndDialog(IDCANCEL);
}

}  // namespace quorvix
