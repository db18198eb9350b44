// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/dialogs/firmwareflow.h"

#include "common/fwupdateflow.h"
#include "common/langstring.h"
#include "common/secrettext.h"
#include "console/dialogs/fwselectdlg.h"
#include "console/dialogs/fwupdatedlg.h"
#include "console/dialogs/fwuploaddlg.h"
#include "console/dialogs/portalwaitdlg.h"
#include "console/dialogs/portalworker.h"
#include "platform/trace.h"
#include "widgets/messagebox.h"

namespace quorvix {
namespace {

QString Text(const std::string& utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace

T_FW_FLOW_RESULT RunFirmwareFlow(QWidget* owner, const T_FW_FLOW_OPTIONS& o, const T_NAS_CONF& server,
                                 const QString& user, QString& password) {
  T_FW_FLOW_RESULT r;
  QString path;
  {
    CFWSelectDlg select(o.nFontSize, o.strFontFace, owner, o.nDisplayClass);
    if (select.DoModal() != IDOK) {
      WipeText(password);
      return r;
    }
    path = select.GetPath();
  }
  const std::string address = NasWebAddress(server);
  if (address.empty()) {
    WipeText(password);
    MessageBox(owner, LoadLangString(textid::kHostUnreachable), QMessageBox::Warning);
    r.eEnd = EFwFlowEnd::kNoAddress;
    return r;
  }
  const std::string baseUrl = std::string(NasValue(server, kNasFieldHttps) != 0 ? "https" : "http") + "://" +
                              address + ":" + std::to_string(NasValue(server, kNasFieldWebPort));
  platform::Trace("[FirmwareFlow] %s at %s", NasString(server, kNasFieldHostId).c_str(), baseUrl.c_str());

  CFwUpdateFlow flow(NasString(server, kNasFieldHostId), o.pPinStore);
  // Every call of the flow runs here, in order; declared after the flow, it is gone (its posted
  // calls made) before the flow goes.
  CPortalWorker portal(flow.Cgi());
  // Written by the login's job; read once the wait for it has ended.
  auto loggedIn = std::make_shared<bool>(false);
  {
    std::u16string secret = password.toStdU16String();
    WipeText(password);
    RunPortalCall(owner, o.nFontSize, o.strFontFace, textid::kPortalLoggingIn, portal,
                  [&flow, loggedIn, url = Text(baseUrl).toStdU16String(), account = user.toStdU16String(),
                   secret = std::move(secret)](CCtrlCgi&) mutable {
                    *loggedIn = flow.Login(url, account, secret);
                    WipeText(secret);
                  });
    WipeText(secret);  // emptied by the move; wiped all the same should the move have copied
  }

  // The logout runs while the last message is read; the flow waits for it at the end.
  const auto startLogout = [&] { portal.Post([&flow](CCtrlCgi&) { flow.Logout(); }); };

  if (!*loggedIn) {
    startLogout();
    const EFwFailure why = flow.GetLoginFailure();
    MessageBox(owner, LoadLangString(textid::kPortalLoginFailed), QMessageBox::Warning, QMessageBox::Ok,
               why == EFwFailure::kRejected ? LoadLangString(textid::kPortalAccountRejected)
                                            : PortalFailureText(why));
    r.eEnd = EFwFlowEnd::kLoginFailed;
  } else {
    QString outcome, detail;
    {
      CFWUploadDlg upload(o.nFontSize, o.strFontFace, owner, &portal, &flow, path, o.nDisplayClass);
      r.nUploadResult = upload.DoModal();
      outcome = upload.GetOutcomeMessage();
      detail = upload.GetOutcomeDetail();
    }
    const bool follow = FwUploadFollowsUpdate(r.nUploadResult);
    if (!follow) startLogout();
    if (!outcome.isEmpty())
      MessageBox(owner, outcome,
                 r.nUploadResult == kFwOtherAccount ? QMessageBox::Information : QMessageBox::Warning,
                 QMessageBox::Ok, detail);
    if (follow) {
      int updated = IDCANCEL;
      {
        CFWUpdateDlg update(o.nFontSize, o.strFontFace, owner, &portal, &flow);
        updated = update.DoModal();
        r.nPolls = update.GetPollCount();
      }
      startLogout();
      if (updated == IDOK) {
        r.eEnd = EFwFlowEnd::kUpdated;
        MessageBox(owner, LoadLangString(textid::kFwRestarting), QMessageBox::Information);
      } else {
        r.eEnd = EFwFlowEnd::kUpdateFailed;
        MessageBox(owner, LoadLangString(textid::kFwUpdateFailed), QMessageBox::Warning);
      }
    } else {
      r.eEnd = r.nUploadResult == IDCANCEL ? EFwFlowEnd::kUploadFailed : EFwFlowEnd::kUploadRefused;
    }
  }

  // A slow server may still be answering the logout: wait for it, and show that we do.
  CPortalWaitDlg wait(o.nFontSize, o.strFontFace, owner, textid::kPortalLoggingOut, portal);
  wait.DoModal();
  r.bLoggedOut = flow.IsLoggedOut();
  r.bLogoutConfirmed = r.bLoggedOut && flow.Logout();
  return r;
}

}  // namespace quorvix
