// SPDX-License-Identifier: GPL-3.0-or-later
// CInitStartPage: the initialisation wizard's first page: 1-click setup (recommended, the
// default) or custom setup.
#pragma once

#include <QButtonGroup>
#include <QLabel>
#include <QRadioButton>

#include "widgets/baseproppage.h"

namespace quorvix {

class CInitStartPage : public CBasePropPage {
  Q_OBJECT

 public:
  static constexpr int kTemplateId = 258;
  static constexpr int IDC_INTRO = 1109;
  static constexpr int IDC_ONE_CLICK = 1110;
  static constexpr int IDC_CUSTOM = 1111;
  static constexpr int IDC_ONE_CLICK_TEXT = 1112;
  static constexpr int IDC_CUSTOM_TEXT = 1113;

  CInitStartPage();

  // 0 1-click, 1 custom, as read at the last Next (or chosen in the radios).
  int GetSetupMode() const { return m_nSetupMode; }
  QRadioButton* GetOneClickRadio() const { return m_pOneClick; }
  QRadioButton* GetCustomRadio() const { return m_pCustom; }

 protected:
  bool OnInitDialog() override;
  int OnWizardNext() override;

 private:
  int m_nSetupMode = 0;
  QButtonGroup* m_pGroup;
  QLabel* m_pIntro;
  QRadioButton* m_pOneClick;
  QRadioButton* m_pCustom;
  QLabel* m_pOneClickText;
  QLabel* m_pCustomText;
};

}  // namespace quorvix
