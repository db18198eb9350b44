// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/wizards/webfolderwizard.h"

#include "common/langstring.h"

namespace quorvix {

CWebFolderWizard::CWebFolderWizard(QWidget* owner) : CBasePropSheet(textid::kAppTitle, owner) {
  // All three pages show the same header title with an empty subtitle.
  const QString title = LoadLangString(textid::kCreateRemoteFolderTitle);
  for (CBasePropPage* page :
       std::initializer_list<CBasePropPage*>{&m_webSitePage, &m_loginPage, &m_folderNamePage})
    page->SetHeaderText(title, QString());
  // The pages are added in the order the user goes through them: address, logon, place name; only
  // the last has PSWIZB_FINISH, and no PSWIZB_NEXT, in its first set of buttons.
  AddWizardPage(&m_webSitePage, PSWIZB_BACK | PSWIZB_NEXT | PSWIZB_CANCEL,
                PSWIZB_NEXT | PSWIZB_FINISH | PSWIZB_CANCEL);
  AddWizardPage(&m_loginPage, PSWIZB_BACK | PSWIZB_NEXT | PSWIZB_CANCEL, kWizardButtonsAll);
  AddWizardPage(&m_folderNamePage, PSWIZB_BACK | PSWIZB_FINISH | PSWIZB_CANCEL, kWizardButtonsAll);
  // Wizard mode is switched on after all the pages are added.
  EnableWizardMode();
}

}  // namespace quorvix
