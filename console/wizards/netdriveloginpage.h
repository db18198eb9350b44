// SPDX-License-Identifier: GPL-3.0-or-later
// CNetDriveLoginPage: the network drive wizard's first page. The account typed here is checked at
// the server's web portal (Login) before anything else happens; a refused one is reported (248)
// and the page stays. It then jumps straight to the share selection, or to the account check
// when another account has mounted a share of the server already.
#pragma once

#include <QString>

#include "widgets/baseproppage.h"

class QLabel;
class QLineEdit;
class QProgressBar;

namespace quorvix {

class CNetDriveLoginPage : public CBasePropPage {
  Q_OBJECT

 public:
  static constexpr int kTemplateId = 154;
  static constexpr int IDC_PROMPT = 1066;
  static constexpr int IDC_USER_LABEL = 1012;
  static constexpr int IDC_PASSWORD_LABEL = 1013;
  static constexpr int IDC_USER = 1067;
  static constexpr int IDC_PASSWORD = 1068;

  CNetDriveLoginPage();
  ~CNetDriveLoginPage() override;

  // The account accepted by the portal (valid from the next page on).
  QString m_strUserName;
  QString m_strUserPwd;

  bool IsWaiting() const { return m_bWaiting; }

 protected:
  bool OnInitDialog() override;
  void OnWizardButtonsUpdated() override;
  int OnWizardNext() override;

 private:
  void UpdateNext();
  void SetWaiting(bool waiting);
  void OnLoginDone(bool accepted);

  QLabel* m_pPrompt;
  QLabel* m_pUserLabel;
  QLabel* m_pPasswordLabel;
  QLineEdit* m_pUser;
  QLineEdit* m_pPassword;
  QLabel* m_pWaitText;
  QProgressBar* m_pWaitBar;
  bool m_bWaiting = false;
  int m_nAcceptedJump = -1;  // where Next goes once the portal has accepted the account
};

// Overwrites a password's characters before the text is emptied.
void WipePassword(QString& text);

}  // namespace quorvix
