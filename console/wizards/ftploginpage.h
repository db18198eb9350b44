// SPDX-License-Identifier: GPL-3.0-or-later
// CFTPLoginPage: the remote file folder wizard's logon page: a user name ("Log in as") or an
// anonymous logon. Next stays disabled while "Log in as" has no name. No password is asked for.
#pragma once

#include "widgets/baseproppage.h"

class QLabel;
class QLineEdit;
class QRadioButton;

namespace quorvix {

class CFTPLoginPage : public CBasePropPage {
  Q_OBJECT

 public:
  static constexpr int kTemplateId = 263;
  static constexpr int IDC_PROMPT = 1123;
  static constexpr int IDC_NOTE = 1124;
  static constexpr int IDC_LOGIN_AS = 1125;
  static constexpr int IDC_ANONYMOUS = 1126;
  static constexpr int IDC_USER = 1127;

  CFTPLoginPage();

  QString m_strLogonPrompt;
  QString m_strFtpUser;
  int m_nLogonMode = 1;  // 0 "Log in as", 1 anonymous

 protected:
  bool OnInitDialog() override;
  void OnWizardButtonsUpdated() override;
  bool OnKillActive() override;

 private:
  void Refresh();

  QLabel* m_pPrompt;
  QRadioButton* m_pLoginAs;
  QRadioButton* m_pAnonymous;
  QLineEdit* m_pUser;
  QLabel* m_pNote;
};

}  // namespace quorvix
