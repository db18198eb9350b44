// SPDX-License-Identifier: GPL-3.0-or-later
// CInitBasicPage: the initialisation wizard's basic settings: the server name, the new
// administrator password (twice) and, in the 1-click setup, the storage need the server
// builds its volume for. The storage radios follow the server's disk count; without disks the
// 1-click setup cannot start.
#pragma once

#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <memory>

#include "widgets/basebutton.h"
#include "widgets/baseproppage.h"
#include "widgets/maskededit.h"
#include "widgets/popuptext.h"

namespace quorvix {

class CNasInitWizard;

class CInitBasicPage : public CBasePropPage {
  Q_OBJECT

 public:
  static constexpr int kTemplateId = 257;
  static constexpr int IDC_NAME = 1020;
  static constexpr int IDC_CONFIRM_LABEL_MARK = 1064;
  static constexpr int IDC_PASSWORD_LABEL = 1090;
  static constexpr int IDC_CONFIRM_LABEL = 1091;
  static constexpr int IDC_INTRO = 1092;
  static constexpr int IDC_NAME_LABEL = 1093;
  static constexpr int IDC_CONFIRM = 1094;
  static constexpr int IDC_PASSWORD = 1095;
  static constexpr int IDC_QUESTION = 1096;
  static constexpr int IDC_CAPACITY = 1114;
  static constexpr int IDC_PROTECTION = 1115;
  static constexpr int IDC_BALANCED = 1116;
  static constexpr int IDC_NO_DISKS = 1160;
  static constexpr int IDC_NUMBER1 = 1164;
  static constexpr int IDC_NUMBER2 = 1165;
  static constexpr int IDC_NUMBER3 = 1166;
  static constexpr int IDC_MISMATCH = 1180;
  static constexpr int kPopupDelayMs = 500;
  static inline const QColor kAlertColor{255, 0, 0};

  explicit CInitBasicPage(CNasInitWizard& wizard);
  ~CInitBasicPage() override;

  // 0 "Maximum capacity", 1 "Superior data protection", 2 "Balanced".
  int GetStorageNeed() const { return m_nStorageNeed; }
  bool IsPasswordMismatch() const { return m_bPwdMismatch; }

  // Stages the name (when it differs from the server's), the password (when both entries are
  // equal and not empty) and, in the 1-click setup, the storage need. Reads the fields first.
  void StageBasicSettings();
  // The new password as read at the last Next, handed over once; the page keeps no copy.
  QString TakeNewPassword();
  // Overwrites the password entries and the page's copies of them.
  void WipePasswords();
  // Overwrites the entries and the repeat, keeping the one copy TakeNewPassword hands over.
  void WipeEntries();

  CMaskedEdit* GetNameEdit() const { return m_pName; }
  CMaskedEdit* GetPasswordEdit() const { return m_pPassword; }
  CMaskedEdit* GetConfirmEdit() const { return m_pConfirm; }
  QRadioButton* GetNeedRadio(int need) const;
  QLabel* GetNoDisksText() const { return m_pNoDisks; }
  CBaseButton* GetMismatchMark() const { return m_pMismatch; }

 protected:
  bool OnInitDialog() override;
  bool OnSetActive() override;
  int OnWizardNext() override;
  void OnWizardButtonsUpdated() override;
  void hideEvent(QHideEvent* event) override;

 private:
  void ReadFields();
  void ApplyModeAndDisks();
  void OnCheckPassword();

  CNasInitWizard& m_wizard;
  QString m_strHostName;
  QString m_strPwdNew;
  QString m_strPwdCheck;
  int m_nStorageNeed = 0;
  bool m_bPwdMismatch = false;

  QLabel* m_pIntro;
  QLabel* m_pNumbers[3];
  QLabel* m_pNameLabel;
  QLabel* m_pPasswordLabel;
  QLabel* m_pConfirmLabel;
  CMaskedEdit* m_pName;
  CMaskedEdit* m_pPassword;
  CMaskedEdit* m_pConfirm;
  CBaseButton* m_pMismatch;
  std::unique_ptr<CPopupText> m_pPopup;
  QLabel* m_pQuestion;
  QButtonGroup* m_pNeeds;
  QRadioButton* m_pNeed[3];
  QLabel* m_pNoDisks;
  QGridLayout* m_pGrid;
};

}  // namespace quorvix
