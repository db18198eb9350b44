// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/wizards/regloginpage.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QMessageBox>
#include <QVBoxLayout>

#include "common/commfunc.h"
#include "common/langstring.h"
#include "common/secrettext.h"
#include "console/dialogs/forgetpwddlg.h"
#include "console/wizards/registerwizard.h"

namespace quorvix {

// Asks whether to leave the registration and returns true only when Yes is pressed; No is the
// default button, so pressing Enter keeps the wizard open, and plain text stops the table's string
// from being read as markup.
bool ConfirmQuitRegistration(QWidget* parent) {
  QMessageBox box(QMessageBox::Warning, LoadLangString(textid::kAppTitle),
                  LoadLangString(textid::kRegisterQuit), QMessageBox::Yes | QMessageBox::No, parent);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

// Shows one message with an information or warning icon, depending on `information`; the OK button
// takes its text from the language table, like every other string on the page.
void ShowRegisterMessage(QWidget* parent, int textId, bool information) {
  QMessageBox box(information ? QMessageBox::Information : QMessageBox::Warning,
                  LoadLangString(textid::kAppTitle), LoadLangString(textId), QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  if (QAbstractButton* ok = box.button(QMessageBox::Ok)) ok->setText(LoadLangString(textid::kOk));
  box.exec();
}

// Builds the page in one column: invitation, the two choices, the indented sign-in form, the note
// and a wait mark that follows the portal worker; the texts come later, in OnInitDialog.
CRegLoginPage::CRegLoginPage(CRegisterWizard& wizard) : CBasePropPage(kTemplateId), m_wizard(wizard) {
  const CDialogUnits dlu = DialogUnits();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(dlu.ToPixelsY(3));
  m_pInvitation = NewTextLabel(this, IDC_INVITATION, true);
  layout->addWidget(m_pInvitation);
  layout->addSpacing(dlu.ToPixelsY(4));

  m_pChoice = new QButtonGroup(this);
  m_pChoiceNew = new QRadioButton(this);
  SetDlgCtrlID(m_pChoiceNew, IDC_CHOICE_NEW);
  m_pChoiceExisting = new QRadioButton(this);
  SetDlgCtrlID(m_pChoiceExisting, IDC_CHOICE_EXISTING);
  // The group ids 0 and 1 are what idClicked reports and what m_nAccountChoice holds: 0 a new
  // account, 1 an existing one.
  m_pChoice->addButton(m_pChoiceNew, 0);
  m_pChoice->addButton(m_pChoiceExisting, 1);
  m_pChoiceNew->setChecked(true);
  layout->addWidget(m_pChoiceNew);
  layout->addWidget(m_pChoiceExisting);

  // The sign-in fields, indented under their choice.
  auto* form = new QGridLayout;
  form->setContentsMargins(dlu.ToPixelsX(12), dlu.ToPixelsY(2), 0, 0);
  form->setHorizontalSpacing(dlu.ToPixelsX(6));
  form->setVerticalSpacing(dlu.ToPixelsY(4));
  m_pEmailLabel = NewTextLabel(this, IDC_EMAIL_LABEL);
  m_pEmail = new QLineEdit(this);
  SetDlgCtrlID(m_pEmail, IDC_EMAIL);
  m_pEmail->setMaxLength(255);
  m_pPasswordLabel = NewTextLabel(this, IDC_PASSWORD_LABEL);
  m_pPassword = new QLineEdit(this);
  SetDlgCtrlID(m_pPassword, IDC_PASSWORD);
  m_pPassword->setEchoMode(QLineEdit::Password);
  m_pPassword->setMaxLength(64);
  m_pEmailLabel->setBuddy(m_pEmail);
  m_pPasswordLabel->setBuddy(m_pPassword);
  m_pEmail->setMinimumWidth(dlu.ToPixelsX(150));
  form->addWidget(m_pEmailLabel, 0, 0);
  form->addWidget(m_pEmail, 0, 1);
  form->addWidget(m_pPasswordLabel, 1, 0);
  form->addWidget(m_pPassword, 1, 1);
  m_pLink = new QLabel(this);
  SetDlgCtrlID(m_pLink, IDC_FORGET_LINK);
  m_pLink->setTextFormat(Qt::RichText);
  m_pLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  form->addWidget(m_pLink, 2, 1, Qt::AlignLeft);
  // The empty third column takes the spare width, so the fields keep their own width.
  form->setColumnStretch(2, 1);
  layout->addLayout(form);
  layout->addStretch(1);
  m_pNote = NewTextLabel(this, IDC_NOTE, true);
  layout->addWidget(m_pNote);
  m_pWait = new CWaitMark(this);
  m_pWait->Follow(&wizard.GetPortal());
  layout->addWidget(m_pWait);
  setMinimumSize(dlu.ToPixels(290, 170));

  connect(m_pChoice, &QButtonGroup::idClicked, this, [this](int id) {
    m_nAccountChoice = id;
    ApplyChoice();
  });
  connect(m_pEmail, &QLineEdit::textChanged, this, &CRegLoginPage::UpdateWizardButtons);
  connect(m_pPassword, &QLineEdit::textChanged, this, &CRegLoginPage::UpdateWizardButtons);
  connect(m_pLink, &QLabel::linkActivated, this, &CRegLoginPage::OnForgetPassword);
  // Only the active page refreshes the buttons, so a busy worker does not change the buttons of
  // the profile page through this one.
  connect(&wizard.GetPortal(), &CPortalWorker::busyChanged, this, [this] {
    if (GetSheet() && GetSheet()->GetActivePage() == this) UpdateWizardButtons();
  });
}

CRegLoginPage::~CRegLoginPage() = default;

bool CRegLoginPage::OnInitDialog() {
  m_pInvitation->setText(LoadLangString(textid::kRegInvitation));
  m_pChoiceNew->setText(LoadLangString(textid::kRegChoiceNew));
  m_pChoiceExisting->setText(LoadLangString(textid::kRegChoiceExisting));
  m_pEmailLabel->setText(LoadLangString(textid::kRegIdEmail));
  m_pPasswordLabel->setText(LoadLangString(textid::kRegIdPassword));
  m_pEmail->setAccessibleName(m_pEmailLabel->text());
  m_pPassword->setAccessibleName(m_pPasswordLabel->text());
  // The table's text is ours, but it goes into markup: escaped, so it shows as it is.
  const QString link = LoadLangString(textid::kForgetPassword);
  m_pLink->setText(QStringLiteral("<a href=\"#\">%1</a>").arg(link.toHtmlEscaped()));
  m_pLink->setAccessibleName(link);
  m_pNote->setText(LoadLangString(textid::kRegNote));
  ApplyChoice();
  return true;
}

// The e-mail, password and link are usable only for an existing account; the refresh follows
// because the choice changes what counts as complete.
void CRegLoginPage::ApplyChoice() {
  const bool existing = m_nAccountChoice == 1;
  for (QWidget* w :
       std::initializer_list<QWidget*>{m_pEmailLabel, m_pEmail, m_pPasswordLabel, m_pPassword, m_pLink})
    w->setEnabled(existing);
  UpdateWizardButtons();
}

// Next is on only when nothing is pending and the page is complete. A new account is always
// complete; an existing one needs both fields, so choice 1 with an e-mail and an empty password
// gives 0 and leaves Next off.
void CRegLoginPage::OnWizardButtonsUpdated() {
  CBasePropSheet* sheet = GetSheet();
  if (!sheet) return;
  const bool busy = m_wizard.GetPortal().IsBusy() || m_bSigningIn;
  const bool complete =
      m_nAccountChoice != 1 || (!m_pEmail->text().isEmpty() && !m_pPassword->text().isEmpty());
  sheet->EnableWizardButtons(complete && !busy ? PSWIZB_NEXT : 0, PSWIZB_NEXT);
}

// Returns 0 to move on at once for a new account and -1 to stay on the page; for an existing
// account the move comes later, from OnSignedIn.
int CRegLoginPage::OnWizardNext() {
  if (m_bSigningIn) return -1;
  m_strIdEmail = m_pEmail->text();
  // The previous copy is overwritten before it is replaced, so a repeated Next leaves no stale
  // password behind.
  WipeText(m_strIdPassword);
  m_strIdPassword = m_pPassword->text();
  if (m_nAccountChoice != 1) return 0;
  // The portal checks the account; the wizard goes on when it answers (OnSignedIn).
  m_bSigningIn = true;
  // Each sign-in gets a new number; OnSignedIn drops any answer whose number is not the latest.
  const int request = ++m_nRequest;
  UpdateWizardButtons();
  std::u16string email = m_strIdEmail.toStdU16String();
  std::u16string secret = m_strIdPassword.toStdU16String();
  m_wizard.GetPortal().Post<bool>(
      this,
      [email, secret](CCtrlCgi& cgi) mutable {
        // Only a result of exactly 1 counts as signed in; the worker's copy of the password is
        // wiped as soon as the call returns.
        const bool ok = cgi.SignIn(email, secret) == 1;
        WipeText(secret);
        return ok;
      },
      [this, request](bool ok) { OnSignedIn(ok, request); });
  // The lambda holds its own copy of the password; this wipes the local one.
  WipeText(secret);
  return -1;
}

void CRegLoginPage::OnSignedIn(bool ok, int request) {
  if (request != m_nRequest) return;
  m_bSigningIn = false;
  UpdateWizardButtons();
  // An answer that arrives while the wizard closes, or after the user has left this page, clears
  // the pending state but shows no message and changes no page.
  if (m_wizard.IsClosing() || !GetSheet() || GetSheet()->GetActivePage() != this) return;
  if (!ok) {
    ShowRegisterMessage(this, textid::kSignInFailed, false);
    return;
  }
  GetSheet()->SetActivePage(GetPageIndex() + 1);
}

bool CRegLoginPage::OnQueryCancel() {
  return ConfirmQuitRegistration(this);
}

// The dialog uses the wizard's font and the same portal worker, so the request queues behind any
// other portal call.
void CRegLoginPage::OnForgetPassword() {
  CForgetPwdDlg dlg(m_wizard.GetFontSize(), m_wizard.GetFontFace(), this);
  dlg.SetCtrlCgi(&m_wizard.GetPortal());
  if (dlg.DoModal() == IDOK) ShowRegisterMessage(this, textid::kResetMailSent, true);
}

// The wizard calls this in done and in its destructor, so the password is overwritten on every way
// out.
void CRegLoginPage::WipePassword() {
  WipeText(m_strIdPassword);
  // The field's own buffer: overwritten with as many characters, then emptied.
  m_pPassword->setText(QString(m_pPassword->text().size(), QChar(u'\0')));
  m_pPassword->clear();
}

}  // namespace quorvix
