// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/wizards/nasinitwizard.h"

#include <QIcon>

#include "common/commfunc.h"
#include "common/computerformats.h"
#include "common/langstring.h"
#include "common/secrettext.h"
#include "common/textids.h"
#include "common/timezonetable.h"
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
      m_basicPage(*this),
      m_volumePage(*this),
      m_progressPage(*this) {
  m_bHasServer = m_kernel.FindNasConf(m_strHostId, m_server);
  m_basicPage.SetHeaderText(LoadLangString(textid::kBasicSettings), QString());
  m_volumePage.SetHeaderText(LoadLangString(textid::kVolumeSettings), QString());
  m_progressPage.SetHeaderText(LoadLangString(textid::kSystemInitialization), QString());
  setWindowIcon(QIcon(LoadResourceImage(GetCurrentSkinImageId(kSlotLogo))));

  constexpr std::uint32_t kBackNextCancel = PSWIZB_BACK | PSWIZB_NEXT | PSWIZB_CANCEL;
  AddWizardPage(&m_startPage, kBackNextCancel, PSWIZB_NEXT | PSWIZB_FINISH | PSWIZB_CANCEL);
  AddWizardPage(&m_basicPage, kBackNextCancel, kWizardButtonsAll);
  // NETWORK-AND-TIME PAGES: the network page and then the date-and-time page go here, in wizard mode.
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

void CNasInitWizard::StageOneClickTime() {
  const CTimeZoneTable table;
  const ComputerFormats formats = GetComputerFormats(table);
  if (formats.bZoneFound)
    m_kernel.SetConfigField(NAS_FIELD_TIME_ZONE, formats.strZoneKey.toStdString(), 0);
  else
    platform::Trace("[ConfigTimeZonePage] Auto sync timezone failed!!!");
  m_kernel.SetConfigField(NAS_FIELD_DATE_FORMAT, {}, formats.nDateFormat);
  m_kernel.SetConfigField(NAS_FIELD_TIME_FORMAT, {}, formats.nTimeFormat);
  m_kernel.SetConfigField(NAS_FIELD_DATE_TIME,
                          FormatServerDateTime(formats.tLocalTime.date(), formats.tLocalTime.time()).toStdString(), 0);
  m_kernel.SetConfigField(NAS_FIELD_TIME_MODE, {}, 0);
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
    // NETWORK-AND-TIME PAGES: the date-and-time page and the network page stage here, as in the configuration sheet.
    m_volumePage.StageVolumeSettings();
  } else {
    StageOneClickTime();
  }
  StageInitializationMark(m_kernel);
  const bool sent = m_kernel.ApplyConfig();
  // The request has gone (or failed): the entries leave the page; the page's copy of the new
  // password stays for the registration that follows, which takes it.
  m_basicPage.WipeEntries();
  return sent;
}

}  // namespace quorvix
