// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/wizards/foldernamepage.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QUrl>

#include "common/langstring.h"
#include "common/shares/netlocation.h"
#include "console/wizards/webfolderwizard.h"
#include "platform/trace.h"

namespace quorvix {

// The name edit drives the Finish button through UpdateFinish on every text change.
CFolderNamePage::CFolderNamePage() : CBasePropPage(kTemplateId) {
  const CDialogUnits dlu = DialogUnits();
  m_pIntro = new QLabel(this);
  m_pIntro->setWordWrap(true);
  m_pWebSite = new QLabel(this);
  m_pNameLabel = new QLabel(this);
  m_pName = new QLineEdit(this);
  m_pOpen = new QCheckBox(this);
  // Plain text, so an address or name containing markup shows literally.
  for (QLabel* label : {m_pIntro, m_pWebSite, m_pNameLabel}) label->setTextFormat(Qt::PlainText);
  m_pNameLabel->setBuddy(m_pName);
  SetDlgCtrlID(m_pIntro, IDC_INTRO);
  SetDlgCtrlID(m_pWebSite, IDC_WEB_SITE);
  SetDlgCtrlID(m_pNameLabel, IDC_NAME_LABEL);
  SetDlgCtrlID(m_pName, IDC_NAME);
  SetDlgCtrlID(m_pOpen, IDC_OPEN);
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(dlu.ToPixelsX(6));
  grid->setVerticalSpacing(dlu.ToPixelsY(6));
  grid->addWidget(m_pIntro, 0, 0, 1, 2);
  grid->addWidget(m_pWebSite, 1, 0, 1, 2);
  grid->addWidget(m_pNameLabel, 2, 0);
  grid->addWidget(m_pName, 2, 1);
  grid->addWidget(m_pOpen, 3, 0, 1, 2);
  // Column 1 takes the extra width so the name edit widens; the empty row 4 takes the extra height
  // and keeps the rows at the top.
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(4, 1);
  setMinimumSize(dlu.ToPixels(300, 130));
  connect(m_pName, &QLineEdit::textChanged, this, &CFolderNamePage::UpdateFinish);
}

// Open is checked by default and the name starts as DefaultFolderName of the address from the web
// site page; outside a web folder wizard the address is empty.
bool CFolderNamePage::OnInitDialog() {
  auto* wizard = qobject_cast<CWebFolderWizard*>(GetSheet());
  m_pOpen->setChecked(true);
  m_strWebSite = wizard ? wizard->GetWebSitePage().m_strWebSite : QString();
  m_strFolderName = DefaultFolderName(m_strWebSite);
  m_pWebSite->setText(m_strWebSite);
  m_pName->setText(m_strFolderName);
  m_pIntro->setText(LoadLangString(textid::kFolderNameIntro));
  m_pNameLabel->setText(LoadLangString(textid::kNameLabel));
  m_pOpen->setText(LoadLangString(textid::kOpenRemoteFolder));
  m_pName->setAccessibleName(m_pNameLabel->text());
  return true;
}

// The sheet has just reset its buttons, so the page applies its own Finish rule again.
void CFolderNamePage::OnWizardButtonsUpdated() {
  UpdateFinish();
}

void CFolderNamePage::UpdateFinish() {
  // Pages that are not active leave the buttons alone. An empty name passes 0 for Finish and any
  // text passes PSWIZB_FINISH.
  if (!GetSheet() || GetSheet()->GetActivePage() != this) return;
  GetSheet()->EnableWizardButtons(m_pName->text().isEmpty() ? 0 : PSWIZB_FINISH, PSWIZB_FINISH);
}

// Returning false keeps the wizard on this page; true lets it end.
bool CFolderNamePage::OnWizardFinish() {
  auto* wizard = qobject_cast<CWebFolderWizard*>(GetSheet());
  if (!wizard) return true;
  m_strFolderName = m_pName->text();
  const CFTPLoginPage& login = wizard->GetLoginPage();
  // The user name goes into the bookmark only with "Log in as" (mode 0); an anonymous logon passes
  // an empty name.
  const QString user = login.m_nLogonMode == 0 ? login.m_strFtpUser : QString();
  switch (CreateNetworkLocation(m_strWebSite, m_strFolderName, user)) {
    case EBookmarkResult::kBadText:
      // A name (or user name) a bookmark cannot hold: the user may correct it.
      WizardMessage(this, LoadLangString(textid::kBookmarkTextRefused));
      return false;
    // A failed write is reported but the wizard still ends, unlike a refused name, which keeps the
    // page for correction.
    case EBookmarkResult::kWriteFailed:
      WizardMessage(this, LoadLangString(textid::kBookmarkNotWritten));
      return true;
    case EBookmarkResult::kWritten:
      break;
  }
  // The folder is opened only after the bookmark was written; if the desktop cannot open it, this
  // is only traced and Finish still succeeds.
  if (m_pOpen->isChecked()) {
    const QUrl url(FtpLocationUri(m_strWebSite, user));
    if (!QDesktopServices::openUrl(url))
      platform::Trace("[CFolderNamePage] the desktop cannot open %s", qUtf8Printable(url.toString()));
  }
  return true;
}

}  // namespace quorvix
