// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/naspropsheet.h"

#include "common/commfunc.h"
#include "common/langstring.h"
#include "console/naslistbox.h"
#include "console/vantorixapp.h"
#include "kernel/naskernel.h"
#include "platform/trace.h"

namespace quorvix {
namespace {
// Room for 150 host ids up front, so a scan adding pages one by one does not keep rehashing the
// map.
constexpr int kListWidth = 194;
constexpr int kSheetWidth = 910;
constexpr int kItemHeight = 46;
constexpr int kBucketCount = 150;
}  // namespace

// The blank page is made here and added first; every server page is later inserted ahead of it, so
// it stays the last page.
CNasPropSheet::CNasPropSheet(CNasKernel& kernel, QWidget* parent)
    : CBasePropSheet(QString(), parent),
      m_kernel(kernel),
      m_pBlankPage(std::make_unique<CNasPropPage>(kernel)) {
  setAccessibleName(LoadLangString(textid::kServer));
  m_mapPages.reserve(kBucketCount);
  SetLook(Look::kList);
  m_pList = new CNasListBox(kernel, *this, this);
  SetNavigation(m_pList);
  connect(m_pList, &CNasListBox::selChange, this, &CNasPropSheet::OnListSelChange);
  connect(m_pList, &CNasListBox::itemDoubleClick, this, &CNasPropSheet::OnListDoubleClick);
  AddPage(m_pBlankPage.get());
}

CNasPropSheet::~CNasPropSheet() {
  blockSignals(true);  // nobody is told of activations on the way out
  // Server pages first: with the blank page still there, none of them is activated on its way.
  Clear_Scan_Servers(true);
  // The base sheet lets go of the blank page before its owner, the unique pointer, destroys it.
  RemovePage(m_pBlankPage.get());
  m_pBlankPage.reset();
}

bool CNasPropSheet::Create(QWidget* parent, const QPoint& topLeft, int fontSize, const QString& fontFace) {
  if (IsInitialized()) return false;
  if (!CreateWithFont(fontSize, fontFace, parent, SheetStyle::kChild)) return false;
  setFocusPolicy(Qt::TabFocus);
  move(topLeft);
  // With no server pages yet, this activates the blank page.
  SelectServerPage(nullptr);
  return true;
}

bool CNasPropSheet::OnInitDialog() {
  CBasePropSheet::OnInitDialog();
  // Exactly nine rows show: the list is the sheet's height less one pixel.
  const int height = kVisibleRows * ScaleSize(kItemHeight) + 2;
  setFixedSize(ScaleSize(kSheetWidth), height);
  m_pList->setFont(font());
  m_pList->setFixedSize(ScaleSize(kListWidth), height - 1);
  return true;
}

CNasPropPage* CNasPropSheet::FindServerPage(const QString& hostId) const {
  const auto it = m_mapPages.find(hostId);
  return it == m_mapPages.end() ? nullptr : it->second.get();
}

CNasPropPage* CNasPropSheet::GetActiveNasPage() const {
  // The sheet adds only CNasPropPage pages, so the cast holds for its active page.
  return static_cast<CNasPropPage*>(GetActivePage());
}

bool CNasPropSheet::AddServerPage(const QString& hostId) {
  if (hostId.isEmpty()) return false;
  auto it = m_mapPages.find(hostId);
  if (it == m_mapPages.end()) {
    // A new page is parented to the page container and its init request forwarded once; a reused
    // page keeps its earlier connection.
    it = m_mapPages.emplace(hostId, std::make_unique<CNasPropPage>(m_kernel, hostId, GetPageContainer()))
             .first;
    connect(it->second.get(), &CNasPropPage::initializeRequested, this, &CNasPropSheet::initializeRequested);
  }
  CNasPropPage* page = it->second.get();
  T_NAS_CONF nas{};
  // A server the kernel does not list gets an empty title.
  page->SetTitle(m_kernel.FindNasConf(hostId.toStdString(), nas)
                     ? QString::fromStdString(ShownText(NasString(nas, kNasFieldServerName)))
                     : QString());
  // A page already in the sheet only has its list text renewed.
  if (IsPageInSheet(page)) {
    m_pList->UpdateItemText(page);
    return true;
  }
  // The sheet keeps its pages in list order, the blank page last, so that when the active page
  // leaves, its neighbour in the list takes over.
  const int row = m_pList->InsertPage(page);
  // When the list gives no row, the page goes at the blank page's index, just ahead of it.
  InsertPage(page, row < 0 ? GetPageIndex(m_pBlankPage.get()) : row);
  return true;
}

bool CNasPropSheet::RemoveServerPage(const QString& hostId, bool bDelete) {
  if (hostId.isEmpty()) return false;
  const auto it = m_mapPages.find(hostId);
  if (it == m_mapPages.end()) return false;
  CNasPropPage* page = it->second.get();
  // A page a scan has already taken out is still found in the map, so the call succeeds.
  if (IsPageInSheet(page)) {
    m_pList->RemovePage(page);
    RemovePage(page);
  }
  // Erasing destroys the page, only after it has left the sheet and the list.
  if (bDelete) m_mapPages.erase(it);
  return true;
}

bool CNasPropSheet::RefreshServerPage(const QString& hostId, bool redraw) {
  CNasPropPage* page = FindServerPage(hostId);
  if (!page) return false;
  // Refresh may rename the page, so the list item's text is renewed after it.
  page->Refresh();
  m_pList->UpdateItemText(page);
  if (redraw) RedrawList();
  return true;
}

void CNasPropSheet::SelectServerPage(CNasPropPage* page) {
  if (page && IsPageInSheet(page)) {
    SetActivePage(page);
    return;
  }
  CNasPropPage* first = m_pList->GetPage(0);
  SetActivePage(first ? first : m_pBlankPage.get());
}

void CNasPropSheet::Clear_Scan_Servers(bool bDelete) {
  platform::Trace("[Clear_Scan_Servers]");
  // The blank page first, so that pages leaving do not hand the activation round each other.
  if (const CNasPropPage* active = GetActiveNasPage(); active && active != m_pBlankPage.get() && m_pBlankPage)
    SetActivePage(m_pBlankPage.get());
  // Pages a scan took out earlier are skipped here; with bDelete the clear below destroys them all
  // the same.
  for (auto& [hostId, page] : m_mapPages) {
    if (!IsPageInSheet(page.get())) continue;
    m_pList->RemovePage(page.get());
    RemovePage(page.get());
  }
  if (bDelete) m_mapPages.clear();
}

void CNasPropSheet::RedrawList() {
  m_pList->Redraw();
}

void CNasPropSheet::OnActivatePage(CBasePropPage* page) {
  CBasePropSheet::OnActivatePage(page);
  // Keeps the list's selection on the page that became active, whoever activated it.
  m_pList->SetCurSel(m_pList->FindPage(static_cast<CNasPropPage*>(page)));
  RedrawList();
  m_pList->setFocus(Qt::OtherFocusReason);
  emit serverPageActivated();
}

void CNasPropSheet::OnListSelChange(int row) {
  // A row without a page is ignored.
  CNasPropPage* page = m_pList->GetPage(row);
  if (!page) return;
  SetActivePage(page);
  RedrawList();
}

void CNasPropSheet::OnListDoubleClick(int row) {
  // Only a double click on the already selected row counts; a row below 0 does nothing.
  if (row >= 0 && m_pList->GetCurSel() == row) emit openRequested();
}

}  // namespace quorvix
