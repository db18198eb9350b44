// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/wizards/registerwizard.h"

#include <QPushButton>

#include "common/commfunc.h"
#include "common/langstring.h"
#include "common/secrettext.h"
#include "kernel/naskernel.h"
#include "platform/trace.h"

namespace quorvix {
namespace {

// The sign-out and logout at the end need no patience: nothing waits on them but the window.
constexpr T_TRANSFER_LIMITS kClosingLimits{3000, 5, 5};

}  // namespace

namespace {

// One snapshot of the selected server: the list may be re-indexed between two calls by index.
T_NAS_CONF SelectedServer(const CNasKernel& kernel) {
  T_NAS_CONF conf{};
  if (!kernel.GetNasConf(kernel.GetSelectedIndex(), conf)) conf = T_NAS_CONF{};
  return conf;
}

}  // namespace

QString CRegisterWizard::PortalBaseUrl(const T_NAS_CONF& conf) {
  const std::string address = NasWebAddress(conf);
  if (address.empty()) return {};
  const bool https = NasValue(conf, kNasFieldHttps) != 0;
  return QStringLiteral("%1://%2:%3")
      .arg(https ? QStringLiteral("https") : QStringLiteral("http"), QString::fromStdString(address))
      .arg(NasValue(conf, kNasFieldWebPort));
}

CRegisterWizard::CRegisterWizard(const CNasKernel& kernel, const QString& user, const QString& password,
                                 CPinStore* pins, QWidget* owner, int firstPage)
    : CRegisterWizard(SelectedServer(kernel), user, password, pins, owner, firstPage) {}

CRegisterWizard::CRegisterWizard(const T_NAS_CONF& server, const QString& user, const QString& password,
                                 CPinStore* pins, QWidget* owner, int firstPage)
    : CRegisterWizard(PortalBaseUrl(server), NasString(server, kNasFieldHostId), user, password, pins, owner,
                      firstPage) {}

CRegisterWizard::CRegisterWizard(const QString& baseUrl, const std::string& hostId, const QString& user,
                                 const QString& password, CPinStore* pins, QWidget* owner, int firstPage)
    : CBasePropSheet(textid::kAppTitle, owner, firstPage),
      m_portal(hostId, pins),
      m_loginPage(*this),
      m_registerPage(*this) {
  const QString title = LoadLangString(textid::kRegisterTitle);
  m_loginPage.SetHeaderText(title, QString());
  m_registerPage.SetHeaderText(title, QString());
  AddWizardPage(&m_loginPage, PSWIZB_BACK | PSWIZB_NEXT | PSWIZB_CANCEL,
                PSWIZB_NEXT | PSWIZB_FINISH | PSWIZB_CANCEL);
  AddWizardPage(&m_registerPage, PSWIZB_BACK | PSWIZB_FINISH | PSWIZB_CANCEL, kWizardButtonsAll);
  if (!baseUrl.isEmpty()) {
    // The login runs first on the worker; every later call queues behind it. A failed login is
    // not reported: the calls after it fail and say so.
    std::u16string url = baseUrl.toStdU16String();
    std::u16string account = user.toStdU16String();
    std::u16string secret = password.toStdU16String();
    m_portal.Post([url, account, secret](CCtrlCgi& cgi) mutable {
      if (!cgi.Login(url, account, secret)) platform::Trace("[CRegisterWizard] portal login failed");
      WipeText(secret);
    });
  } else {
    platform::Trace("[CRegisterWizard] no server with a portal is selected");
  }
  EnableWizardMode();
}

CRegisterWizard::~CRegisterWizard() {
  // A wizard that never ran to its end still leaves the account and the portal; the worker's
  // end waits for that.
  if (!m_bSignOutPosted) PostSignOut();
  m_loginPage.WipePassword();
  m_registerPage.WipePasswords();
}

int CRegisterWizard::DoModalWithFont(int fontSize, const QString& fontFace) {
  m_nFontSize = fontSize;
  m_strFontFace = fontFace;
  return CBasePropSheet::DoModalWithFont(fontSize, fontFace);
}

void CRegisterWizard::PostSignOut() {
  m_bSignOutPosted = true;
  m_portal.Post([](CCtrlCgi& cgi) {
    cgi.SetTransferLimits(kClosingLimits);
    cgi.SignOut();
    cgi.Logout();
  });
}

void CRegisterWizard::done(int result) {
  switch (m_eClose) {
    case EClose::kClosing:
      return;  // already on its way out
    case EClose::kClosed:
      CBasePropSheet::done(result);
      return;
    case EClose::kOpen:
      break;
  }
  m_eClose = EClose::kClosing;
  m_nResult = result;
  m_loginPage.WipePassword();
  m_registerPage.WipePasswords();
  for (int id : {ID_WIZBACK, ID_WIZNEXT, ID_WIZFINISH, IDCANCEL}) {
    if (QPushButton* button = GetButton(id)) button->setEnabled(false);
  }
  for (CBasePropPage* page :
       {static_cast<CBasePropPage*>(&m_loginPage), static_cast<CBasePropPage*>(&m_registerPage)})
    page->setEnabled(false);
  m_bSignOutPosted = true;
  m_portal.Post<bool>(
      this,
      [](CCtrlCgi& cgi) {
        cgi.SetTransferLimits(kClosingLimits);
        cgi.SignOut();
        cgi.Logout();
        return true;
      },
      [this](bool) {
        m_eClose = EClose::kClosed;
        CBasePropSheet::done(m_nResult);
      });
}

}  // namespace quorvix
