// SPDX-License-Identifier: GPL-3.0-or-later
// CConfigNetifPage: one network interface of the server on a page of the network page's
// interface sheet: automatic or manual addressing, the address, mask and default gateway, and on
// a bond page the bonding mode. The caption is the interface's display name ("LAN 1",
// "LAN 1 + LAN 2").
//
// The network page keeps every interface page for as long as it lives and only puts them into or
// takes them out of its interface sheet as the link aggregation mode changes. The first display
// reads the server's values; later displays keep what the user typed, so switching the mode back
// and forth loses nothing.
#pragma once

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "console/config/configpage.h"
#include "kernel/configstaging.h"
#include "widgets/ipaddressctrl.h"

namespace quorvix {

class CConfigNetifPage : public CConfigPage {
  Q_OBJECT

 public:
  static constexpr int kTemplateId = 146;
  static constexpr int kIpAddressId = 1046;
  static constexpr int kIpLabelId = 1047;
  static constexpr int kAutomaticId = 1048;
  static constexpr int kManualId = 1049;
  static constexpr int kBondingLabelId = 1050;
  static constexpr int kBondingListId = 1051;
  static constexpr int kMaskLabelId = 1052;
  static constexpr int kGatewayLabelId = 1053;
  static constexpr int kNetmaskId = 1054;
  static constexpr int kGatewayId = 1055;

  // The interface (type, index) of the network page's server.
  CConfigNetifPage(const CConfigPage& networkPage, int netifType, int netifIndex, const QString& caption);

  int GetNetifType() const { return m_nType; }
  int GetNetifIndex() const { return m_nIndex; }
  bool IsBondPage() const { return m_nType == kNetifTypeLagg; }
  // Manual addressing chosen (radio 1049).
  bool IsManual() const { return m_pManual->isChecked(); }

  // True when the page is not modified or its addressing is automatic; otherwise the address,
  // the mask and the gateway are checked in that order, and the first that fails is shown
  // (messages 232, 235, 236, 237 with the page's caption) and gives false.
  bool Validate() override;
  // Unused: the network page stages its interfaces with ApplyToSlot.
  bool Apply() override { return false; }
  // Stages the page into entry `slot` of the request; false when the server has no such
  // interface (it is then left out, with a trace line).
  bool ApplyToSlot(int slot);
  // What the controls hold.
  T_NETIF_SETTING GetSetting() const;

  CIpAddressCtrl* GetAddressCtrl() const { return m_pAddress; }
  CIpAddressCtrl* GetNetmaskCtrl() const { return m_pNetmask; }
  CIpAddressCtrl* GetGatewayCtrl() const { return m_pGateway; }
  QRadioButton* GetAutomaticRadio() const { return m_pAutomatic; }
  QRadioButton* GetManualRadio() const { return m_pManual; }
  QComboBox* GetBondingList() const { return m_pBonding; }

 protected:
  // First display: the server's values.
  bool OnInitDialog() override;

 private:
  void SetTexts();
  void EnableAddresses();
  // A user change: the page is modified, and so (through the interface sheet) the network page.
  void Changed();

  const int m_nType;
  const int m_nIndex;
  bool m_bLoading = false;
  QLabel* m_pBondingLabel;
  QComboBox* m_pBonding;
  QRadioButton* m_pAutomatic;
  QRadioButton* m_pManual;
  QLabel* m_pIpLabel;
  QLabel* m_pMaskLabel;
  QLabel* m_pGatewayLabel;
  CIpAddressCtrl* m_pAddress;
  CIpAddressCtrl* m_pNetmask;
  CIpAddressCtrl* m_pGateway;
  QGridLayout* m_pBondGrid;
  QGridLayout* m_pGrid;
};

}  // namespace quorvix
