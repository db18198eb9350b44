// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/dialogs/nasinitdlg.h"

#include <QHBoxLayout>

#include "common/appsettings.h"
#include "common/commfunc.h"
#include "common/langstring.h"
#include "common/textids.h"
#include "kernel/naskernel.h"
#include "widgets/skinpictures.h"

namespace quorvix {

// Creates and lays out the controls but gives them no text yet; captions, columns and rows come in
// OnInitDialog. The candidate ids are copied, so the caller's list may change afterwards.
CNasInitDlg::CNasInitDlg(int fontSize, const QString& fontFace, const CNasKernel& kernel,
                         CAppSettings& settings, const QStringList& hostIds, QWidget* owner)
    : CBaseDlg(fontSize, fontFace, kTemplateId, owner),
      m_kernel(kernel),
      m_settings(settings),
      m_vecCandidates(hostIds) {
  const CDialogUnits dlu = DialogUnits();
  m_pPicture = new QLabel(this);
  m_pText = new QLabel(this);
  m_pList = new CBaseListCtrl(this);
  m_pDontAsk = new QCheckBox(this);
  SetDlgCtrlID(m_pPicture, IDC_PICTURE);
  SetDlgCtrlID(m_pText, IDC_TEXT);
  SetDlgCtrlID(m_pList, IDC_LIST);
  SetDlgCtrlID(m_pDontAsk, IDC_DONT_ASK);
  m_pText->setTextFormat(Qt::PlainText);
  m_pText->setWordWrap(true);
  auto* top = new QHBoxLayout;
  top->setSpacing(dlu.ToPixelsX(8));
  top->addWidget(m_pPicture, 0, Qt::AlignTop);
  top->addWidget(m_pText, 1);
  ContentLayout()->addLayout(top);
  ContentLayout()->addWidget(m_pList, 1);
  ContentLayout()->addWidget(m_pDontAsk);
  // The list is at least wide enough for its three columns of kColumnWidth pixels each, plus a
  // small margin in dialog units.
  m_pList->setMinimumSize(3 * kColumnWidth + dlu.ToPixelsX(6), dlu.ToPixelsY(80));
  m_pOk = AddDlgButton(IDOK);
  AddDlgButton(IDCANCEL);

  connect(m_pList, &QTableWidget::itemSelectionChanged, this, &CNasInitDlg::OnSelectionChanged);
  // A double click accepts only when it lands on the selected row, so a double click beside the
  // selection does not choose some other server.
  connect(m_pList, &QTableWidget::cellDoubleClicked, this, [this](int row) {
    if (row >= 0 && m_pList->GetSelectedItem() == row) OnOK();
  });
}

bool CNasInitDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  m_pPicture->setPixmap(LoadResourceImage(GetCurrentSkinImageId(kSlotInitPrompt)));
  m_pPicture->setAccessibleName(LoadLangString(textid::kInitNasCaption));
  // OK starts disabled and OnSelectionChanged enables it once a row is selected.
  m_pOk->setEnabled(false);
  // FillList inserts the columns, so it must run only once for each dialog.
  FillList();
  m_pOk->setText(LoadLangString(textid::kOk));
  if (QWidget* cancel = GetDlgItem(IDCANCEL))
    static_cast<QPushButton*>(cancel)->setText(LoadLangString(textid::kCancel));
  m_pText->setText(LoadLangString(textid::kInitNasPrompt));
  m_pDontAsk->setText(LoadLangString(textid::kDoNotInformAgain));
  m_pList->setAccessibleName(LoadLangString(textid::kInitNasCaption));
  setWindowTitle(LoadLangString(textid::kInitNasCaption));
  return true;
}

void CNasInitDlg::FillList() {
  m_pList->SetExtendedStyle(m_pList->GetExtendedStyle() | CBaseListCtrl::kFullRowSelect |
                            CBaseListCtrl::kHeaderDragDrop | CBaseListCtrl::kGridLines);
  m_pList->InsertColumn(0, LoadLangString(textid::kColumnName), kColumnWidth);
  m_pList->InsertColumn(1, LoadLangString(textid::kColumnIpv4Address), kColumnWidth);
  m_pList->InsertColumn(2, LoadLangString(textid::kModel), kColumnWidth);
  // Candidates that the kernel no longer knows, or whose initialised field is nonzero, are
  // skipped. The list can therefore be shorter than hostIds, and m_vecHostIds records the host id
  // of each row that is shown, in row order.
  for (const QString& hostId : m_vecCandidates) {
    // One read of each server: its row is made from that snapshot alone.
    T_NAS_CONF nas{};
    if (!m_kernel.FindNasConf(hostId.toStdString(), nas) || NasValue(nas, kNasFieldInitialized) != 0)
      continue;
    const int row = m_pList->InsertItem(
        m_pList->GetItemCount(), QString::fromStdString(ShownText(NasString(nas, kNasFieldServerName))));
    m_pList->SetItemText(row, 1, QString::fromStdString(NasWebAddress(nas)));
    m_pList->SetItemText(row, 2, QString::fromStdString(ShownText(NasString(nas, kNasFieldModel))));
    const QString id = QString::fromStdString(NasString(nas, kNasFieldHostId));
    // The host id is stored in the row's data, and OnOK reads it back from the row instead of
    // indexing m_vecHostIds.
    m_pList->SetItemData(row, id);
    m_vecHostIds.push_back(id);
  }
}

void CNasInitDlg::OnSelectionChanged() {
  m_pOk->setEnabled(m_pList->GetSelectedItem() >= 0);
}

void CNasInitDlg::OnOK() {
  const int row = m_pList->GetSelectedItem();
  if (row < 0) return;
  // The prompt flag is cleared only here, when OK is pressed with the box checked; Cancel never
  // reaches this code.
  if (m_pDontAsk->isChecked()) m_settings.ClearPromptFlag();
  // The id is stored before EndDialog so that GetSelectedHostId can still return it after DoModal
  // has returned.
  m_strSelectedHostId = m_pList->GetItemData(row).toString();
  EndDialog(IDOK);
}

}  // namespace quorvix
