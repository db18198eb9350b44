// SPDX-License-Identifier: GPL-3.0-or-later
// CNetDriveWizard: puts a shared folder of the selected server into the user's file manager.
// The account is checked at the server's web portal, other accounts' mounts of that server are
// offered for disconnection, the server's plain file shares are listed over SMB, and the chosen
// one is mounted through GVfs under a name of the user's choice (optionally with the password
// kept in the desktop keyring and a bookmark of the share).
//
//   T_NAS_CONF server;
//   if (kernel.GetSelectedNasConf(server)) {   // one snapshot of the server
//     CNetDriveWizard wizard(view, server);
//     wizard.DoModalWithFont(app.GetUIFontSize(), app.GetUIFontFace());
//   }
//
// The server is addressed by the address at which its web portal answered. Everything that waits
// on the network runs on the wizards' worker (shareworker.h); the pages show that they wait.
#pragma once

#include <QString>
#include <vector>

#include "common/shares/smbconnections.h"
#include "console/wizards/accountcheckpage.h"
#include "console/wizards/netdriveloginpage.h"
#include "console/wizards/shareselpage.h"
#include "kernel/nasconf.h"
#include "widgets/basepropsheet.h"

namespace quorvix {

class CNetDriveWizard : public CBasePropSheet {
  Q_OBJECT

 public:
  CNetDriveWizard(QWidget* owner, const T_NAS_CONF& server);
  ~CNetDriveWizard() override;

  // The server, as the snapshot gave it.
  const QString& GetServerName() const { return m_strServerName; }
  const QString& GetWebAddress() const { return m_strWebAddress; }
  const QString& GetHostId() const { return m_strHostId; }
  // "%s://%s:%d" of scheme, web address and portal port.
  QString GetPortalUrl() const;

  CNetDriveLoginPage& GetLoginPage() { return m_loginPage; }
  CAccountCheckPage& GetAccountCheckPage() { return m_accountPage; }
  CShareSelPage& GetShareSelPage() { return m_sharePage; }

  // The current SMB connections when the portal accepted the account (login page), in order.
  std::vector<T_CONNECTION> m_vecConnections;

 private:
  QString m_strServerName;
  QString m_strWebAddress;
  QString m_strHostId;
  int m_nPortalPort = 0;
  bool m_bHttps = false;
  CNetDriveLoginPage m_loginPage;
  CAccountCheckPage m_accountPage;
  CShareSelPage m_sharePage;
};

}  // namespace quorvix
