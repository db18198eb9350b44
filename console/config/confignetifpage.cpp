// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/config/confignetifpage.h"

#include <QButtonGroup>

#include "common/commfunc.h"
#include "common/langstring.h"
#include "kernel/naskernel.h"
#include "widgets/accessible.h"
#include "widgets/messagebox.h"

namespace quorvix {
namespace {
constexpr int kBondingTextIds[kBondingModes] = {
    222, 223, 224, 225, 226, textid::kAdaptiveTransmitLb, textid::kAdaptiveLb};
}  // namespace

// Kernel, host id and display class come from the network page, so GetServer reads the same server
// as that page. Caption id 0 is passed because the caption is set as text on the next line.
CConfigNetifPage::CConfigNetifPage(const CConfigPage& networkPage, int netifType, int netifIndex,
                                   const QString& caption)
    : CConfigPage(networkPage.GetKernel(), networkPage.GetServerHostId(), networkPage.GetDisplayClass(),
                  kTemplateId, 0),
      m_nType(netifType),
      m_nIndex(netifIndex) {
  SetCaption(caption);
  m_pBondingLabel = new QLabel(this);
  m_pBonding = new QComboBox(this);
  m_pBonding->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  m_pAutomatic = new QRadioButton(this);
  m_pManual = new QRadioButton(this);
  m_pIpLabel = new QLabel(this);
  m_pMaskLabel = new QLabel(this);
  m_pGatewayLabel = new QLabel(this);
  m_pAddress = new CIpAddressCtrl(this);
  m_pNetmask = new CIpAddressCtrl(this);
  m_pGateway = new CIpAddressCtrl(this);
  SetDlgCtrlID(m_pBondingLabel, kBondingLabelId);
  SetDlgCtrlID(m_pBonding, kBondingListId);
  SetDlgCtrlID(m_pAutomatic, kAutomaticId);
  SetDlgCtrlID(m_pManual, kManualId);
  SetDlgCtrlID(m_pIpLabel, kIpLabelId);
  SetDlgCtrlID(m_pMaskLabel, kMaskLabelId);
  SetDlgCtrlID(m_pGatewayLabel, kGatewayLabelId);
  SetDlgCtrlID(m_pAddress, kIpAddressId);
  SetDlgCtrlID(m_pNetmask, kNetmaskId);
  SetDlgCtrlID(m_pGateway, kGatewayId);
  // Plain text, so interface or language texts are never read as rich text.
  for (QLabel* label : {m_pBondingLabel, m_pIpLabel, m_pMaskLabel, m_pGatewayLabel})
    label->setTextFormat(Qt::PlainText);
  m_pBondingLabel->setBuddy(m_pBonding);
  m_pIpLabel->setBuddy(m_pAddress);
  m_pMaskLabel->setBuddy(m_pNetmask);
  m_pGatewayLabel->setBuddy(m_pGateway);
  // Buttons in one group exclude each other: id 0 is automatic and id 1 is manual.
  auto* group = new QButtonGroup(this);
  group->addButton(m_pAutomatic, 0);
  group->addButton(m_pManual, 1);
  // Automatic is the default until OnInitDialog finds the interface on the server.
  m_pAutomatic->setChecked(true);

  auto* column = new QVBoxLayout(this);
  m_pBondGrid = new QGridLayout;
  m_pBondGrid->addWidget(m_pBondingLabel, 0, 0);
  m_pBondGrid->addWidget(m_pBonding, 0, 1, Qt::AlignLeft);
  m_pBondGrid->setColumnStretch(2, 1);
  column->addLayout(m_pBondGrid);
  column->addWidget(m_pAutomatic);
  column->addWidget(m_pManual);
  m_pGrid = new QGridLayout;
  m_pGrid->addWidget(m_pIpLabel, 0, 0);
  m_pGrid->addWidget(m_pAddress, 0, 1, Qt::AlignLeft);
  m_pGrid->addWidget(m_pMaskLabel, 1, 0);
  m_pGrid->addWidget(m_pNetmask, 1, 1, Qt::AlignLeft);
  m_pGrid->addWidget(m_pGatewayLabel, 2, 0);
  m_pGrid->addWidget(m_pGateway, 2, 1, Qt::AlignLeft);
  m_pGrid->setColumnStretch(2, 1);
  // The addresses sit under the radio buttons' text.
  m_pGrid->setContentsMargins(20, 0, 0, 0);
  column->addLayout(m_pGrid);
  column->addStretch(1);
  // The bonding row exists on every page but is visible only on a bond page.
  m_pBondingLabel->setVisible(IsBondPage());
  m_pBonding->setVisible(IsBondPage());
  // Item i holds mode i as its data, which GetSetting reads back. The texts stay empty until
  // SetTexts.
  for (int mode = 0; mode < kBondingModes; ++mode) m_pBonding->addItem(QString(), mode);
  SetTexts();

  // idClicked fires only on a user click, so the fields follow the new choice and the page becomes
  // modified.
  connect(group, &QButtonGroup::idClicked, this, [this] {
    EnableAddresses();
    Changed();
  });
  // textEdited fires on typing but not on SetAddress, so loaded values do not mark the page
  // modified.
  for (CIpAddressCtrl* edit : {m_pAddress, m_pNetmask, m_pGateway})
    connect(edit, &QLineEdit::textEdited, this, &CConfigNetifPage::Changed);
  connect(m_pBonding, &QComboBox::activated, this, &CConfigNetifPage::Changed);
  EnableAddresses();
}

// The accessible names are built from the label texts, so they must be set after the labels.
void CConfigNetifPage::SetTexts() {
  m_pBondingLabel->setText(LoadLangString(textid::kOperationModeLabel));
  for (int mode = 0; mode < kBondingModes; ++mode)
    m_pBonding->setItemText(mode, LoadLangString(kBondingTextIds[mode]));
  m_pAutomatic->setText(LoadLangString(textid::kObtainAutomatically));
  m_pManual->setText(LoadLangString(textid::kSetUpManually));
  m_pIpLabel->setText(LoadLangString(textid::kIpAddressLabel));
  m_pMaskLabel->setText(LoadLangString(textid::kSubnetMaskLabel));
  m_pGatewayLabel->setText(LoadLangString(textid::kDefaultGatewayLabel));
  m_pBonding->setAccessibleName(AccessibleNameFromLabel(m_pBondingLabel->text()));
  m_pAddress->setAccessibleName(AccessibleNameFromLabel(m_pIpLabel->text()));
  m_pNetmask->setAccessibleName(AccessibleNameFromLabel(m_pMaskLabel->text()));
  m_pGateway->setAccessibleName(AccessibleNameFromLabel(m_pGatewayLabel->text()));
}

bool CConfigNetifPage::OnInitDialog() {
  CConfigPage::OnInitDialog();
  // While this is set, Changed ignores every signal, so loading the server's values cannot mark
  // the page modified.
  m_bLoading = true;
  T_NAS_CONF server;
  if (GetServer(server)) {
    // A negative position means the server has no such interface, and the controls keep their
    // defaults.
    const int position = FindNetif(server.tInfo, m_nIndex, m_nType);
    if (position >= 0) {
      if (IsBondPage()) {
        const int mode = NetifValue(server, position, kNetifFieldBonding);
        // A mode outside 0..kBondingModes-1 leaves the list on its current item.
        if (mode >= 0 && mode < kBondingModes) m_pBonding->setCurrentIndex(mode);
      }
      // Address mode 0 means manual; any other value selects automatic.
      const bool manual = NetifValue(server, position, kNetifFieldAddrMode) == 0;
      (manual ? m_pManual : m_pAutomatic)->setChecked(true);
      m_pAddress->SetAddress(QString::fromStdString(NetifString(server, position, kNetifFieldIp)));
      m_pNetmask->SetAddress(QString::fromStdString(NetifString(server, position, kNetifFieldNetmask)));
      m_pGateway->SetAddress(QString::fromStdString(NetifString(server, position, kNetifFieldGateway)));
    }
  }
  SetTexts();
  // The addresses start right of the widest of their labels.
  AlignEditsToLabels(m_pGrid, {m_pIpLabel, m_pMaskLabel, m_pGatewayLabel});
  AlignEditsToLabels(m_pBondGrid, {m_pBondingLabel});
  // Run after the radio button is set from the server, so the fields' enabled state matches it.
  EnableAddresses();
  m_bLoading = false;
  // The first display starts unmodified, whatever the loading did.
  SetModified(false);
  return true;
}

// Automatic addressing disables the three fields and their labels but keeps their values, so
// switching back to manual restores them.
void CConfigNetifPage::EnableAddresses() {
  const bool manual = m_pManual->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{m_pAddress, m_pNetmask, m_pGateway, m_pIpLabel,
                                                    m_pMaskLabel, m_pGatewayLabel})
    w->setEnabled(manual);
}

