// SPDX-License-Identifier: GPL-3.0-or-later
// The firmware update of one server as the desktop console shows it, from the file choice to the
// logout: CFWSelectDlg, the portal login, CFWUploadDlg, its outcome, CFWUpdateDlg, the result, and
// the logout on every path that got past the file choice. The steps and their meaning are
// CFwUpdateFlow's (common/fwupdateflow.h, shared with vantorix-cli); every portal call runs on
// the flow's CPortalWorker while a dialog shows that the console waits.
//
//   T_FW_FLOW_OPTIONS options{app.GetUIFontSize(), app.GetUIFontFace(), app.GetDisplayClass(), &pins};
//   RunFirmwareFlow(view, options, conf, user, password);   // after AskCredentials accepted them
#pragma once

#include <QString>
#include <QWidget>

#include "common/curlhttpclient/pinstore.h"
#include "kernel/nasconf.h"

namespace quorvix {

struct T_FW_FLOW_OPTIONS {
  int nFontSize = 10;
  QString strFontFace;
  int nDisplayClass = 0;
  CPinStore* pPinStore = nullptr;  // the https keys of the servers; not owned
};

enum class EFwFlowEnd {
  kNoFile,         // the file choice was cancelled: nothing was sent
  kNoAddress,      // the server's portal never answered: nothing was sent
  kLoginFailed,    // the portal login failed (the user was told why)
  kUploadRefused,  // same version or not a valid image
  kUploadFailed,   // the upload did not complete (the user was told why)
  kUpdated,        // the update reached 100 %: the server restarts
  kUpdateFailed,   // the update failed, an answer was not valid, or its polls ran out
};

struct T_FW_FLOW_RESULT {
  EFwFlowEnd eEnd = EFwFlowEnd::kNoFile;
  int nUploadResult = 0;          // kFwUploaded... or IDCANCEL; 0 when there was no upload
  int nPolls = 0;                 // progress polls made
  bool bLoggedOut = false;        // the logout was made
  bool bLogoutConfirmed = false;  // ... and the portal confirmed it
};

// Runs the flow for `server` (one snapshot of the selected server) with the account that
// AskCredentials accepted. The password is wiped here once it has been used.
T_FW_FLOW_RESULT RunFirmwareFlow(QWidget* owner, const T_FW_FLOW_OPTIONS& options, const T_NAS_CONF& server,
                                 const QString& user, QString& password);

}  // namespace quorvix
