// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/wizards/netdriveloginpage.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <memory>

#include "common/commfunc.h"
#include "common/ctrlcgi.h"
#include "common/langstring.h"
#include "common/settingspinstore.h"
#include "common/shares/shareaccount.h"
#include "common/shares/smbconnections.h"
#include "console/wizards/netdrivewizard.h"
#include "console/wizards/shareselpage.h"
#include "console/wizards/shareworker.h"
#include "console/wizards/websitepage.h"
#include "platform/trace.h"
#include "widgets/basepropsheet.h"

namespace quorvix {

// Overwrites every character with NUL and then empties the string, so the old characters are
// replaced before the text is dropped; an empty text stays empty.
void WipePassword(QString& text) {
  text.fill(QChar(0));
  text.clear();
}

// The prompt spans both grid columns; the user and password rows sit under it, and the wait text
// and busy bar sit below them. The wait widgets stay hidden until SetWaiting(true). Both edits
// re-run UpdateNext on every change, so Next follows what has been typed.
CNetDriveLoginPage::CNetDriveLoginPage() : CBasePropPage(kTemplateId) {
  const CDialogUnits dlu = DialogUnits();
  m_pPrompt = new QLabel(this);
  m_pUserLabel = new QLabel(this);
  m_pPasswordLabel = new QLabel(this);
  m_pUser = new QLineEdit(this);
  m_pPassword = new QLineEdit(this);
  m_pPassword->setEchoMode(QLineEdit::Password);
  m_pWaitText = new QLabel(this);
  m_pWaitBar = new QProgressBar(this);
  m_pWaitBar->setRange(0, 0);  // busy: the time the server takes is not known
  m_pWaitBar->setTextVisible(false);
  SetDlgCtrlID(m_pPrompt, IDC_PROMPT);
  SetDlgCtrlID(m_pUserLabel, IDC_USER_LABEL);
  SetDlgCtrlID(m_pPasswordLabel, IDC_PASSWORD_LABEL);
  SetDlgCtrlID(m_pUser, IDC_USER);
  SetDlgCtrlID(m_pPassword, IDC_PASSWORD);
  for (QLabel* label : {m_pPrompt, m_pUserLabel, m_pPasswordLabel, m_pWaitText})
    label->setTextFormat(Qt::PlainText);
  m_pUserLabel->setBuddy(m_pUser);
  m_pPasswordLabel->setBuddy(m_pPassword);

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(dlu.ToPixelsX(6));
  grid->setVerticalSpacing(dlu.ToPixelsY(6));
  grid->addWidget(m_pPrompt, 0, 0, 1, 2);
  grid->addWidget(m_pUserLabel, 1, 0);
  grid->addWidget(m_pUser, 1, 1);
  grid->addWidget(m_pPasswordLabel, 2, 0);
  grid->addWidget(m_pPassword, 2, 1);
  grid->addWidget(m_pWaitText, 3, 0, 1, 2);
  grid->addWidget(m_pWaitBar, 4, 0, 1, 2);
  // The empty stretching row 5 keeps the rows at the top when the page is taller than its
  // contents.
  grid->setRowStretch(5, 1);
  grid->setColumnStretch(1, 1);
  m_pUser->setMinimumWidth(dlu.ToPixelsX(160));
  setMinimumSize(dlu.ToPixels(300, 130));
  m_pWaitText->hide();
  m_pWaitBar->hide();
  connect(m_pUser, &QLineEdit::textChanged, this, &CNetDriveLoginPage::UpdateNext);
  connect(m_pPassword, &QLineEdit::textChanged, this, &CNetDriveLoginPage::UpdateNext);
}

// The stored copy of the accepted password is wiped with the page.
CNetDriveLoginPage::~CNetDriveLoginPage() {
  WipePassword(m_strUserPwd);
}

bool CNetDriveLoginPage::OnInitDialog() {
  m_pPrompt->setText(LoadLangString(textid::kEnterUserAndPassword));
  m_pUserLabel->setText(LoadLangString(textid::kUsernameLabel));
  m_pPasswordLabel->setText(LoadLangString(textid::kPasswordLabel));
  m_pWaitText->setText(LoadLangString(textid::kConnectingPleaseWait));
  // Accessible names are copied from the label texts, so they must be set after those texts are
  // loaded.
  m_pUser->setAccessibleName(m_pUserLabel->text());
  m_pPassword->setAccessibleName(m_pPasswordLabel->text());
  m_pWaitBar->setAccessibleName(m_pWaitText->text());
  return true;
}

void CNetDriveLoginPage::OnWizardButtonsUpdated() {
  UpdateNext();
}

void CNetDriveLoginPage::UpdateNext() {
  // Only the active page may set the sheet's buttons; a page in the background leaves them alone.
  if (!GetSheet() || GetSheet()->GetActivePage() != this) return;
  const bool ready = !m_bWaiting && !m_pUser->text().isEmpty() && !m_pPassword->text().isEmpty();
  // Next is enabled only when no check is running and both fields have text. The mask PSWIZB_NEXT
  // leaves every other button as it is.
  GetSheet()->EnableWizardButtons(ready ? PSWIZB_NEXT : 0, PSWIZB_NEXT);
}

// While the portal answers, both edits are disabled and the wait text, bar and busy cursor show.
// UpdateNext then disables Next because m_bWaiting is set.
void CNetDriveLoginPage::SetWaiting(bool waiting) {
  m_bWaiting = waiting;
  m_pUser->setEnabled(!waiting);
  m_pPassword->setEnabled(!waiting);
  m_pWaitText->setVisible(waiting);
  m_pWaitBar->setVisible(waiting);
  setCursor(waiting ? Qt::BusyCursor : Qt::ArrowCursor);
  UpdateNext();
}

int CNetDriveLoginPage::OnWizardNext() {
  // Next takes two passes. The first press starts the check and returns -1, so the page stays.
  // OnLoginDone stores the jump and presses Next again; this branch returns it and resets it to
  // -1, so a later Next starts a fresh check.
  if (m_nAcceptedJump >= 0) {
    // The portal has accepted the account: move on.
    const int jump = m_nAcceptedJump;
    m_nAcceptedJump = -1;
    return jump;
  }
  if (m_bWaiting) return -1;
  auto* wizard = qobject_cast<CNetDriveWizard*>(GetSheet());
  if (!wizard) return -1;
  m_strUserName = m_pUser->text();
  // The previous password is overwritten before the new one replaces it.
  WipePassword(m_strUserPwd);
  m_strUserPwd = m_pPassword->text();

  // The job's data is shared by the worker and the UI callback; each holds the shared pointer, so
  // it lives until the later of the two is done. Its destructor zeroes its copy of the password.
  struct T_LOGIN {
    std::string strHostId;
    std::u16string strUrl, strUser, strPassword;
    bool bAccepted = false;
    std::vector<T_CONNECTION> vecConnections;
    ~T_LOGIN() { std::fill(strPassword.begin(), strPassword.end(), u'\0'); }
  };
  auto login = std::make_shared<T_LOGIN>();
  login->strHostId = wizard->GetHostId().toStdString();
  login->strUrl = wizard->GetPortalUrl().toStdU16String();
  login->strUser = m_strUserName.toStdU16String();
  login->strPassword = m_strUserPwd.toStdU16String();
  platform::Trace("[CNetDriveLoginPage] portal login at %s", qUtf8Printable(wizard->GetPortalUrl()));
  SetWaiting(true);
  RunShareJob(
      this,
      [login] {
        CSettingsPinStore pins;
        CCtrlCgi ctrlCgi(login->strHostId, &pins);
        // Only a result of 1 counts as accepted. The copied password is zeroed straight after the
        // call, whether the account was accepted or refused.
        login->bAccepted = ctrlCgi.Login(login->strUrl, login->strUser, login->strPassword) == 1;
        std::fill(login->strPassword.begin(), login->strPassword.end(), u'\0');
        if (!login->bAccepted) return;
        ctrlCgi.Logout();  // the wizard needs no portal session after the check
        // The SMB connections are read only for an accepted account.
        EnumConnections(login->vecConnections);
      },
      [this, login] {
        // The connections reach the wizard only while the page still belongs to a CNetDriveWizard.
        if (auto* w = qobject_cast<CNetDriveWizard*>(GetSheet())) w->m_vecConnections = login->vecConnections;
        OnLoginDone(login->bAccepted);
      });
  // The page always stays here; OnLoginDone decides the next move.
  return -1;
}

void CNetDriveLoginPage::OnLoginDone(bool accepted) {
  SetWaiting(false);
  auto* wizard = qobject_cast<CNetDriveWizard*>(GetSheet());
  if (!wizard) return;
  // For a refused account the stored password is wiped and m_nAcceptedJump stays -1, so the next
  // Next runs a new check.
  if (!accepted) {
    WipePassword(m_strUserPwd);
    WizardMessage(this, LoadLangString(textid::kAuthenticationFailed));
    m_pPassword->setFocus();
    return;
  }
  // Straight to the share selection unless another account holds a mount of this server.
  const bool other = !FindOtherUserConnection(wizard->m_vecConnections, wizard->GetWebAddress().toStdString(),
                                              m_strUserName.toStdString())
                          .empty();
  // If the list holds a mount of this web address by any other user name, 0 lets the sheet go on
  // to the next page in order, the account check. Otherwise the jump skips to the share selection.
  m_nAcceptedJump = other ? 0 : MapWizardPage(CShareSelPage::kTemplateId);
  // Pressing Next re-enters OnWizardNext, which now returns the stored jump.
  GetSheet()->PressButton(PSWIZB_NEXT);
}

}  // namespace quorvix
