// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/dialogs/woldlg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "common/langstring.h"
#include "console/dialogs/labelheight.h"
#include "kernel/naskernel.h"
#include "platform/trace.h"
#include "widgets/messagebox.h"

namespace quorvix {
namespace {

// Column widths in dialog units.
constexpr int kNameWidth = 102;
// Widths of the MAC and status columns, in dialog units.
constexpr int kMacWidth = 95;
constexpr int kStatusWidth = 63;
// The list's fixed height shows exactly this many rows before it scrolls.
constexpr int kVisibleRows = 7;

}  // namespace

// The finished signal of m_wake is connected first. Columns are inserted here with empty titles
// and get their titles in OnInitDialog.
CWOLDlg::CWOLDlg(int fontSize, const QString& fontFace, QWidget* owner, CNasKernel& kernel,
                 CAppSettings& settings)
    : CBaseDlg(fontSize, fontFace, kTemplateId, owner), m_kernel(kernel), m_settings(settings) {
  connect(&m_wake, &CRequestThread::finished, this, &CWOLDlg::OnWakeSent);
  const CDialogUnits dlu = DialogUnits();
  m_pPrompt = new QLabel(this);
  SetDlgCtrlID(m_pPrompt, kPromptId);
  m_pPrompt->setTextFormat(Qt::PlainText);
  m_pPrompt->setWordWrap(true);
  ContentLayout()->addWidget(m_pPrompt);

  auto* row = new QHBoxLayout;
  row->setSpacing(dlu.ToPixelsX(7));
  m_pList = new CBaseListCtrl(this);
  SetDlgCtrlID(m_pList, kListId);
  m_pList->SetExtendedStyle(CBaseListCtrl::kFullRowSelect | CBaseListCtrl::kGridLines);
  m_pList->InsertColumn(kColumnName, QString(), dlu.ToPixelsX(kNameWidth));
  m_pList->InsertColumn(kColumnMac, QString(), dlu.ToPixelsX(kMacWidth));
  m_pList->InsertColumn(kColumnStatus, QString(), dlu.ToPixelsX(kStatusWidth));
  // The last column stretches over whatever width the list has left.
  m_pList->horizontalHeader()->setStretchLastSection(true);
  const int frame = 2 * m_pList->frameWidth();
  // The fixed width is the three columns converted from dialog units, plus both frames and 2 spare
  // pixels, so no horizontal scroll bar appears.
  m_pList->setFixedWidth(dlu.ToPixelsX(kNameWidth + kMacWidth + kStatusWidth) + frame + 2);
  // The height is the header plus kVisibleRows rows of the default row height plus the frames.
  m_pList->setFixedHeight(m_pList->horizontalHeader()->sizeHint().height() +
                          kVisibleRows * m_pList->verticalHeader()->defaultSectionSize() + frame);
  row->addWidget(m_pList);
  auto* side = new QVBoxLayout;
  side->setSpacing(dlu.ToPixelsY(4));
  m_pWake = new QPushButton(this);
  SetDlgCtrlID(m_pWake, kWakeId);
  m_pRemove = new QPushButton(this);
  SetDlgCtrlID(m_pRemove, kRemoveId);
  for (QPushButton* button : {m_pWake, m_pRemove}) {
    button->setMinimumSize(dlu.ToPixels(50, 14));
    button->setAutoDefault(false);
    side->addWidget(button);
    const int id = GetDlgCtrlID(button);
    // The id is captured by value, so each button's click reaches OnCommand with its own control
    // id.
    connect(button, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
  }
  side->addStretch(1);
  row->addLayout(side);
  ContentLayout()->addLayout(row);
  // The prompt takes the list's width here so that WrappedHeight in OnInitDialog measures at the
  // final width.
  m_pPrompt->setFixedWidth(m_pList->width());
  AddDlgButton(IDOK);
  connect(m_pList, &QTableWidget::itemSelectionChanged, this, &CWOLDlg::UpdateButtons);
}

bool CWOLDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  setWindowTitle(LoadLangString(textid::kWake));
  m_pPrompt->setText(LoadLangString(textid::kWolSelectServer));
  // The dialog has a fixed size and its layout does not ask the label for its height at a width,
  // so the height is fixed once the text has been set.
  m_pPrompt->setFixedHeight(WrappedHeight(m_pPrompt));
  m_pWake->setText(LoadLangString(textid::kWake));
  m_pRemove->setText(LoadLangString(textid::kRemove));
  SetDlgItemText(IDOK, LoadLangString(textid::kClose));
  m_pList->setAccessibleName(LoadLangString(textid::kWake));
  m_pList->setHorizontalHeaderItem(kColumnName, new QTableWidgetItem(LoadLangString(textid::kColumnName)));
  m_pList->setHorizontalHeaderItem(kColumnMac,
                                   new QTableWidgetItem(LoadLangString(textid::kColumnMacAddress)));
  m_pList->setHorizontalHeaderItem(kColumnStatus,
                                   new QTableWidgetItem(LoadLangString(textid::kColumnStatus)));
  // One row is added for each saved wake entry, showing only its first MAC address. The host id
  // goes into the row's data, and OnWake and OnRemove use it to find the entry again.
  for (const T_WOL_INFO& entry : m_settings.GetWolList()) {
    const int row = m_pList->InsertItem(m_pList->GetItemCount(), entry.strHostName);
    m_pList->SetItemText(row, kColumnMac, entry.strMacAddress[0]);
    m_pList->SetItemData(row, entry.strHostId);
  }
  RefreshStatus();
  UpdateButtons();
  return true;
}

void CWOLDlg::RefreshStatus() {
  for (int row = 0; row < m_pList->GetItemCount(); ++row) {
    // A server counts as online when the kernel has an index for its host id. This runs once, from
    // OnInitDialog, so the status is not updated while the dialog stays open.
    const bool online = m_kernel.FindIndex(m_pList->GetItemData(row).toString().toStdString()) >= 0;
    m_pList->SetItemText(row, kColumnStatus, LoadLangString(online ? textid::kOnline : textid::kOffline));
  }
}

void CWOLDlg::UpdateButtons() {
  const bool selected = m_pList->GetSelectedItem() >= 0;
  // Wake stays disabled while a request is running; Start would refuse it anyway.
  m_pWake->setEnabled(selected && !m_wake.IsRunning());
  m_pRemove->setEnabled(selected);
}

void CWOLDlg::OnCommand(int id) {
  if (id == kWakeId) OnWake();
  if (id == kRemoveId) OnRemove();
}

void CWOLDlg::OnWake() {
  const int row = m_pList->GetSelectedItem();
  if (row < 0) return;
  T_WOL_INFO entry;
  // The entry is looked up again by host id rather than by row, and nothing is sent if it has
  // gone.
  if (!m_settings.GetWolInfo(m_settings.FindWolInfo(m_pList->GetItemData(row).toString()), entry)) return;
  std::vector<std::string> macs;
  for (const QString& mac : entry.strMacAddress)
    if (!mac.isEmpty()) macs.push_back(mac.toStdString());
  // Empty address slots are dropped, and if no address is left no request starts.
  if (macs.empty()) return;
  // A service that has stopped reading would hold the writer for seconds: not this thread. Wake
  // can be pressed again once these have been handed over.
  m_wake.Start([&kernel = m_kernel, macs = std::move(macs)] {
    bool handedOver = true;
    for (const std::string& mac : macs) {
      const bool sent = kernel.WakeOnLan(mac);
      platform::Trace("[CWOLDlg] wake %s: %s", mac.c_str(), sent ? "sent" : "not sent");
      // The send comes before the &&, so every address is still tried after a failure; the result
      // is true only if every one was handed over.
      handedOver = handedOver && sent;
    }
    return handedOver;
  });
  // This runs after Start, so IsRunning is now true and the Wake button turns disabled.
  UpdateButtons();
}

void CWOLDlg::OnWakeSent(bool handedOver) {
  // finished is emitted after m_bRunning has been cleared, so Wake becomes usable again here.
  UpdateButtons();
  // Whether a server wakes is never known here; that the request never left is.
  if (!handedOver && !m_kernel.IsConnected())
    MessageBox(this, LoadLangString(textid::kServiceNotStarted), QMessageBox::Warning);
}

void CWOLDlg::OnRemove() {
  const int row = m_pList->GetSelectedItem();
  if (row < 0) return;
  // The saved entry is removed only if it is still found, but the row is deleted in either case.
  const int index = m_settings.FindWolInfo(m_pList->GetItemData(row).toString());
  if (index >= 0) m_settings.RemoveWolInfo(index);
  m_pList->DeleteItem(row);
  // No row is chosen after a removal; the next one is not taken for it.
  m_pList->clearSelection();
  m_pList->setCurrentItem(nullptr);
  // With nothing selected, both buttons are disabled.
  UpdateButtons();
}

}  // namespace quorvix
