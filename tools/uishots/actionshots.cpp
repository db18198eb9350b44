// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/uishots/actionshots.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QThread>
#include <chrono>
#include <cstring>
#include <thread>

#include "common/textids.h"
#include "console/dialogs/fwselectdlg.h"
#include "console/dialogs/fwupdatedlg.h"
#include "console/dialogs/fwuploaddlg.h"
#include "console/dialogs/portalwaitdlg.h"
#include "console/dialogs/woldlg.h"
#include "console/dialogs/wolselinterfacedlg.h"
#include "console/vantorixapp.h"
#include "kernel/naskernel.h"
#include "protocol/textfield.h"

namespace quorvix {
namespace {

// A server in link aggregation mode 1: four ports (1 and 2 bonded), the bond, a third kind.
T_NAS_CONF SampleServer() {
  // Zeroing the whole struct makes byNetifCount start at 0 and leaves every field not written
  // below at zero.
  T_NAS_CONF conf;
  std::memset(&conf, 0, sizeof conf);
  T_NAS_INFO& info = conf.tInfo;
  CopyTextField(info.szServerName, "Office-NAS");
  CopyTextField(info.szHostId, "02:51:56:10:00:01");
  info.byLinkAggr = 1;
  const struct {
    const char* name;
    int kind;
    int number;
    const char* mac;
  } netifs[] = {
      {"LAN1", kNetifTypeLan, 0, "02:51:56:10:00:01"},   {"LAN2", kNetifTypeLan, 1, "02:51:56:10:00:02"},
      {"LAN3", kNetifTypeLan, 2, "02:51:56:10:00:03"},   {"LAN4", kNetifTypeLan, 3, "02:51:56:10:00:04"},
      {"LAGG1", kNetifTypeLagg, 0, "02:51:56:10:00:05"}, {"XG1", kNetifTypeThird, 0, "02:51:56:10:00:06"}};
  // Each entry takes the next tNetif slot and advances byNetifCount, so the count ends at 6.
  for (const auto& n : netifs) {
    T_NAS_NETIF& e = info.tNetif[info.byNetifCount++];
    // The kind minus one goes into the low bits and the port number from bit 4 up; e.g. LAN3
    // (number 2) gives (kNetifTypeLan - 1) | 32.
    e.dwFlags = static_cast<uint32_t>(n.kind - 1) | static_cast<uint32_t>(n.number) << 4;
    CopyTextField(e.szName, n.name);
    CopyTextField(e.szMac, n.mac);
  }
  return conf;
}

// Adds an entry to the settings' Wake-on-LAN list only when no entry has the same host id, so
// calling it again on the same settings adds no duplicates; only the first MAC slot is filled.
void Remember(CAppSettings& settings, const char* name, const char* hostId, const char* mac) {
  T_WOL_INFO info;
  info.strHostName = QString::fromUtf8(name);
  info.strHostId = QString::fromLatin1(hostId);
  info.strMacAddress[0] = QString::fromLatin1(mac);
  if (settings.FindWolInfo(info.strHostId) < 0) settings.AppendWolInfo(info);
}

}  // namespace

// save() is called before `&& ok` in each step, so every dialog is still shot after an earlier
// failure. Each dialog lives in its own block and is destroyed before the next one is built.
bool ShootActionDialogs(CVantorixApp& app, const QDir& dir, bool (*save)(QWidget&, const QString&)) {
  const int size = app.GetUIFontSize();
  const QString face = app.GetUIFontFace();
  CAppSettings& settings = app.GetSettings();
  bool ok = true;
  // The first entry's host id is the one SampleServer reports, so the setting dialog finds that
  // server among the remembered ones.
  Remember(settings, "Office-NAS", "02:51:56:10:00:01", "02:51:56:10:00:05");
  Remember(settings, "Backup-Vault", "02:51:56:10:00:03", "02:51:56:10:00:31");
  {
    CWOLSelInterfaceDlg dlg(size, face, nullptr, SampleServer(), settings, app.GetDisplayClass());
    dlg.Create();
    ok = save(dlg, dir.filePath(QStringLiteral("wolsetting.png"))) && ok;
  }
  {
    CNasKernel kernel;  // not connected: every remembered server shows Offline
    CWOLDlg dlg(size, face, nullptr, kernel, settings);
    dlg.Create();
    // Selecting row 0 makes the shot show a selected entry.
    dlg.GetList()->selectRow(0);
    ok = save(dlg, dir.filePath(QStringLiteral("wake.png"))) && ok;
  }
  {
    CFWSelectDlg dlg(size, face, nullptr, app.GetDisplayClass());
    dlg.Create();
    dlg.GetPathEdit()->setText(QStringLiteral("/home/user/Downloads/QV-K30-2.1.0.img"));
    ok = save(dlg, dir.filePath(QStringLiteral("fwselect.png"))) && ok;
  }
  {
    CFWUploadDlg dlg(size, face, nullptr, nullptr, nullptr, QString(), app.GetDisplayClass());
    dlg.Create();
    ok = save(dlg, dir.filePath(QStringLiteral("fwupload.png"))) && ok;
  }
  {
    CFWUpdateDlg dlg(size, face, nullptr, nullptr, nullptr);
    dlg.Create();
    // The label and the bar are given the same value, so the shot agrees with itself.
    dlg.GetPercent()->setText(QStringLiteral("45 %"));
    dlg.GetProgress()->setValue(45);
    ok = save(dlg, dir.filePath(QStringLiteral("fwupdate.png"))) && ok;
  }
  {
    // A call on its way, so that the dialog shows as it does while it waits.
    CPortalWorker worker("uishots", nullptr);
    // The worker is declared before the dialog, so it is destroyed after the dialog that holds a
    // reference to it.
    worker.Post([](CCtrlCgi&) { std::this_thread::sleep_for(std::chrono::milliseconds(300)); });
    CPortalWaitDlg dlg(size, face, nullptr, textid::kPortalLoggingIn, worker);
    dlg.Create();
    ok = save(dlg, dir.filePath(QStringLiteral("portalwait.png"))) && ok;
  }
  return ok;
}

}  // namespace quorvix
