// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/config/confignetworkpage.h"

#include "common/commfunc.h"
#include "common/langstring.h"
#include "kernel/naskernel.h"
#include "widgets/accessible.h"
#include "widgets/messagebox.h"

namespace quorvix {
namespace {
// Where the controls sit in the sheet; a wizard page starts them this much further left and up.
constexpr int kIndentXDlu = 29;
// Converted to pixels with DialogUnits in SetTexts, so the indent follows the font.
constexpr int kIndentYDlu = 12;
// The minimum page size in dialog units, applied in SetTexts.
constexpr int kPageWidthDlu = 280;
constexpr int kPageHeightDlu = 215;
// Indexed by mode, not by list item, since the list holds only the offered modes.
constexpr int kAggrModeTextIds[kLinkAggrModes] = {218, 219, 220, 221};

// Empty text is refused before IsValidIPv4 is asked.
bool IsHostAddress(const QString& text) {
  return !text.isEmpty() && IsValidIPv4(text.toStdString());
}
}  // namespace

// Both constructors build the same controls. Interface pages and texts wait for the first display.
CConfigNetworkPage::CConfigNetworkPage(CConfigPropSheet& sheet)
    : CConfigPage(sheet, kTemplateId, textid::kNetworkPage) {
  Build();
}

CConfigNetworkPage::CConfigNetworkPage(CNasKernel& kernel, const std::string& strHostId, int displayClass)
    : CConfigPage(kernel, strHostId, displayClass, kTemplateId, textid::kNetworkPage) {
  Build();
}

CConfigNetworkPage::~CConfigNetworkPage() {
  // The interface pages go before their sheet.
  for (auto& page : m_apLan) page.reset();
  for (auto& page : m_apBond) page.reset();
  m_pOther.reset();
}

void CConfigNetworkPage::Build() {
  m_pAggrLabel = new QLabel(this);
  m_pAggr = new QComboBox(this);
  m_pAggr->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  m_pPrimaryLabel = new QLabel(this);
  m_pSecondaryLabel = new QLabel(this);
  m_pPrimary = new CIpAddressCtrl(this);
  m_pSecondary = new CIpAddressCtrl(this);
  SetDlgCtrlID(m_pAggrLabel, kAggrLabelId);
  SetDlgCtrlID(m_pAggr, kAggrListId);
  SetDlgCtrlID(m_pPrimaryLabel, kPrimaryLabelId);
  SetDlgCtrlID(m_pSecondaryLabel, kSecondaryLabelId);
  SetDlgCtrlID(m_pPrimary, kPrimaryDnsId);
  SetDlgCtrlID(m_pSecondary, kSecondaryDnsId);
  for (QLabel* label : {m_pAggrLabel, m_pPrimaryLabel, m_pSecondaryLabel})
    label->setTextFormat(Qt::PlainText);
  m_pAggrLabel->setBuddy(m_pAggr);
  m_pPrimaryLabel->setBuddy(m_pPrimary);
  m_pSecondaryLabel->setBuddy(m_pSecondary);
  // The interface sheet is a child of this page. Its pages are created in OnInitDialog once the
  // server's ports are known.
  m_pNetifSheet = new CBasePropSheet(QString(), this);

  m_pColumn = new QVBoxLayout(this);
  m_pAggrGrid = new QGridLayout;
  m_pAggrGrid->addWidget(m_pAggrLabel, 0, 0);
  m_pAggrGrid->addWidget(m_pAggr, 0, 1, Qt::AlignLeft);
  m_pAggrGrid->setColumnStretch(2, 1);
  m_pColumn->addLayout(m_pAggrGrid);
  m_pColumn->addWidget(m_pNetifSheet, 1);
  m_pDnsGrid = new QGridLayout;
  m_pDnsGrid->addWidget(m_pPrimaryLabel, 0, 0);
  m_pDnsGrid->addWidget(m_pPrimary, 0, 1, Qt::AlignLeft);
  m_pDnsGrid->addWidget(m_pSecondaryLabel, 1, 0);
  m_pDnsGrid->addWidget(m_pSecondary, 1, 1, Qt::AlignLeft);
  m_pDnsGrid->setColumnStretch(2, 1);
  m_pColumn->addLayout(m_pDnsGrid);

  // activated fires on a user pick or through SelectLinkAggrMode: the sheet is rearranged first,
  // then the change is recorded.
  connect(m_pAggr, &QComboBox::activated, this, [this] {
    ShowModePages(GetLinkAggrMode());
    OwnChange();
  });
  for (CIpAddressCtrl* dns : {m_pPrimary, m_pSecondary})
    connect(dns, &QLineEdit::textEdited, this, &CConfigNetworkPage::OwnChange);
}

void CConfigNetworkPage::SetTexts() {
  const CDialogUnits dlu = DialogUnits();
  m_pAggrLabel->setText(LoadLangString(textid::kLinkAggregationLabel));
  m_pPrimaryLabel->setText(LoadLangString(textid::kPrimaryDnsLabel));
  m_pSecondaryLabel->setText(LoadLangString(textid::kSecondaryDnsLabel));
  // Item i's text is looked up by the mode stored in its data, because item index and mode need
  // not match.
  for (int i = 0; i < m_pAggr->count(); ++i)
    m_pAggr->setItemText(i, LoadLangString(kAggrModeTextIds[m_pAggr->itemData(i).toInt()]));
  m_pAggr->setAccessibleName(AccessibleNameFromLabel(m_pAggrLabel->text()));
  m_pPrimary->setAccessibleName(AccessibleNameFromLabel(m_pPrimaryLabel->text()));
  m_pSecondary->setAccessibleName(AccessibleNameFromLabel(m_pSecondaryLabel->text()));
  // In wizard mode the indent is dropped; otherwise it is 29 by 12 dialog units.
  const int indentX = IsWizardMode() ? 0 : dlu.ToPixelsX(kIndentXDlu);
  const int indentY = IsWizardMode() ? 0 : dlu.ToPixelsY(kIndentYDlu);
  m_pColumn->setContentsMargins(indentX, indentY, dlu.ToPixelsX(7), dlu.ToPixelsY(7));
  m_pColumn->setSpacing(dlu.ToPixelsY(6));
  setMinimumSize(dlu.ToPixels(kPageWidthDlu, kPageHeightDlu));
  // The list starts 10 dialog units right of its label; both DNS fields right of the wider of
  // theirs, lined up with the list.
  AlignEditsToLabels(m_pAggrGrid, {m_pAggrLabel});
  // The aggregation label is measured here as well, so the DNS column is at least as wide as the
  // list's label column.
  AlignEditsToLabels(m_pDnsGrid, {m_pAggrLabel, m_pPrimaryLabel, m_pSecondaryLabel});
  // The wider of the two first columns is given to both grids, so the list and the DNS fields
  // start at the same x.
  const int column = std::max(m_pAggrGrid->columnMinimumWidth(0), m_pDnsGrid->columnMinimumWidth(0));
  m_pAggrGrid->setColumnMinimumWidth(0, column);
  // Lets OnInitDialog skip a second SetTexts when no server is found.
  m_bTextsSet = true;
}

void CConfigNetworkPage::OnSheetInitDialog() {
  SetTexts();
}

bool CConfigNetworkPage::OnInitDialog() {
  CConfigPage::OnInitDialog();
  m_bLoading = true;
  T_NAS_CONF server;
  // With no server the list stays empty, no interface pages are made, and GetLinkAggrMode returns
  // 0.
  if (!GetServer(server)) {
    if (!m_bTextsSet) SetTexts();
    m_bLoading = false;
    return true;
  }
  // Counts are capped at the page arrays' sizes. Each pair of LAN ports gives one bond page, so 4
  // ports give 2 and 3 ports give 1.
  m_nLanCount = std::min(NetifCount(server.tInfo, kNetifTypeLan), kMaxLanPages);
  m_nPairCount = m_nLanCount / 2;
  m_nOtherCount = std::min(NetifCount(server.tInfo, kNetifTypeThird), 1);

  m_pAggr->clear();
  for (int mode = 0; mode < kLinkAggrModes; ++mode)
    if (IsLinkAggrOffered(mode, m_nLanCount)) m_pAggr->addItem(LoadLangString(kAggrModeTextIds[mode]), mode);
  const int current = NasValue(server, kNasFieldLinkAggr);
  // A server mode that is not offered gives findData -1, and max turns that into the first item.
  const int item = std::max(0, m_pAggr->findData(current));
  m_pAggr->setCurrentIndex(item);

  // The pages: one per LAN port, per pair of ports, and the other interface.
  auto caption = [&](int type, int index, const std::string& fallback) {
    // The server's display name is used when it has the interface; otherwise one is made from the
    // fallback, e.g. "LAN1" for LAN index 0.
    const int position = FindNetif(server.tInfo, index, type);
    const std::string name =
        position >= 0 ? NetifString(server, position, kNetifFieldDisplayName) : NetifDisplayName(fallback);
    return QString::fromStdString(ShownText(name));
  };
  for (int i = 0; i < m_nLanCount; ++i)
    m_apLan[i] = std::make_unique<CConfigNetifPage>(*this, kNetifTypeLan, i,
                                                    caption(kNetifTypeLan, i, "LAN" + std::to_string(i + 1)));
  for (int i = 0; i < m_nPairCount && i < kMaxBondPages; ++i)
    m_apBond[i] = std::make_unique<CConfigNetifPage>(
        *this, kNetifTypeLagg, i, caption(kNetifTypeLagg, i, "LAGG" + std::to_string(i + 1)));
  if (m_nOtherCount > 0)
    m_pOther =
        std::make_unique<CConfigNetifPage>(*this, kNetifTypeThird, 0, caption(kNetifTypeThird, 0, "ETH"));
  // The sheet is created with this page's font before ShowModePages inserts any page.
  m_pNetifSheet->CreateWithFont(font().pointSize(), font().family(), this,
                                CBasePropSheet::SheetStyle::kChild);
  ShowModePages(m_pAggr->currentData().toInt());

  m_pPrimary->SetAddress(QString::fromStdString(NasString(server, kNasFieldDns1)));
  m_pSecondary->SetAddress(QString::fromStdString(NasString(server, kNasFieldDns2)));
  SetTexts();
  m_bLoading = false;
  // Nothing done while loading counts as the user's own change, so the page starts unmodified.
  m_bOwnChanges = false;
  SetModified(false);
  return true;
}

void CConfigNetworkPage::ShowModePages(int mode) {
  CBasePropSheet& sheet = *m_pNetifSheet;
  auto insert = [&](const std::unique_ptr<CConfigNetifPage>& page, int position) {
    // Null pages (ports the server lacks) and pages already in the sheet are skipped, so a page is
    // never inserted twice.
    if (page && sheet.GetPageIndex(page.get()) < 0) sheet.InsertPage(page.get(), position);
  };
  auto remove = [&](const std::unique_ptr<CConfigNetifPage>& page) {
    if (page && sheet.GetPageIndex(page.get()) >= 0) sheet.RemovePage(page.get());
  };
  // Out first, so that the positions below count only the pages that stay.
  switch (mode) {
    // From mode 0 (LAN 1..4 at 0..3) to mode 1: removal leaves LAN 3, LAN 4 at 0 and 1. Then Bond
    // 1 goes in at 0, and LAN 3 and LAN 4 are already there. Result: Bond 1, LAN 3, LAN 4.
    case 1:
      remove(m_apLan[0]);
      remove(m_apLan[1]);
      remove(m_apBond[1]);
      break;
    case 2:
      remove(m_apLan[2]);
      remove(m_apLan[3]);
      remove(m_apBond[0]);
      break;
    case 3:
      for (const auto& page : m_apLan) remove(page);
      break;
    // Mode 0 and any unknown mode show the single ports.
    default:
      for (const auto& page : m_apBond) remove(page);
      break;
  }
  switch (mode) {
    case 1:
      insert(m_apBond[0], 0);
      insert(m_apLan[2], 1);
      insert(m_apLan[3], 2);
      break;
    case 2:
      insert(m_apLan[0], 0);
      insert(m_apLan[1], 1);
      insert(m_apBond[1], 2);
      break;
    case 3:
      for (int i = 0; i < kMaxBondPages; ++i) insert(m_apBond[i], i);
      break;
    default:
      for (int i = 0; i < kMaxLanPages; ++i) insert(m_apLan[i], i);
      break;
  }
  // The other interface is appended after the mode's pages, so it stays last.
  if (m_pOther && sheet.GetPageIndex(m_pOther.get()) < 0) sheet.AddPage(m_pOther.get());
  // If removal left no active page, the first one becomes active.
  if (sheet.GetActiveIndex() < 0 && sheet.GetPageCount() > 0) sheet.SetActivePage(0);
  // Taking modified pages out must not clear what this page changed itself.
  if (m_bOwnChanges) SetModified(true);
}

void CConfigNetworkPage::OwnChange() {
  if (m_bLoading) return;
  m_bOwnChanges = true;
  SetModified(true);
}

int CConfigNetworkPage::GetLinkAggrMode() const {
  // An empty list (no server loaded) counts as mode 0.
  return m_pAggr->currentIndex() < 0 ? 0 : m_pAggr->currentData().toInt();
}

bool CConfigNetworkPage::SelectLinkAggrMode(int mode) {
  const int item = m_pAggr->findData(mode);
  if (item < 0) return false;
  m_pAggr->setCurrentIndex(item);
  // setCurrentIndex alone does not emit activated, so the signal is emitted here to run the same
  // handler as a user pick.
  emit m_pAggr->activated(item);
  return true;
}

CConfigNetifPage* CConfigNetworkPage::GetNetifPage(int netifType, int netifIndex) const {
  // Out-of-range indexes, and slots whose page was never made, give null.
  if (netifType == kNetifTypeLan && netifIndex >= 0 && netifIndex < kMaxLanPages)
    return m_apLan[netifIndex].get();
  if (netifType == kNetifTypeLagg && netifIndex >= 0 && netifIndex < kMaxBondPages)
    return m_apBond[netifIndex].get();
  if (netifType == kNetifTypeThird && netifIndex == 0) return m_pOther.get();
  return nullptr;
}

std::vector<CConfigNetifPage*> CConfigNetworkPage::ShownNetifPages() const {
  std::vector<CConfigNetifPage*> pages;
  for (int i = 0; i < m_pNetifSheet->GetPageCount(); ++i) {
    // qobject_cast skips any page in the sheet that is not an interface page.
    auto* page = qobject_cast<CConfigNetifPage*>(m_pNetifSheet->GetPage(i));
    // A page never shown has nothing typed into it.
    if (page && page->IsInitialized()) pages.push_back(page);
  }
  return pages;
}

bool CConfigNetworkPage::Validate() {
  if (!GetModified()) return true;
  for (CConfigNetifPage* page : ShownNetifPages()) {
    if (!page->Validate()) {
      // The failing page is brought to the front after its own message has been shown.
      m_pNetifSheet->SetActivePage(page);
      return false;
    }
    const QString primary = m_pPrimary->GetAddress();
    const QString secondary = m_pSecondary->GetAddress();
    if (page->IsManual() && primary.isEmpty() && secondary.isEmpty()) {
      ShowMessage(textid::kNoDnsServer);
      return false;
    }
    if (!primary.isEmpty() && !IsHostAddress(primary)) {
      ShowMessage(textid::kPrimaryDnsInvalid);
      return false;
    }
    if (!secondary.isEmpty() && !IsHostAddress(secondary)) {
      ShowMessage(textid::kSecondaryDnsInvalid);
      return false;
    }
  }
  return true;
}

// Does nothing before the first display, since the controls hold no server values.
bool CConfigNetworkPage::Apply() {
  if (!IsInitialized()) return false;
  CNasKernel& kernel = Kernel();
  // The aggregation mode is staged every time, modified or not.
  bool staged = StageLinkAggregation(kernel, GetLinkAggrMode());
  int slot = 0;
  for (CConfigNetifPage* page : ShownNetifPages()) {
    // Only modified pages that stage successfully take a slot. With three shown pages where the
    // second is unmodified, the first and third fill slots 0 and 1, and the count sent is 2.
    if (page->GetModified() && page->ApplyToSlot(slot)) ++slot;
  }
  // Sent also when 0: with it the server reads no interface entry.
  staged = StageNetifCount(kernel, slot) || staged;
  staged = StageDns(kernel, 0, m_pPrimary->GetAddress().toStdString()) || staged;
  staged = StageDns(kernel, 1, m_pSecondary->GetAddress().toStdString()) || staged;
  return staged;
}

void CConfigNetworkPage::OnChangesSent() {
  m_bOwnChanges = false;
  // Clears every page now in the sheet.
  for (int i = 0; i < m_pNetifSheet->GetPageCount(); ++i) m_pNetifSheet->GetPage(i)->SetModified(false);
  // Clears the owned pages as well, including those taken out of the sheet, so one put back later
  // brings no old modified flag.
  for (auto* page : {m_apLan[0].get(), m_apLan[1].get(), m_apLan[2].get(), m_apLan[3].get(),
                     m_apBond[0].get(), m_apBond[1].get(), m_pOther.get()})
    if (page) page->SetModified(false);
}

bool CConfigNetworkPage::CheckDnsForNtp() {
  T_NAS_CONF server;
  if (GetServer(server)) {
    // The server's stored DNS servers are checked first.
    if (IsValidIPv4(NasString(server, kNasFieldDns1)) || IsValidIPv4(NasString(server, kNasFieldDns2)))
      return true;
  }
  // Typed values count only after the first display, when the controls have been filled.
  if (IsInitialized() &&
      (IsHostAddress(m_pPrimary->GetAddress()) || IsHostAddress(m_pSecondary->GetAddress())))
    return true;
  ShowMessage(textid::kNtpDnsUnusable);
  return false;
}

bool CConfigNetworkPage::CheckGatewayForNtp() {
  T_NAS_CONF server;
  // A valid stored gateway is enough without looking at the interface pages.
  if (GetServer(server) && IsValidIPv4(NasString(server, kNasFieldGateway))) return true;
  if (IsInitialized()) {
    for (CConfigNetifPage* page : ShownNetifPages()) {
      // An interface that is not changed, or takes its address automatically, counts as working.
      if (page->Validate()) return true;
    }
  }
  // No interface to name: the message reads with this page's caption, "Network".
  ShowMessageBox(this, LoadLangString(textid::kGatewayInvalid, GetCaption()));
  return false;
}

}  // namespace quorvix
