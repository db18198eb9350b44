// SPDX-License-Identifier: GPL-3.0-or-later
// CConfigNetworkPage: the configuration sheet's "Network" page: link aggregation, the addressing
// of every interface on a small tabbed sheet of CConfigNetifPage, and the two DNS servers.
//
// The aggregation list offers only what the server's LAN ports allow (one pair: modes 0 and 1;
// two pairs: all four). A mode shows these interface pages, the other interface (if any) last:
//
//   mode 0: LAN 1, LAN 2, LAN 3, LAN 4          mode 2: LAN 1, LAN 2, LAN 3 + LAN 4
//   mode 1: LAN 1 + LAN 2, LAN 3, LAN 4         mode 3: LAN 1 + LAN 2, LAN 3 + LAN 4
//
// The page also serves the date and time page, which checks with CheckDnsForNtp and
// CheckGatewayForNtp that an NTP server given by name can be reached. Used outside the sheet (by
// the initialisation wizard) it is made with the kernel and the server's host id, and in wizard
// mode its controls move up and left to make room for the wizard's header.
#pragma once

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <array>
#include <memory>

#include "console/config/confignetifpage.h"
#include "console/config/configpage.h"
#include "widgets/basepropsheet.h"
#include "widgets/ipaddressctrl.h"

namespace quorvix {

class CConfigNetworkPage : public CConfigPage {
  Q_OBJECT

 public:
  static constexpr int kTemplateId = 145;
  static constexpr int kAggrLabelId = 1040;
  static constexpr int kAggrListId = 1041;
  static constexpr int kSecondaryLabelId = 1042;
  static constexpr int kPrimaryLabelId = 1043;
  static constexpr int kSecondaryDnsId = 1044;
  static constexpr int kPrimaryDnsId = 1045;
  // The interface pages the page supports: 4 LAN ports, 2 bonds, 1 other interface.
  static constexpr int kMaxLanPages = 4;
  static constexpr int kMaxBondPages = 2;

  explicit CConfigNetworkPage(CConfigPropSheet& sheet);
  // Outside the sheet: the server with that host id.
  CConfigNetworkPage(CNasKernel& kernel, const std::string& strHostId, int displayClass);
  ~CConfigNetworkPage() override;

  bool Validate() override;
  bool Apply() override;
  void OnSheetInitDialog() override;
  void OnChangesSent() override;

  // For an NTP server given by name: a usable DNS server (the server's, else the one typed here);
  // otherwise message 233 and false.
  bool CheckDnsForNtp();
  // For an NTP server: a default gateway (the server's, else a valid interface page here);
  // otherwise message 236 and false.
  bool CheckGatewayForNtp();

  // The link aggregation mode selected.
  int GetLinkAggrMode() const;
  // Selects a mode as the user would (only an offered one); true when it is selected.
  bool SelectLinkAggrMode(int mode);
  QComboBox* GetAggrList() const { return m_pAggr; }
  CIpAddressCtrl* GetPrimaryDnsCtrl() const { return m_pPrimary; }
  CIpAddressCtrl* GetSecondaryDnsCtrl() const { return m_pSecondary; }
  CBasePropSheet* GetNetifSheet() const { return m_pNetifSheet; }
  // The page of that interface, or null when the server has none such.
  CConfigNetifPage* GetNetifPage(int netifType, int netifIndex) const;

 protected:
  bool OnInitDialog() override;

 private:
  void Build();
  void SetTexts();
  // Puts the pages of a mode into the interface sheet and takes the others out.
  void ShowModePages(int mode);
  // Interface pages in the interface sheet that have been shown, in sheet order.
  std::vector<CConfigNetifPage*> ShownNetifPages() const;
  void OwnChange();

  int m_nLanCount = 0;
  int m_nPairCount = 0;
  int m_nOtherCount = 0;
  bool m_bLoading = false;
  bool m_bTextsSet = false;
  // Changes of this page itself (the list, DNS), apart from the interface pages'.
  bool m_bOwnChanges = false;
  QLabel* m_pAggrLabel = nullptr;
  QComboBox* m_pAggr = nullptr;
  QLabel* m_pPrimaryLabel = nullptr;
  QLabel* m_pSecondaryLabel = nullptr;
  CIpAddressCtrl* m_pPrimary = nullptr;
  CIpAddressCtrl* m_pSecondary = nullptr;
  QVBoxLayout* m_pColumn = nullptr;
  QGridLayout* m_pAggrGrid = nullptr;
  QGridLayout* m_pDnsGrid = nullptr;
  CBasePropSheet* m_pNetifSheet = nullptr;
  std::array<std::unique_ptr<CConfigNetifPage>, kMaxLanPages> m_apLan;
  std::array<std::unique_ptr<CConfigNetifPage>, kMaxBondPages> m_apBond;
  std::unique_ptr<CConfigNetifPage> m_pOther;
};

}  // namespace quorvix
