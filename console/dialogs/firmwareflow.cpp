#include "console/dialogs/firmwareflow.h"

#include "common/fwupdateflow.h"
#include "common/langstring.h"
#include "console/dialogs/fwselectdlg.h"
#include "console/dialogs/fwupdatedlg.h"
#include "console/dialogs/fwuploaddlg.h"
#include "console/dialogs/msgbox.h"
#include "console/dialogs/portalwaitdlg.h"
#include "platform/trace.h"

namespace quorvix {
namespace {

QString Text(const std::string& utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

void Wipe(std::u16string& text) {
  for (char16_t& c : text) c = 0;
  text.clear();
}

}  // namespace

void WipeString(QString& text) {
  text.fill(QChar(0));
  text.clear();
}

T_FW_FLOW_RESULT RunFirmwareFlow(QWidget* owner, const T_FW_FLOW_OPTIONS& o, const T_NAS_CONF& server,
                                 const QString& user, QString& password) {
  T_FW_FLOW_RESULT r;
  QString path;
  {
    CFWSelectDlg select(o.nFontSize, o.strFontFace, owner, o.nDisplayClass);
    if (select.DoModal() != IDOK) {
      WipeString(password);
      return r;
    }
    path = select.GetPath();
  }
  const std::string address = NasWebAddress(server);
  if (address.empty()) {
    WipeString(password);
    MessageBox(owner, LoadLangString(textid::kHostUnreachable), QMessageBox::Warning);
    r.eEnd = EFwFlowEnd::kNoAddress;
    return r;
  }
  const std::string baseUrl = std::string(NasValue(server, NAS_FIELD_HTTPS) != 0 ? "https" : "http") + "://" +
                              address + ":" + std::to_string(NasValue(server, NAS_FIELD_WEB_PORT));
  platform::Trace("[FirmwareFlow] %s at %s", NasString(server, NAS_FIELD_HOST_ID).c_str(), baseUrl.c_str());

  CFwUpdateFlow flow(NasString(server, NAS_FIELD_HOST_ID), o.pPinStore);
  bool loggedIn = false;
  {
    const std::u16string url = Text(baseUrl).toStdU16String();
    const std::u16string account = user.toStdU16String();
    std::u16string secret = password.toStdU16String();
    WipeString(password);
    RunPortalCall(owner, o.nFontSize, o.strFontFace, textid::kPortalLoggingIn,
                  [&] { loggedIn = flow.Login(url, account, secret); });
    Wipe(secret);
  }

  // The logout runs while the last message is read; the flow waits for it at the end.
  QObject context;
  CPortalWorker logout;
  const auto startLogout = [&] {
    logout.Start(
        &context, [&flow] { flow.Logout(); }, [] {});
  };

  if (!loggedIn) {
    startLogout();
    const EFwFailure why = flow.GetLoginFailure();
    MessageBox(owner, LoadLangString(textid::kPortalLoginFailed), QMessageBox::Warning, QMessageBox::Ok,
               why == EFwFailure::kRejected ? LoadLangString(textid::kPortalAccountRejected)
                                            : PortalFailureText(why));
    r.eEnd = EFwFlowEnd::kLoginFailed;
  } else {
    QString outcome, detail;
    {
      CFWUploadDlg upload(o.nFontSize, o.strFontFace, owner, &flow, path, o.nDisplayClass);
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
        CFWUpdateDlg update(o.nFontSize, o.strFontFace, owner, &flow);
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
  CPortalWaitDlg wait(o.nFontSize, o.strFontFace, owner, textid::kPortalLoggingOut, logout);
  wait.DoModal();
  logout.Join();
  r.bLoggedOut = flow.IsLoggedOut();
  r.bLogoutConfirmed = r.bLoggedOut && flow.Logout();
  return r;
}

}  // namespace quorvix
