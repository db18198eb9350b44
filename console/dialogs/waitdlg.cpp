// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/dialogs/waitdlg.h"

#include <algorithm>

#include "platform/trace.h"

namespace quorvix {
namespace {}  // namespace

// The range is clamped to at least 1, which keeps the modulo in OnTick away from zero and gives
// the bar a range that is not empty.
CWaitDlg::CWaitDlg(int fontSize, const QString& fontFace, QWidget* owner, int range, int captionId)
    : CBaseDlg(fontSize, fontFace, kTemplateId, owner),
      m_nRange(std::max(1, range)),
      m_nCaptionId(captionId) {
  // A title but no close box: the wait ends by itself or through Cancel.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  m_pProgress = new QProgressBar(this);
  SetDlgCtrlID(m_pProgress, kProgressId);
  m_pProgress->setTextVisible(false);
  m_pProgress->setMinimumWidth(DialogUnits().ToPixelsX(180));
  m_pProgress->setFixedHeight(DialogUnits().ToPixelsY(10));
  ContentLayout()->addWidget(m_pProgress);
  m_pCancel = AddDlgButton(kCancelId, LoadLangString(textid::kCancel));
  m_pCancel->setEnabled(false);
  m_pCancel->setAutoDefault(false);
  m_timer.setInterval(kTickMs);
  connect(&m_timer, &QTimer::timeout, this, &CWaitDlg::OnTick);
}

CWaitDlg::~CWaitDlg() = default;

// Only a flag is set here; the timer's next tick ends the dialog, so a handler can call this while
// the dialog is running.
void CWaitDlg::Finish() {
  m_bFinish = true;
}

// Focus moves to Cancel because OnInitDialog gave focus to nothing.
void CWaitDlg::EnableCancel() {
  m_pCancel->setEnabled(true);
  m_pCancel->setFocus();
}

bool CWaitDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  const QString caption = LoadLangString(m_nCaptionId);
  setWindowTitle(caption);
  m_pProgress->setAccessibleName(caption);
  m_pCancel->setText(LoadLangString(textid::kCancel));
  // Position and remaining ticks are reset each time the dialog opens.
  m_nPosition = 0;
  m_nRemaining = m_nRange;
  m_pProgress->setRange(0, m_nRange);
  m_pProgress->setValue(0);
  m_timer.start();
  return false;  // nothing to focus until Cancel is usable
}

void CWaitDlg::OnCommand(int id) {
  if (id == kCancelId) Finish();
}

void CWaitDlg::OnTick() {
  // Every end goes through this branch with IDCANCEL. With range 3: tick 1 leaves remaining at 2
  // and position at 1, tick 2 leaves them at 1 and 2, and tick 3 sees fewer than 2 remaining and
  // closes, so the dialog closes at tick number `range`.
  if (m_bFinish || m_nRemaining < 2) {
    m_timer.stop();
    EndDialog(IDCANCEL);
    return;
  }
  --m_nRemaining;
  // The position runs from 1 to the range and then wraps: with range 3 it goes 1, 2, 3, 1, since 3
  // % 3 + 1 = 1.
  m_nPosition = m_nPosition % m_nRange + 1;
  m_pProgress->setValue(m_nPosition);
}

}  // namespace quorvix
