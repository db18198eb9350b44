// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/dialogs/wolselinterfacedlg.h"

#include <QHeaderView>

#include "common/langstring.h"
#include "console/dialogs/labelheight.h"
#include "platform/trace.h"
#include "widgets/messagebox.h"
#include "widgets/skinpictures.h"

namespace quorvix {
namespace {

// Takes the string's size explicitly, so the conversion reads the whole buffer rather than
// stopping at a terminating null.
QString Text(const std::string& utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// Column widths in dialog units.
constexpr int kCheckWidth = 23;
constexpr int kNameWidth = 95;
constexpr int kMacWidth = 142;
// The list's height is fixed to show seven rows below the header; more rows scroll.
constexpr int kVisibleRows = 7;

}  // namespace

CWOLSelInterfaceDlg::CWOLSelInterfaceDlg(int fontSize, const QString& fontFace, QWidget* owner,
                                         const T_NAS_CONF& server, CAppSettings& settings, int displayClass)
    : CBaseDlg(fontSize, fontFace, kTemplateId, owner),
      m_server(server),
      m_settings(settings),
      m_nDisplayClass(displayClass) {
  m_pDescription = new QLabel(this);
  SetDlgCtrlID(m_pDescription, kDescriptionId);
  m_pDescription->setWordWrap(true);
  m_pDescription->setTextFormat(Qt::PlainText);
  ContentLayout()->addWidget(m_pDescription);

  m_pList = new CBaseListCtrl(this);
  SetDlgCtrlID(m_pList, kListId);
  m_pList->SetExtendedStyle(CBaseListCtrl::kCheckBoxes | CBaseListCtrl::kFullRowSelect |
                            CBaseListCtrl::kGridLines);
  const CDialogUnits dlu = DialogUnits();
  m_pList->InsertColumn(kColumnCheck, QString(), dlu.ToPixelsX(kCheckWidth));
  m_pList->InsertColumn(kColumnName, QString(), dlu.ToPixelsX(kNameWidth));
  m_pList->InsertColumn(kColumnMac, QString(), dlu.ToPixelsX(kMacWidth));
  m_pList->horizontalHeader()->setStretchLastSection(true);
  const int frame = 2 * m_pList->frameWidth();
  // The fixed width is the three column widths (23 + 95 + 142 = 260 dialog units) in pixels, plus
  // the frame on both sides and two more pixels.
  m_pList->setFixedWidth(dlu.ToPixelsX(kCheckWidth + kNameWidth + kMacWidth) + frame + 2);
  m_pList->setFixedHeight(m_pList->horizontalHeader()->sizeHint().height() +
                          kVisibleRows * m_pList->verticalHeader()->defaultSectionSize() + frame);
  ContentLayout()->addWidget(m_pList);
  // Set after the list's width is fixed, so the description wraps at exactly the list's width.
  m_pDescription->setFixedWidth(m_pList->width());

  AddDlgButton(IDOK);
  AddDlgButton(IDCANCEL);
}

bool CWOLSelInterfaceDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  setWindowTitle(LoadLangString(textid::kWolCaption));
  m_pDescription->setText(LoadLangString(textid::kWolDescription));
  // A wrapped text in a fixed-size dialog: its height for its width, or its last line is cut.
  m_pDescription->setFixedHeight(WrappedHeight(m_pDescription));
  SetDlgItemText(IDOK, LoadLangString(textid::kOk));
  SetDlgItemText(IDCANCEL, LoadLangString(textid::kCancel));
  m_pList->setHorizontalHeaderItem(kColumnName, new QTableWidgetItem(LoadLangString(textid::kColumnName)));
  m_pList->setHorizontalHeaderItem(kColumnMac,
                                   new QTableWidgetItem(LoadLangString(textid::kColumnMacAddress)));
  m_pList->setAccessibleName(LoadLangString(textid::kWolCaption));
  // The check-all box in the header, with the small check pictures of the display class.
  m_pList->EnableHeaderCheckBox(GetSkinImageId(kSlotCheckOff, m_nDisplayClass),
                                GetSkinImageId(kSlotCheckOn, m_nDisplayClass), 2);

  // With no entry for this host id, the index is negative and the entry stays default, so no row
  // starts ticked.
  const int wolIndex = m_settings.FindWolInfo(Text(NasString(m_server, kNasFieldHostId)));
  T_WOL_INFO entry;
  if (wolIndex >= 0) m_settings.GetWolInfo(wolIndex, entry);
  for (const T_NETIF_REF& ref : ListedNetifs(m_server)) {
    // Each listed interface is found again by number and type to get its position in the server's
    // interface table.
    const int position = FindNetif(m_server.tInfo, ref.nNumber, ref.nType);
    // The MAC address is upper-cased once here; the same text is shown and later stored by OnOK.
    const QString mac = Text(NetifString(m_server, position, kNetifFieldMac)).toUpper();
    const int row = m_pList->InsertItem(m_pList->GetItemCount(), QString());
    m_pList->SetItemText(row, kColumnName, Text(NetifString(m_server, position, kNetifFieldDisplayName)));
    m_pList->SetItemText(row, kColumnMac, mac);
    bool remembered = false;
    // A row is ticked when any non-empty stored address matches its MAC, ignoring case; empty
    // slots never match.
    for (const QString& stored : entry.strMacAddress)
      remembered = remembered || (!stored.isEmpty() && stored.compare(mac, Qt::CaseInsensitive) == 0);
    if (remembered) m_pList->SetCheck(row, true);
  }
  // No row starts current, so nothing appears selected when the dialog opens.
  m_pList->setCurrentItem(nullptr);
  return true;
}

void CWOLSelInterfaceDlg::OnOK() {
  T_WOL_INFO entry;
  entry.strHostName = Text(NasString(m_server, kNasFieldServerName));
  entry.strHostId = Text(NasString(m_server, kNasFieldHostId));
  // Counts every ticked row but fills only the first kWolMacSlots slots in row order; with seven
  // rows ticked, five are stored and ticked ends at 7.
  int ticked = 0;
  for (int row = 0; row < m_pList->GetItemCount(); ++row) {
    if (!m_pList->GetCheck(row)) continue;
    if (ticked < kWolMacSlots)
      entry.strMacAddress[static_cast<std::size_t>(ticked)] = m_pList->GetItemText(row, kColumnMac);
    ++ticked;
  }
  // The entry is replaced when it exists and something is ticked, appended when new, and removed
  // when nothing is ticked.
  const int index = m_settings.FindWolInfo(entry.strHostId);
  if (ticked > 0 && index >= 0) {
    m_settings.SetWolInfo(index, entry);
  } else if (ticked > 0) {
    m_settings.AppendWolInfo(entry);
  } else if (index >= 0) {
    m_settings.RemoveWolInfo(index);
  }
  platform::Trace("[CWOLSelInterfaceDlg] %s: %d interfaces ticked", entry.strHostId.toUtf8().constData(),
                  ticked);
  // The user is told how many ticked rows were not stored, for example 7 - 5 = 2.
  if (ticked > kWolMacSlots) {
    MessageBox(this, LoadLangString(textid::kWolTooManyInterfaces, ticked - kWolMacSlots),
               QMessageBox::Information);
  }
  // Ends with IDOK in every case, including when the entry was removed.
  EndDialog(IDOK);
}

}  // namespace quorvix