void CConfigNetifPage::Changed() {
  if (!m_bLoading) SetModified(true);
}

// The three addresses are copied even when automatic is chosen. nBonding is set only on a bond
// page.
T_NETIF_SETTING CConfigNetifPage::GetSetting() const {
  T_NETIF_SETTING setting;
  setting.nType = m_nType;
  setting.nNumber = m_nIndex;
  setting.bAutomatic = !IsManual();
  setting.strAddress = m_pAddress->GetAddress().toStdString();
  setting.strNetmask = m_pNetmask->GetAddress().toStdString();
  setting.strGateway = m_pGateway->GetAddress().toStdString();
  if (IsBondPage()) setting.nBonding = m_pBonding->currentData().toInt();
  return setting;
}

// Unmodified or automatic pages pass without looking at the fields.
bool CConfigNetifPage::Validate() {
  if (!GetModified() || !IsManual()) return true;
  const std::string address = m_pAddress->GetAddress().toStdString();
  const std::string mask = m_pNetmask->GetAddress().toStdString();
  const std::string gateway = m_pGateway->GetAddress().toStdString();
  int failed = 0;
  // IsSameSubnet returns 1 on success and 0 when the gateway is outside the subnet. The two named
  // codes pick their own message, and any other value is reported as an invalid address.
  switch (IsSameSubnet(address, mask, gateway)) {
    case 1:
      return true;
    case kSubnetBadMask:
      failed = textid::kSubnetMaskInvalid;
      break;
    case kSubnetBadGateway:
      failed = textid::kGatewayInvalid;
      break;
    case 0:
      failed = textid::kSubnetsDiffer;
      break;
    default:
      failed = textid::kIpAddressInvalid;
      break;
  }
  // The message is formatted with the page's caption, so it names the interface, e.g. "LAN 1".
  ShowMessageBox(this, LoadLangString(failed, GetCaption()));
  return false;
}

// slot is the entry index chosen by the network page's Apply, which counts only the pages that
// staged.
bool CConfigNetifPage::ApplyToSlot(int slot) {
  return StageNetifSlot(Kernel(), slot, GetSetting());
}

}  // namespace quorvix
