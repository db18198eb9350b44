// SPDX-License-Identifier: GPL-3.0-or-later
// CFolderNamePage: the remote file folder wizard's last page: the place's name (the address's
// host by default, DefaultFolderName) and whether to open it. Finish writes the bookmarks and
// ends the wizard; a name a bookmark cannot hold is refused and the page stays.
#pragma once

#include "widgets/baseproppage.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace quorvix {

class CFolderNamePage : public CBasePropPage {
  Q_OBJECT

 public:
  static constexpr int kTemplateId = 264;
  static constexpr int IDC_WEB_SITE = 1118;
  static constexpr int IDC_INTRO = 1128;
  static constexpr int IDC_OPEN = 1129;
  static constexpr int IDC_NAME = 1130;
  static constexpr int IDC_NAME_LABEL = 1131;

  CFolderNamePage();

  QString m_strWebSite;
  QString m_strFolderName;

 protected:
  bool OnInitDialog() override;
  void OnWizardButtonsUpdated() override;
  bool OnWizardFinish() override;

 private:
  void UpdateFinish();

  QLabel* m_pIntro;
  QLabel* m_pWebSite;
  QLabel* m_pNameLabel;
  QLineEdit* m_pName;
  QCheckBox* m_pOpen;
};

}  // namespace quorvix
