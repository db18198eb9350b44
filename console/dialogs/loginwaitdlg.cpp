// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/dialogs/loginwaitdlg.h"

#include <cstring>

#include "common/langstring.h"
#include "common/secrettext.h"
#include "kernel/naskernel.h"
#include "platform/trace.h"
#include "protocol/textfield.h"

namespace quorvix {

CLoginWaitDlg::CLoginWaitDlg(CNasKernel& kernel, int serverIndex, const QString& userName,
                             const QString& password, int tickBudget, int fontSize, const QString& fontFace,
                             QWidget* parent)
    : CBaseDlg(fontSize, fontFace, kTemplateId, parent),
      m_kernel(kernel),
      m_nServerIndex(serverIndex),
      m_strUser(userName.toStdString()),
      m_strPassword(SecretUtf8(password)),
      m_nBudget(tickBudget) {
  // What the request can carry (the record's fields), so the answer's echo compares equal.
  m_strUser.resize(Utf8PrefixLength(m_strUser, sizeof T_NAS_INFO::szUser - 1));
  const std::size_t keep = Utf8PrefixLength(m_strPassword, sizeof T_NAS_INFO::szPassword - 1);
  explicit_bzero(m_strPassword.data() + keep, m_strPassword.size() - keep);
  m_strPassword.resize(keep);
  // A title but no close box: the check ends by itself.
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
  connect(&m_timer, &QTimer::timeout, this, &CLoginWaitDlg::OnTick);
  connect(&m_request, &CRequestThread::finished, this, [this](bool sent) {
    if (sent) return;
    platform::Trace("[CLoginWaitDlg] the login check could not be handed to the service");
    m_bNotSent = true;
  });
}

CLoginWaitDlg::~CLoginWaitDlg() {
  m_timer.stop();
  Unregister();
  WipeText(m_strPassword);
}

bool CLoginWaitDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  const QString caption = LoadLangString(textid::kLogin);
  setWindowTitle(caption);
  m_pProgress->setAccessibleName(caption);
  m_pProgress->setRange(0, kRange);
  m_pProgress->setValue(0);
  m_nPosition = 0;
  m_timer.start();

  m_strHostId = m_kernel.GetString(m_nServerIndex, kNasFieldHostId);
  m_bRegistered = true;
  m_kernel.SetTaskResultCallback(&CLoginWaitDlg::OnTaskResult, this);
  // The request leaves from a thread of its own. It finds the server again by host id: the
  // list may have been re-sorted since the index was taken.
  const bool started =
      !m_strHostId.empty() && m_request.Start([&kernel = m_kernel, hostId = m_strHostId, user = m_strUser,
                                               password = m_strPassword]() mutable {
        const bool sent = kernel.Login(kernel.FindIndex(hostId), user, password);
        WipeText(password);
        return sent;
      });
  if (!started) {
    platform::Trace("[CLoginWaitDlg] no server at index %d to check", m_nServerIndex);
    m_bNotSent = true;
  }
  m_pCancel->setText(LoadLangString(textid::kCancel));
  return false;  // nothing to focus: Cancel is never usable
}

void CLoginWaitDlg::OnTaskResult(void* pUser, int nResult, const std::string& strHostId,
                                 const std::string& strUser, const std::string& strPassword) {
  auto* self = static_cast<CLoginWaitDlg*>(pUser);
  // Another server's answer, or the late answer to an earlier check (the service echoes the
  // account it was asked about), is not this check's.
  if (strHostId != self->m_strHostId) return;
  if ((!strUser.empty() && strUser != self->m_strUser) ||
      (!strPassword.empty() && strPassword != self->m_strPassword))
    return;
  self->m_nResult = nResult;
  // Unregistering from inside the callback does not wait for it.
  if (self->m_bRegistered.exchange(false)) self->m_kernel.SetTaskResultCallback(nullptr, nullptr);
  self->m_bDone = true;
}

void CLoginWaitDlg::OnTick() {
  if (m_bDone || m_bNotSent) {
    Finish();
    return;
  }
  if (--m_nBudget > 0) {
    m_nPosition = m_nPosition % kRange + 1;
    m_pProgress->setValue(m_nPosition);
  } else {
    Finish();
  }
}

void CLoginWaitDlg::Finish() {
  m_timer.stop();
  Unregister();
  const int result = m_nResult.load();
  EndDialog(result >= 0 ? result : IDCANCEL);
}

void CLoginWaitDlg::OnCancel() {
  m_timer.stop();
  Unregister();
  EndDialog(IDCANCEL);
}

void CLoginWaitDlg::Unregister() {
  // Waits for a call of the handler that is running now, so nothing touches this dialog later.
  if (m_bRegistered.exchange(false)) m_kernel.SetTaskResultCallback(nullptr, nullptr);
}

}  // namespace quorvix
