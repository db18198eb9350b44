// SPDX-License-Identifier: GPL-3.0-or-later
// CWebFolderWizard: makes an FTP site a place of the user's file manager, opened like a folder.
// The user types the site's address, chooses a named or an anonymous logon and names the place;
// Finish writes the file managers' bookmarks (CreateNetworkLocation, netlocation.h). No
// password is asked for or kept: the file manager asks when the place is opened.
//
//   CWebFolderWizard wizard(view);
//   wizard.DoModalWithFont(app.GetUIFontSize(), app.GetUIFontFace());
#pragma once

#include "console/wizards/foldernamepage.h"
#include "console/wizards/ftploginpage.h"
#include "console/wizards/websitepage.h"
#include "widgets/basepropsheet.h"

namespace quorvix {

class CWebFolderWizard : public CBasePropSheet {
  Q_OBJECT

 public:
  explicit CWebFolderWizard(QWidget* owner);

  CWebSitePage& GetWebSitePage() { return m_webSitePage; }
  CFTPLoginPage& GetLoginPage() { return m_loginPage; }
  CFolderNamePage& GetFolderNamePage() { return m_folderNamePage; }

 private:
  CWebSitePage m_webSitePage;
  CFTPLoginPage m_loginPage;
  CFolderNamePage m_folderNamePage;
};

}  // namespace quorvix
