// SPDX-License-Identifier: GPL-3.0-or-later
// CNasInitWizard: sets up a server that has left the factory. It logs in with the factory
// account, collects the settings page by page (custom setup: start, basic, network, date and
// time, volume, progress) or derives them from this computer (1-click setup: start, basic,
// progress), stages them in the kernel as one initialisation request and follows the server's
// step-by-step feedback on the progress page.
//
//   CNasInitWizard wizard(kernel, hostId, settings.GetFactoryPassword(), view);
//   const int r = wizard.DoModalWithFont(size, face);
//   if ((r == IDOK || r == ID_WIZFINISH) && wizard.GetInitState() == 2)
//     view.RunRegisterWizard(wizard.GetUser(), wizard.TakeNewPassword(), wizard.GetOpenPortal());
#pragma once

#include <QString>
#include <string>

#include "console/config/confignetworkpage.h"
#include "console/config/configtimezonepage.h"
#include "console/wizards/initbasicpage.h"
#include "console/wizards/initprogresspage.h"
#include "console/wizards/initstartpage.h"
#include "console/wizards/initvolumepage.h"
#include "kernel/nasconf.h"
#include "widgets/basepropsheet.h"

namespace quorvix {

class CNasKernel;

class CNasInitWizard : public CBasePropSheet {
  Q_OBJECT

 public:
  static constexpr int kIconId = 128;
  enum : int { kSetupOneClick = 0, kSetupCustom = 1 };

  // The server with that host id, read once here: every page works on that snapshot. The
  // factory password is a setting; the wizard keeps it only while it lives.
  CNasInitWizard(CNasKernel& kernel, const QString& hostId, const QString& factoryPassword,
                 QWidget* owner = nullptr);
  ~CNasInitWizard() override;

  CNasKernel& Kernel() const { return m_kernel; }
  // The server as it was when the wizard started; false when it was not listed.
  bool HasServer() const { return m_bHasServer; }
  const T_NAS_CONF& Server() const { return m_server; }
  const std::string& HostId() const { return m_strHostId; }
  int DiskCount() const;

  // The start page's choice.
  int GetSetupMode() const { return m_startPage.GetSetupMode(); }

  // What the main window needs after a run: the progress page's state (2: the server is
  // initialised), the portal box, the account and the new password (handed over once, then
  // gone from the wizard).
  int GetInitState() const { return m_progressPage.GetInitState(); }
  bool GetOpenPortal() const { return m_progressPage.GetOpenPortal(); }
  const QString& GetUser() const { return m_strUser; }
  QString TakeNewPassword() { return m_basicPage.TakeNewPassword(); }

  // Stages every page's settings and sends them as an initialisation (the progress page's
  // first step). False when nothing could be sent: the server has gone, or the service.
  bool StartInitialization();

  CInitStartPage& GetStartPage() { return m_startPage; }
  CInitBasicPage& GetBasicPage() { return m_basicPage; }
  CInitVolumePage& GetVolumePage() { return m_volumePage; }
  CConfigNetworkPage& GetNetworkPage() { return m_networkPage; }
  CConfigTimeZonePage& GetTimeZonePage() { return m_timePage; }
  CInitProgressPage& GetProgressPage() { return m_progressPage; }

 protected:
  // The configuration pages lay themselves out before the first page shows, as in their sheet.
  bool OnInitDialog() override;

 private:
  CNasKernel& m_kernel;
  std::string m_strHostId;
  T_NAS_CONF m_server{};
  bool m_bHasServer = false;
  QString m_strUser;
  QString m_strPassword;  // the factory password: never traced, wiped with the wizard
  CConfigTimeZonePage m_timePage;
  CConfigNetworkPage m_networkPage;
  CInitStartPage m_startPage;
  CInitBasicPage m_basicPage;
  CInitVolumePage m_volumePage;
  CInitProgressPage m_progressPage;
};

}  // namespace quorvix
