// SPDX-License-Identifier: GPL-3.0-or-later
// CRegLoginPage: the registration wizard's account page. The user either has no QUORVIX ID yet
// (choice 0: the profile page then makes one) or signs in to an existing one (choice 1: e-mail
// and password, checked by the portal before the wizard goes on). "Forget your password?" opens
// CForgetPwdDlg with the wizard's portal client.
#pragma once

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "console/dialogs/waitmark.h"
#include "widgets/baseproppage.h"

namespace quorvix {

class CRegisterWizard;

class CRegLoginPage : public CBasePropPage {
  Q_OBJECT

 public:
  static constexpr int kTemplateId = 265;
  static constexpr int IDC_INVITATION = 1156;
  static constexpr int IDC_CHOICE_NEW = 1143;
  static constexpr int IDC_CHOICE_EXISTING = 1144;
  static constexpr int IDC_EMAIL_LABEL = 1146;
  static constexpr int IDC_EMAIL = 1070;
  static constexpr int IDC_PASSWORD_LABEL = 1149;
  static constexpr int IDC_PASSWORD = 1154;
  static constexpr int IDC_FORGET_LINK = 1145;
  static constexpr int IDC_NOTE = 1157;

  explicit CRegLoginPage(CRegisterWizard& wizard);
  ~CRegLoginPage() override;

  int GetAccountChoice() const { return m_nAccountChoice; }
  // The e-mail and password as read at the last Next.
  const QString& GetIdEmail() const { return m_strIdEmail; }
  const QString& GetIdPassword() const { return m_strIdPassword; }
  // Overwrites the password in the field and in the page (the wizard's end).
  void WipePassword();

  // Runs the forgotten-password dialog, then message 444 when it sent the instructions.
  void OnForgetPassword();

 protected:
  bool OnInitDialog() override;
  int OnWizardNext() override;
  bool OnQueryCancel() override;
  void OnWizardButtonsUpdated() override;

 private:
  void ApplyChoice();
  void OnSignedIn(bool ok, int request);

  CRegisterWizard& m_wizard;
  int m_nAccountChoice = 0;
  QString m_strIdEmail;
  QString m_strIdPassword;
  bool m_bSigningIn = false;
  int m_nRequest = 0;

  QLabel* m_pInvitation;
  QButtonGroup* m_pChoice;
  QRadioButton* m_pChoiceNew;
  QRadioButton* m_pChoiceExisting;
  QLabel* m_pEmailLabel;
  QLineEdit* m_pEmail;
  QLabel* m_pPasswordLabel;
  QLineEdit* m_pPassword;
  QLabel* m_pLink;
  QLabel* m_pNote;
  CWaitMark* m_pWait;
};

// The question of Cancel on both pages (message 293, Yes/No): true when the user wants to quit.
bool ConfirmQuitRegistration(QWidget* parent);
// A message box of the wizard: the text of a string id, the icon, an OK button.
void ShowRegisterMessage(QWidget* parent, int textId, bool information);

}  // namespace quorvix
