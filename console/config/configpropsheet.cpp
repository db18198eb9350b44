// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/config/configpropsheet.h"

#include <QPushButton>

#include "common/langstring.h"
#include "common/secrettext.h"
#include "console/config/confighostnamepage.h"
#include "console/config/confignetworkpage.h"
#include "console/config/configpwdpage.h"
#include "console/config/configtimezonepage.h"
#include "kernel/configstaging.h"
#include "kernel/naskernel.h"
#include "platform/trace.h"
#include "protocol/textfield.h"
#include "widgets/messagebox.h"

namespace quorvix {

// The sheet is tied for life to the server selected in the kernel at this moment: m_strHostId is
// const, and every lookup, request and event check goes through it, so selecting another server
// while the sheet is open does not move the sheet.
CConfigPropSheet::CConfigPropSheet(CNasKernel& kernel, const QString& userName, const QString& password,
                                   int displayClass, QWidget* owner)
    : CBasePropSheet(textid::kConfigurationSheet, owner),
      m_kernel(kernel),
      m_strUserName(userName),
      m_strPassword(password),
      m_nDisplayClass(displayClass),
      m_strHostId(kernel.GetSelectedHostId()) {
  // The pages in the sheet's order, one line each.
  m_vecConfigPages.push_back(std::make_unique<CConfigHostNamePage>(*this));
  m_vecConfigPages.push_back(std::make_unique<CConfigPwdPage>(*this));
  // The date and time page needs the network page's DNS and gateway checks when it validates an
  // NTP server. Moving the unique_ptrs into the vector leaves both objects where they are, so the
  // pointer stays good for the sheet's life.
  auto timeZonePage = std::make_unique<CConfigTimeZonePage>(*this);
  auto networkPage = std::make_unique<CConfigNetworkPage>(*this);
  timeZonePage->SetNetworkPage(networkPage.get());
  m_vecConfigPages.push_back(std::move(timeZonePage));
  m_vecConfigPages.push_back(std::move(networkPage));
  // The vector owns the pages and AddPage only gets their addresses, so the tab order is the
  // vector's order.
  for (const auto& page : m_vecConfigPages) AddPage(page.get());
}

CConfigPropSheet::~CConfigPropSheet() {
  WipeText(m_strPassword);
  WipeText(m_strPendingPassword);
}

// Kept for HandOverAndWait, whose wait dialog is built with this size and face; it is set before
// the base class runs the modal loop in which OK and Apply can fire.
int CConfigPropSheet::DoModalWithFont(int fontSize, const QString& fontFace) {
  // The wait dialog comes in the same font.
  m_nFontSize = fontSize;
  m_strFontFace = fontFace;
  return CBasePropSheet::DoModalWithFont(fontSize, fontFace);
}

// Out of range gives null: with four pages, index 4 or -1 returns nullptr.
CConfigPage* CConfigPropSheet::GetConfigPage(int index) const {
  return index >= 0 && index < GetConfigPageCount() ? m_vecConfigPages[static_cast<std::size_t>(index)].get()
                                                    : nullptr;
}

bool CConfigPropSheet::GetServer(T_NAS_CONF& out) const {
  // An empty host id means no server was selected when the sheet was made, and the kernel is not
  // asked.
  if (m_strHostId.empty()) return false;
  const int index = m_kernel.FindIndex(m_strHostId);
  // An event may move the server between the two calls: the copy must be of this server.
  return index >= 0 && m_kernel.GetNasConf(index, out) && ReadTextField(out.tInfo.szHostId) == m_strHostId;
}

bool CConfigPropSheet::OnInitDialog() {
  CBasePropSheet::OnInitDialog();
  if (QPushButton* ok = GetButton(IDOK)) ok->setText(LoadLangString(textid::kOk));
  if (QPushButton* cancel = GetButton(IDCANCEL)) cancel->setText(LoadLangString(textid::kCancel));
  if (QPushButton* apply = GetButton(ID_APPLY_NOW)) apply->setText(LoadLangString(textid::kApply));
  for (const auto& page : m_vecConfigPages) page->OnSheetInitDialog();
  // The server's clock runs on from now, when its record was last read.
  if (auto* timeZone = FindConfigPage<CConfigTimeZonePage>())
    timeZone->SetLastUpdate(QDateTime::currentDateTime());
  return true;
}

void CConfigPropSheet::OnNasUpdated(const QString& hostId) {
  // The wait ends only for this sheet's server, only while a wait dialog runs and nothing has
  // answered yet, so a late or foreign update changes no outcome. The pages hear of every update
  // and check the host id themselves.
  if (m_pWaitDlg && m_outcome == EOutcome::kWaiting && hostId.toStdString() == m_strHostId) {
    m_outcome = EOutcome::kUpdated;
    m_pWaitDlg->Finish();
  }
  for (const auto& page : m_vecConfigPages) page->OnNasUpdated(hostId);
}

void CConfigPropSheet::OnNasUpdateFail(const QString& hostId) {
  // A failure ends the wait the same way but is not passed on to the pages.
  if (m_pWaitDlg && m_outcome == EOutcome::kWaiting && hostId.toStdString() == m_strHostId) {
    m_outcome = EOutcome::kFailed;
    m_pWaitDlg->Finish();
  }
}

bool CConfigPropSheet::ValidateSheet() {
  for (const auto& page : m_vecConfigPages) {
    // Pages without changes are skipped. The loop stops at the first refusal, so the user sees one
    // message and that page, and later pages are not validated.
    if (!page->GetModified() || page->Validate()) continue;
    SetActivePage(page.get());
    return false;
  }
  return true;
}

bool CConfigPropSheet::SendAndWait() {
  std::string user = m_strUserName.toStdString();
  std::string password = SecretUtf8(m_strPassword);
  // Beginning needs a server selected in the kernel and a successful BeginConfigOf for the sheet's
  // host id; without both, no page's Apply is called.
  const bool begun = m_kernel.GetSelectedIndex() >= 0 && BeginConfigOf(m_kernel, m_strHostId, user, password);
  WipeText(password);
  bool staged = false;
  if (begun) {
    for (const auto& page : m_vecConfigPages) {
      // Apply comes first in the expression, so every modified page stages its part even after an
      // earlier page has already set staged.
      if (page->GetModified()) staged = page->Apply() || staged;
    }
  }
  if (!begun) {
    // The server has gone from the list: the change cannot be sent, and the user hears so
    // rather than seeing the sheet act as if it had been.
    platform::Trace("[ConfigPropSheet] Update config failed!!");
    m_outcome = EOutcome::kNotSent;
    ShowMessageBox(this, textid::kUpdateFailed);
    return false;
  }
  // When no modified page staged anything, no request is handed over and the pages are simply
  // cleared below.
  if (staged) {
    // A new administrator password becomes the sheet's own once the server has taken it.
    T_NAS_INFO request{};
    // The staged request is read back only to learn whether it carries a new administrator
    // password; the local copy is zeroed right after.
    if (m_kernel.GetStagedConfig(request) && (request.dwUpdateMask & kNasUpdPassword))
      m_strPendingPassword = QString::fromUtf8(ReadTextField(request.szNewPassword));
    explicit_bzero(&request, sizeof request);
    HandOverAndWait();
    // Only a reported update adopts the new password; after a refusal or a timeout the sheet keeps
    // sending the old one.
    if (m_outcome == EOutcome::kUpdated && !m_strPendingPassword.isEmpty()) {
      WipeText(m_strPassword);
      m_strPassword = m_strPendingPassword;
    }
    WipeText(m_strPendingPassword);
    // A failed hand-over keeps the pages modified. kFailed and kTimedOut go on and clear the pages
    // as a sent request does.
    if (m_outcome == EOutcome::kNotSent) {
      ShowMessageBox(this, textid::kUpdateFailed);
      return false;
    }
  }
  // Sent (or nothing to send): no page is modified any more.
  for (const auto& page : m_vecConfigPages) {
    page->OnChangesSent();
    page->SetModified(false);
  }
  return true;
}

void CConfigPropSheet::HandOverAndWait() {
  CWaitDlg wait(m_nFontSize, m_strFontFace, this, kWaitRange, textid::kConfigurationSheet);
  m_outcome = EOutcome::kWaiting;
  // The local dialog is the connection's context, so the connection goes with it. A hand-over that
  // failed ends the wait as kNotSent unless the server's answer already came.
  connect(&m_request, &CRequestThread::finished, &wait, [this, &wait](bool sent) {
    if (sent || m_outcome != EOutcome::kWaiting) return;
    m_outcome = EOutcome::kNotSent;
    wait.Finish();
  });
  // A refused Start (the trace names an earlier request still being handed over) ends here with
  // kNotSent and shows no wait dialog.
  if (!m_request.Start([&kernel = m_kernel] { return kernel.ApplyConfig(); })) {
    platform::Trace("[CConfigPropSheet] an earlier request is still being handed over");
    m_outcome = EOutcome::kNotSent;
    return;
  }
  m_pWaitDlg = &wait;
  wait.DoModal();
  m_pWaitDlg = nullptr;
  // Still waiting after the dialog closed means it ran out of its ticks with no answer.
  if (m_outcome == EOutcome::kWaiting) m_outcome = EOutcome::kTimedOut;
}

void CConfigPropSheet::OnApplyNow() {
  platform::Trace("[CConfigPropSheet] OnApply");
  if (!ValidateSheet()) return;
  SendAndWait();
}

void CConfigPropSheet::OnOK() {
  platform::Trace("[CConfigPropSheet] OnOK");
  // Apply is usable exactly while a page holds unsent changes.
  const QPushButton* apply = GetButton(ID_APPLY_NOW);
  // A disabled Apply means no page holds changes, and OK closes without validating or sending. A
  // refusal or a failed send keeps the sheet open.
  if (apply && apply->isEnabled()) {
    if (!ValidateSheet()) return;
    if (!SendAndWait()) return;
  }
  EndDialog(IDOK);
}

void CConfigPropSheet::OnCancel() {
  platform::Trace("[CConfigPropSheet] OnCancel");
  EndDialog(IDCANCEL);
}

}  // namespace quorvix
