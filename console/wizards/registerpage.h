// SPDX-License-Identifier: GPL-3.0-or-later
// CRegisterPage: the registration wizard's profile page. For a new account it asks for first and
// last name, the e-mail address (checked for its form and, with the portal, that no account has
// it yet), the password twice, country, use and the news consent; for an existing account it
// shows the account's name and address and asks only for country, use and news, its rows moved
// up into the place of the password rows. The country and use lists come from the portal in the
// account's language. Finish registers the new account or updates the existing one's profile.
//
// The marks beside the e-mail and the repeated password show a problem; the hint beside each
// pops up once per edit, 500 ms after the field was left or changed.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <memory>
#include <vector>

#include "common/ctrlcgi.h"
#include "console/dialogs/waitmark.h"
#include "widgets/basebutton.h"
#include "widgets/baseproppage.h"
#include "widgets/popuptext.h"

namespace quorvix {

class CRegisterWizard;

class CRegisterPage : public CBasePropPage {
  Q_OBJECT

 public:
  static constexpr int kTemplateId = 266;
  static constexpr int IDC_INTRO = 1066;
  static constexpr int IDC_FIRST_NAME_LABEL = 1148;
  static constexpr int IDC_FIRST_NAME = 1150;
  static constexpr int IDC_FIRST_NAME_SHOWN = 1151;
  static constexpr int IDC_LAST_NAME_LABEL = 1014;
  static constexpr int IDC_LAST_NAME = 1071;
  static constexpr int IDC_LAST_NAME_SHOWN = 1152;
  static constexpr int IDC_EMAIL_LABEL = 1146;
  static constexpr int IDC_EMAIL = 1070;
  static constexpr int IDC_EMAIL_SHOWN = 1153;
  static constexpr int IDC_PASSWORD_LABEL = 1149;
  static constexpr int IDC_PASSWORD = 1154;
  static constexpr int IDC_CONFIRM_LABEL = 1016;
  static constexpr int IDC_CONFIRM = 1069;
  static constexpr int IDC_COUNTRY_LABEL = 1017;
  static constexpr int IDC_COUNTRY = 1155;
  static constexpr int IDC_USE_LABEL = 1018;
  static constexpr int IDC_USE = 1077;
  static constexpr int IDC_NEWS = 1147;
  static constexpr int IDC_EMAIL_MARK = 1181;
  static constexpr int IDC_CONFIRM_MARK = 1180;
  // Row pitch and the boxes' lift against their labels, in dialog units.
  static constexpr int kRowDlu = 16;
  static constexpr int kBoxLiftDlu = 2;
  static constexpr int kHintDelayMs = 500;

  explicit CRegisterPage(CRegisterWizard& wizard);
  ~CRegisterPage() override;

  int GetUserId() const { return m_nUserId; }
  bool IsPasswordMismatch() const { return m_bPwdMismatch; }
  bool IsEmailInvalid() const { return m_bEmailInvalid; }
  bool IsEmailEdited() const { return m_bEmailEdited; }
  CPopupText* GetEmailHint() const { return m_pEmailHint.get(); }
  CPopupText* GetPasswordHint() const { return m_pPasswordHint.get(); }
  // A check of the e-mail address is on its way to the portal.
  bool IsCheckingEmail() const { return m_nEmailCheck != m_nEmailCheckDone; }
  bool IsExistingAccount() const;
  // Overwrites the passwords in the fields (the wizard's end).
  void WipePasswords();

  // The e-mail field was left: its form, then whether it is free (see the class comment).
  void CheckEmail();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  bool OnInitDialog() override;
  bool OnSetActive() override;
  bool OnKillActive() override;
  bool OnWizardFinish() override;
  bool OnQueryCancel() override;
  void OnWizardButtonsUpdated() override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void SetTexts();
  void Relayout();
  int LabelColumnWidth() const;
  void OnListsRead(bool ok, const std::vector<std::u16string>& countries,
                   const std::vector<std::u16string>& uses);
  void OnProfileRead(bool ok, const T_REG_INFO& info);
  void OnEmailChecked(int request, bool free);
  void ShowEmailProblem(int textId);
  void PopEmailHint();
  void OnConfirmChanged();
  void OnFinished(int result);
  void SelectCountry(int country);
  QLineEdit* MakeEdit(int id, bool password);
  QLabel* MakeLabel(int id, bool shown = false);

  CRegisterWizard& m_wizard;
  int m_nUserId = -1;
  bool m_bPwdMismatch = false;
  bool m_bEmailInvalid = false;
  bool m_bEmailEdited = false;
  bool m_bListsRead = false;
  int m_nProfileCountry = 0;  // the existing account's country, selected once the lists are there
  int m_nEmailCheck = 0;      // the latest check posted
  int m_nEmailCheckDone = 0;  // the latest check answered (or dropped)
  int m_nProfileRequest = 0;
  bool m_bFinishing = false;

  QLabel* m_pIntro;
  QLabel* m_pFirstNameLabel;
  QLineEdit* m_pFirstName;
  QLabel* m_pFirstNameShown;
  QLabel* m_pLastNameLabel;
  QLineEdit* m_pLastName;
  QLabel* m_pLastNameShown;
  QLabel* m_pEmailLabel;
  QLineEdit* m_pEmail;
  QLabel* m_pEmailShown;
  QLabel* m_pPasswordLabel;
  QLineEdit* m_pPwd;
  QLabel* m_pConfirmLabel;
  QLineEdit* m_pPwdConfirm;
  QLabel* m_pCountryLabel;
  QComboBox* m_pCountry;
  QLabel* m_pUseLabel;
  QComboBox* m_pUse;
  QCheckBox* m_pNews;
  CBaseButton* m_pEmailMark;
  CBaseButton* m_pConfirmMark;
  CWaitMark* m_pWait;
  std::unique_ptr<CPopupText> m_pPasswordHint;
  std::unique_ptr<CPopupText> m_pEmailHint;
};

}  // namespace quorvix
