// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/wizards/websitepage.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

#include "common/commfunc.h"
#include "common/langstring.h"
#include "common/shares/bookmarks.h"
#include "widgets/basepropsheet.h"

namespace quorvix {

void WizardMessage(QWidget* parent, const QString& text) {
  // The message box is modal: exec returns only when the user closes it.
  QMessageBox box(QMessageBox::Warning, LoadLangString(textid::kAppTitle), text, QMessageBox::Ok, parent);
  // Plain text keeps a refused address the user typed from being shown as rich text.
  box.setTextFormat(Qt::PlainText);
  // The OK button's text comes from the language strings, so it matches the rest of the wizard's
  // language.
  box.button(QMessageBox::Ok)->setText(LoadLangString(textid::kOk));
  box.exec();
}

CWebSitePage::CWebSitePage() : CBasePropPage(kTemplateId) {
  const CDialogUnits dlu = DialogUnits();
  m_pIntro = new QLabel(this);
  m_pIntro->setWordWrap(true);
  m_pAddressLabel = new QLabel(this);
  m_pAddress = new QLineEdit(this);
  m_pExampleLabel = new QLabel(this);
  m_pExample = new QLabel(this);
  for (QLabel* label : {m_pIntro, m_pAddressLabel, m_pExampleLabel, m_pExample})
    label->setTextFormat(Qt::PlainText);
  m_pAddressLabel->setBuddy(m_pAddress);
  SetDlgCtrlID(m_pIntro, IDC_INTRO);
  SetDlgCtrlID(m_pAddressLabel, IDC_ADDRESS_LABEL);
  SetDlgCtrlID(m_pAddress, IDC_ADDRESS);
  SetDlgCtrlID(m_pExampleLabel, IDC_EXAMPLE_LABEL);
  SetDlgCtrlID(m_pExample, IDC_FTP_EXAMPLE);
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(dlu.ToPixelsX(6));
  grid->setVerticalSpacing(dlu.ToPixelsY(6));
  grid->addWidget(m_pIntro, 0, 0, 1, 2);
  grid->addWidget(m_pAddressLabel, 1, 0, 1, 2);
  grid->addWidget(m_pAddress, 2, 0, 1, 2);
  grid->addWidget(m_pExampleLabel, 3, 0);
  grid->addWidget(m_pExample, 3, 1);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(4, 1);
  setMinimumSize(dlu.ToPixels(300, 130));
  // Each keystroke re-checks Next, so clearing the field disables it at once.
  connect(m_pAddress, &QLineEdit::textChanged, this, &CWebSitePage::UpdateNext);
}

bool CWebSitePage::OnInitDialog() {
  m_pIntro->setText(LoadLangString(textid::kRemoteFolderIntro));
  m_pAddressLabel->setText(LoadLangString(textid::kNetworkAddressLabel));
  m_pExampleLabel->setText(LoadLangString(textid::kExampleLabel));
  m_pExample->setText(LoadLangString(textid::kFtpExample));
  m_pAddress->setAccessibleName(m_pAddressLabel->text());
  return true;
}

void CWebSitePage::OnWizardButtonsUpdated() {
  UpdateNext();
}

void CWebSitePage::UpdateNext() {
  // Only the active page may change the sheet's buttons; OnWizardButtonsUpdated calls again once
  // the page becomes active.
  if (!GetSheet() || GetSheet()->GetActivePage() != this) return;
  // The mask names only Next, so Back and Cancel keep their state. Example: an empty field gives
  // 0, Next disabled; "f" gives PSWIZB_NEXT.
  GetSheet()->EnableWizardButtons(m_pAddress->text().isEmpty() ? 0 : PSWIZB_NEXT, PSWIZB_NEXT);
}

int CWebSitePage::OnWizardNext() {
  // The text is stored before it is checked, so a refused address is kept in m_strWebSite too.
  m_strWebSite = m_pAddress->text();
  if (!IsFtpUrl(m_strWebSite.toStdU16String())) {
    WizardMessage(this, LoadLangString(textid::kWebSiteIncorrect));
    // -1 keeps the wizard on this page after the message.
    return -1;
  }
  // A line break or control character could not stand in a bookmark file.
  if (!IsBookmarkName(m_strWebSite)) {
    WizardMessage(this, LoadLangString(textid::kBookmarkTextRefused));
    return -1;
  }
  return 0;
}

}  // namespace quorvix
