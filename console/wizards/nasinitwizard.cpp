// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/wizards/nasinitwizard.h"

#include <QDateTime>
#include <QIcon>

#include "common/commfunc.h"
#include "common/langstring.h"
#include "common/secrettext.h"
#include "common/textids.h"
#include "kernel/configstaging.h"
#include "kernel/naskernel.h"
#include "platform/trace.h"
#include "widgets/skinpictures.h"

namespace quorvix {

CNasInitWizard::CNasInitWizard(CNasKernel& kernel, const QString& hostId, const QString& factoryPassword,
                               QWidget* owner)
    : CBasePropSheet(textid::kAppTitle, owner),
      m_kernel(kernel),
      m_strHostId(hostId.toStdString()),
      m_strUser(QString::fromLatin1(kFactoryUser)),
      m_strPassword(factoryPassword),
      m_timePage(kernel, m_strHostId, GetSkinDisplayClass()),
      m_networkPage(kernel, m_strHostId, GetSkinDisplayClass()),
      m_basicPage(*this),
      m_volumePage(*this),
      m_progressPage(*this) {
  m_bHasServer = m_kernel.FindNasConf(m_strHostId, m_server);
  m_timePage.SetHeaderText(LoadLangString(textid::kDateTimeSettings), QString());
  m_networkPage.SetHeaderText(LoadLangString(textid::kNetworkSettings), QString());
  m_timePage.SetWizardMode(true);
  m_networkPage.SetWizardMode(true);
  // The server's clock on the page runs on from now: its record has just been read.
  m_timePage.SetLastUpdate(QDateTime::currentDateTime());
  m_timePage.SetNetworkPage(&m_networkPage);
  m_basicPage.SetHeaderText(LoadLangString(textid::kBasicSettings), QString());
  m_volumePage.SetHeaderText(LoadLangString(textid::kVolumeSettings), QString());
  m_progressPage.SetHeaderText(LoadLangString(textid::kSystemInitialization), QString());
  setWindowIcon(QIcon(LoadResourceImage(GetCurrentSkinImageId(kSlotLogo))));

  constexpr std::uint32_t kBackNextCancel = PSWIZB_BACK | PSWIZB_NEXT | PSWIZB_CANCEL;
  AddWizardPage(&m_startPage, kBackNextCancel, PSWIZB_NEXT | PSWIZB_FINISH | PSWIZB_CANCEL);
  AddWizardPage(&m_basicPage, kBackNextCancel, kWizardButtonsAll);
  AddWizardPage(&m_networkPage, kBackNextCancel, kWizardButtonsAll);
  AddWizardPage(&m_timePage, kBackNextCancel, kWizardButtonsAll);
  AddWizardPage(&m_volumePage, kBackNextCancel, kWizardButtonsAll);
  AddWizardPage(&m_progressPage, PSWIZB_FINISH, kWizardButtonsAll);
  EnableWizardMode();
}

CNasInitWizard::~CNasInitWizard() {
  WipeText(m_strPassword);
}

int CNasInitWizard::DiskCount() const {
  return m_bHasServer ? std::max(0, std::min<int>(m_server.tInfo.byDiskCount, kNasMaxDisks)) : 0;
}

bool CNasInitWizard::OnInitDialog() {
  m_timePage.OnSheetInitDialog();
  m_networkPage.OnSheetInitDialog();
  return CBasePropSheet::OnInitDialog();
}

bool CNasInitWizard::StartInitialization() {
  std::string password = SecretUtf8(m_strPassword);
  const bool begun = BeginConfigOf(m_kernel, m_strHostId, m_strUser.toStdString(), password);
  WipeText(password);
  if (!begun) {
    platform::Trace("[StartInitialization] the server is no longer listed");
    return false;
  }
  m_basicPage.StageBasicSettings();
  if (GetSetupMode() == kSetupCustom) {
    // As in the configuration sheet: a page the user did not change sends nothing.
    for (CConfigPage* page : std::initializer_list<CConfigPage*>{&m_timePage, &m_networkPage})
      if (page->GetModified()) page->Apply();
    m_volumePage.StageVolumeSettings();
  } else {
    m_timePage.StageOneClickTime();
    // The computer's clock, not a time server.
    m_kernel.SetConfigField(kNasFieldTimeMode, {}, 0);
  }
  StageInitializationMark(m_kernel);
  const bool sent = m_kernel.ApplyConfig();
  // The request has gone (or failed): the entries leave the page; the page's copy of the new
  // password stays for the registration that follows, which takes it.
  m_basicPage.WipeEntries();
  return sent;
}

}  // namespace quorvix
