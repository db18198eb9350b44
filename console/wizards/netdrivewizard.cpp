// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/wizards/netdrivewizard.h"

#include "common/langstring.h"

namespace quorvix {

// Name, web address, host id, portal port and scheme are read once from the snapshot; the pages
// never read the server again.
CNetDriveWizard::CNetDriveWizard(QWidget* owner, const T_NAS_CONF& server)
    : CBasePropSheet(textid::kAppTitle, owner),
      m_strServerName(QString::fromStdString(NasString(server, kNasFieldServerName))),
      m_strWebAddress(QString::fromStdString(NasWebAddress(server))),
      m_strHostId(QString::fromStdString(NasString(server, kNasFieldHostId))),
      m_nPortalPort(NasValue(server, kNasFieldWebPort)),
      m_bHttps(NasValue(server, kNasFieldHttps) != 0) {
  const QString title = LoadLangString(textid::kMapNetworkDriveTitle);
  // The three pages share one header title.
  for (CBasePropPage* page :
       std::initializer_list<CBasePropPage*>{&m_loginPage, &m_accountPage, &m_sharePage})
    page->SetHeaderText(title, QString());
  AddWizardPage(&m_loginPage, PSWIZB_BACK | PSWIZB_NEXT | PSWIZB_CANCEL, PSWIZB_CANCEL);
  AddWizardPage(&m_accountPage, PSWIZB_BACK | PSWIZB_NEXT | PSWIZB_CANCEL,
                PSWIZB_NEXT | PSWIZB_FINISH | PSWIZB_CANCEL);
  AddWizardPage(&m_sharePage, PSWIZB_BACK | PSWIZB_FINISH | PSWIZB_CANCEL, PSWIZB_CANCEL);
  EnableWizardMode();
}

CNetDriveWizard::~CNetDriveWizard() = default;

QString CNetDriveWizard::GetPortalUrl() const {
  return QStringLiteral("%1://%2:%3")
      .arg(m_bHttps ? QStringLiteral("https") : QStringLiteral("http"), m_strWebAddress)
      .arg(m_nPortalPort);
}

}  // namespace quorvix
