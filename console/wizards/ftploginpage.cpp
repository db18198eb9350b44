// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/wizards/ftploginpage.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "common/langstring.h"
#include "console/wizards/webfolderwizard.h"

namespace quorvix {

// Button ids 0 and 1 equal the m_nLogonMode values: 0 "Log in as", 1 anonymous.
CFTPLoginPage::CFTPLoginPage() : CBasePropPage(kTemplateId) {
  const CDialogUnits dlu = DialogUnits();
  m_pPrompt = new QLabel(this);
  m_pPrompt->setWordWrap(true);
  m_pPrompt->setTextFormat(Qt::PlainText);
  m_pLoginAs = new QRadioButton(this);
  m_pAnonymous = new QRadioButton(this);
  m_pUser = new QLineEdit(this);
  m_pNote = new QLabel(this);
  m_pNote->setWordWrap(true);
  m_pNote->setTextFormat(Qt::PlainText);
  auto* group = new QButtonGroup(this);
  group->addButton(m_pLoginAs, 0);
  group->addButton(m_pAnonymous, 1);
  SetDlgCtrlID(m_pPrompt, IDC_PROMPT);
  SetDlgCtrlID(m_pLoginAs, IDC_LOGIN_AS);
  SetDlgCtrlID(m_pAnonymous, IDC_ANONYMOUS);
  SetDlgCtrlID(m_pUser, IDC_USER);
  SetDlgCtrlID(m_pNote, IDC_NOTE);
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(dlu.ToPixelsX(6));
  grid->setVerticalSpacing(dlu.ToPixelsY(6));
  grid->addWidget(m_pPrompt, 0, 0, 1, 2);
  grid->addWidget(m_pLoginAs, 1, 0);
  grid->addWidget(m_pUser, 1, 1);
  grid->addWidget(m_pAnonymous, 2, 0, 1, 2);
  grid->addWidget(m_pNote, 3, 0, 1, 2);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(4, 1);
  setMinimumSize(dlu.ToPixels(300, 130));
  // In an exclusive group, choosing Anonymous unchecks "Log in as", so this toggled signal fires
  // for either choice.
  connect(m_pLoginAs, &QRadioButton::toggled, this, &CFTPLoginPage::Refresh);
  connect(m_pUser, &QLineEdit::textChanged, this, &CFTPLoginPage::Refresh);
}

// The prompt names the address from the web site page. The radio is set from the stored
// m_nLogonMode, so a repeated init keeps the earlier choice and the first one starts anonymous.
bool CFTPLoginPage::OnInitDialog() {
  auto* wizard = qobject_cast<CWebFolderWizard*>(GetSheet());
  m_strLogonPrompt =
      LoadLangString(textid::kFtpLogonPrompt, wizard ? wizard->GetWebSitePage().m_strWebSite : QString());
  m_pPrompt->setText(m_strLogonPrompt);
  m_pLoginAs->setText(LoadLangString(textid::kLoginAs));
  m_pAnonymous->setText(LoadLangString(textid::kAnonymousLogon));
  m_pNote->setText(LoadLangString(textid::kPasswordPromptNote));
  m_pUser->setAccessibleName(m_pLoginAs->text());
  (m_nLogonMode == 0 ? m_pLoginAs : m_pAnonymous)->setChecked(true);
  Refresh();
  return true;
}

void CFTPLoginPage::OnWizardButtonsUpdated() {
  Refresh();
}

// The mode is read from the radio on every call. Example: "Log in as" with an empty name blocks
// Next, while anonymous with an empty name leaves it enabled.
void CFTPLoginPage::Refresh() {
  m_nLogonMode = m_pLoginAs->isChecked() ? 0 : 1;
  m_pUser->setEnabled(m_nLogonMode == 0);
  // Only the active page touches the sheet's buttons; the edit's enabled state is still kept up to
  // date.
  if (!GetSheet() || GetSheet()->GetActivePage() != this) return;
  const bool blocked = m_nLogonMode == 0 && m_pUser->text().isEmpty();
  GetSheet()->EnableWizardButtons(blocked ? 0 : PSWIZB_NEXT, PSWIZB_NEXT);
}

// The name is stored even in anonymous mode; readers use it only when m_nLogonMode is 0, as the
// folder name page does.
bool CFTPLoginPage::OnKillActive() {
  m_strFtpUser = m_pUser->text();
  return true;
}

}  // namespace quorvix
