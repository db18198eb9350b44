// SPDX-License-Identifier: GPL-3.0-or-later
// CRegisterWizard: registers a server with the maker's online account (a QUORVIX ID) after its
// initialisation. Two pages: the account page (a new QUORVIX ID, or sign in to an existing one)
// and the profile page (the new account's details, or the existing account's country, use and
// news consent). Every account call goes through the server's portal, logged in with the
// administrator account the initialisation just set; the portal client lives on a worker
// thread for the wizard's whole life (CPortalWorker), so the pages never wait on the network
// themselves. At the end the wizard signs out of the account and logs out of the portal, then
// closes.
//
//   CRegisterWizard wizard(kernel, user, password, &pins, view);  // the selected server
//   if (int r = wizard.DoModalWithFont(size, face); r == IDOK || r == ID_WIZFINISH)
//     message(wizard.GetAccountChoice() == 1 ? 442 : 441);
#pragma once

#include <QString>
#include <memory>
#include <string>

#include "console/dialogs/portalworker.h"
#include "console/wizards/registerpage.h"
#include "console/wizards/regloginpage.h"
#include "kernel/nasconf.h"
#include "widgets/basepropsheet.h"

namespace quorvix {

class CNasKernel;

class CRegisterWizard : public CBasePropSheet {
  Q_OBJECT

 public:
  static constexpr int kIconId = 128;

  // The portal of the kernel's selected server ("%s://%s:%d" of its scheme, web address and
  // port); nothing is logged in when no server is selected or its portal never answered.
  CRegisterWizard(const CNasKernel& kernel, const QString& user, const QString& password, CPinStore* pins,
                  QWidget* owner = nullptr, int firstPage = 0);
  // The portal at baseUrl ("http://192.168.1.20:8080"; empty: none), pinned under hostId.
  CRegisterWizard(const QString& baseUrl, const std::string& hostId, const QString& user,
                  const QString& password, CPinStore* pins, QWidget* owner = nullptr, int firstPage = 0);
  ~CRegisterWizard() override;
  // The portal of that server (one snapshot of it).
  CRegisterWizard(const T_NAS_CONF& server, const QString& user, const QString& password, CPinStore* pins,
                  QWidget* owner = nullptr, int firstPage = 0);

  // The base URL of a server's portal; empty when its portal never answered.
  static QString PortalBaseUrl(const T_NAS_CONF& server);

  int DoModalWithFont(int fontSize, const QString& fontFace) override;
  int GetFontSize() const { return m_nFontSize; }
  QString GetFontFace() const { return m_strFontFace; }

  CPortalWorker& GetPortal() { return m_portal; }
  CRegLoginPage& GetLoginPage() { return m_loginPage; }
  CRegisterPage& GetRegisterPage() { return m_registerPage; }
  // The account page's choice: 0 a new account, 1 an existing one (its profile is updated).
  int GetAccountChoice() const { return m_loginPage.GetAccountChoice(); }
  // True from the end of the run until the sign-out and logout have been sent.
  bool IsClosing() const { return m_eClose == EClose::kClosing; }

 protected:
  // Every way out (Finish, a confirmed Cancel) signs out and logs out first, on the worker,
  // while the wizard shows that it waits; then the run ends with `result`.
  void done(int result) override;

 private:
  enum class EClose { kOpen, kClosing, kClosed };
  void PostSignOut();

  // Declared first, so that it outlives the pages that post to it.
  CPortalWorker m_portal;
  CRegLoginPage m_loginPage;
  CRegisterPage m_registerPage;
  int m_nFontSize = 0;
  QString m_strFontFace;
  EClose m_eClose = EClose::kOpen;
  bool m_bSignOutPosted = false;
  int m_nResult = 0;
};

}  // namespace quorvix
