// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/wizards/initvolumepage.h"

#include <QGridLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "common/langstring.h"
#include "common/raidrules.h"
#include "common/textids.h"
#include "console/wizards/nasinitwizard.h"
#include "kernel/configstaging.h"
#include "widgets/messagebox.h"
#include "widgets/skinpictures.h"

namespace quorvix {

// The disk list takes the spare height, the level combo and its bold hint share a row, and below
// them come protection, capacity and the erase warning in kAlertColor.
CInitVolumePage::CInitVolumePage(CNasInitWizard& wizard) : CBasePropPage(kTemplateId), m_wizard(wizard) {
  const CDialogUnits dlu = DialogUnits();
  m_pDisks = new CBaseListCtrl(this);
  SetDlgCtrlID(m_pDisks, IDC_DISKS);
  m_pLevelLabel = NewTextLabel(this, IDC_LEVEL_LABEL);
  m_pLevel = new QComboBox(this);
  SetDlgCtrlID(m_pLevel, IDC_LEVEL);
  m_pLevelLabel->setBuddy(m_pLevel);
  m_pHint = NewTextLabel(this, IDC_HINT, true);
  m_pProtection = NewTextLabel(this, IDC_PROTECTION);
  m_pCapacity = NewTextLabel(this, IDC_CAPACITY);
  m_pWarning = NewTextLabel(this, IDC_WARNING, true);
  // Protection and capacity start hidden but keep their space, so UpdateVolumeTexts can show or
  // hide them without moving the warning.
  for (QLabel* label : {m_pProtection, m_pCapacity}) {
    QSizePolicy keep = label->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    label->setSizePolicy(keep);
    label->hide();
  }
  QFont bold = m_pHint->font();
  bold.setBold(true);
  m_pHint->setFont(bold);
  QPalette alert = m_pWarning->palette();
  alert.setColor(QPalette::WindowText, kAlertColor);
  m_pWarning->setPalette(alert);

  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(dlu.ToPixelsY(4));
  layout->addWidget(m_pDisks, 1);
  auto* levelRow = new QHBoxLayout;
  levelRow->addWidget(m_pLevelLabel);
  levelRow->addWidget(m_pLevel);
  levelRow->addSpacing(dlu.ToPixelsX(8));
  levelRow->addWidget(m_pHint, 1);
  layout->addLayout(levelRow);
  layout->addWidget(m_pProtection);
  layout->addWidget(m_pCapacity);
  layout->addWidget(m_pWarning);
  m_pDisks->setMinimumHeight(dlu.ToPixelsY(70));

  // A level change refreshes the hint and the volume texts, and each row tick moves the
  // ticked-disk count by one.
  connect(m_pLevel, &QComboBox::currentIndexChanged, this, [this] { OnLevelChanged(); });
  connect(m_pDisks, &CBaseListCtrl::itemCheckChanged, this,
          [this](int, bool checked) { OnRowCheckChanged(checked); });
}

bool CInitVolumePage::OnInitDialog() {
  m_strNextText = LoadLangString(textid::kStart);
  m_pDisks->SetExtendedStyle(m_pDisks->GetExtendedStyle() | CBaseListCtrl::kFullRowSelect |
                             CBaseListCtrl::kCheckBoxes | CBaseListCtrl::kGridLines);
  m_pDisks->InsertColumn(0, QString(), 40);
  m_pDisks->InsertColumn(1, LoadLangString(textid::kNumber), 120);
  m_pDisks->InsertColumn(2, LoadLangString(textid::kModel), 200);
  m_pDisks->InsertColumn(3, LoadLangString(textid::kSize), 120);
  m_pDisks->InsertColumn(4, LoadLangString(textid::kColumnStatus), 120);
  m_pDisks->EnableHeaderCheckBox(GetCurrentSkinImageId(kSlotCheckOff), GetCurrentSkinImageId(kSlotCheckOn),
                                 4);
  m_pDisks->setAccessibleName(LoadLangString(textid::kVolumeSettings));
  // Every column in view: the wizard grows to the list rather than hiding the status.
  int width = 2 * m_pDisks->frameWidth() + 2;
  for (int column = 0; column < m_pDisks->columnCount(); ++column) width += m_pDisks->columnWidth(column);
  m_pDisks->setMinimumWidth(width);

  if (m_wizard.HasServer()) {
    const T_NAS_CONF& nas = m_wizard.Server();
    const int n = m_wizard.DiskCount();
    {
      // Rows come in unticked; their notices would count nothing.
      const QSignalBlocker block(m_pDisks);
      for (int d = 0; d < n; ++d) {
        // m_vecSlots and m_vecSizes grow in row order, so row r of the list reads index r of both.
        // Example: slot 0 with 512000 MB shows as "Disk 1" and "500 GB", and a negative size shows
        // as "0 GB".
        const int slot = DiskValue(nas.tInfo, d, kDiskFieldSlot);
        const long long mb = std::max(0, DiskValue(nas.tInfo, d, kDiskFieldSizeMb));
        const int row = m_pDisks->InsertItem(m_pDisks->GetItemCount(), QString());
        // "Disk", "GB", "Good" and "Error" are the same in every language.
        m_pDisks->SetItemText(row, 1, QStringLiteral("Disk %1").arg(slot + 1));
        m_pDisks->SetItemText(row, 2, QString::fromStdString(DiskString(nas.tInfo, d, kDiskFieldModel)));
        m_pDisks->SetItemText(row, 3, QStringLiteral("%1 GB").arg(mb / 1024));
        m_pDisks->SetItemText(row, 4,
                              DiskValue(nas.tInfo, d, kDiskFieldHealth) == 1 ? QStringLiteral("Good")
                                                                             : QStringLiteral("Error"));
        m_pDisks->SetCheck(row, false);
        m_vecSlots.push_back(slot);
        m_vecSizes.push_back(mb);
      }
    }
    // The blocker stops the filling of the combo from calling OnLevelChanged before the texts are
    // set; the call at the end of this method runs it once instead.
    const QSignalBlocker block(m_pLevel);
    for (const T_RAID_LEVEL& level : OfferedRaidLevels(n))
      m_pLevel->addItem(LoadLangString(level.nNameId), level.nCode);
    m_pLevel->setCurrentIndex(0);
  }
  m_pLevelLabel->setText(LoadLangString(textid::kRaidLevelLabel));
  m_pLevel->setAccessibleName(LoadLangString(textid::kRaidLevelLabel).trimmed());
  m_pWarning->setText(LoadLangString(textid::kEraseWarning));
  OnLevelChanged();
  return true;
}

int CInitVolumePage::GetSelectedLevel() const {
  // Returns -1 when the combo is empty, otherwise the level code stored as the item's data, not
  // its position.
  return m_pLevel->currentIndex() < 0 ? -1 : m_pLevel->currentData().toInt();
}

void CInitVolumePage::OnLevelChanged() {
  const T_RAID_LEVEL* level = FindRaidLevel(GetSelectedLevel());
  m_pHint->setText(level ? LoadLangString(level->nHintId) : QString());
  UpdateVolumeTexts();
}

void CInitVolumePage::OnRowCheckChanged(bool checked) {
  // The count follows the check notices instead of rescanning the rows, and it never drops below
  // 0.
  if (checked)
    ++m_nCheckedDisks;
  else
    m_nCheckedDisks = std::max(0, m_nCheckedDisks - 1);
  UpdateVolumeTexts();
}

bool CInitVolumePage::IsDiskCountValid() const {
  return quorvix::IsDiskCountValid(GetSelectedLevel(), m_nCheckedDisks);
}

void CInitVolumePage::UpdateVolumeTexts() {
  // A negative result hides the protection text, 0 shows the no-protection text, and a positive
  // count fills in how many disks may fail.
  const int code = GetSelectedLevel();
  const int faulty = FaultyDisksAllowed(code, m_nCheckedDisks);
  if (faulty < 0) {
    m_pProtection->hide();
  } else {
    m_pProtection->setText(faulty > 0 ? LoadLangString(textid::kProtectionGood, faulty)
                                      : LoadLangString(textid::kProtectionNone));
    m_pProtection->show();
  }
  // Only rows that have a stored size and are ticked add their size.
  std::vector<long long> sizes;
  for (int row = 0; row < m_pDisks->GetItemCount() && row < static_cast<int>(m_vecSizes.size()); ++row)
    if (m_pDisks->GetCheck(row)) sizes.push_back(m_vecSizes[static_cast<size_t>(row)]);
  // The count and the ticks agree, except while the header box is still ticking rows one by one.
  const long long mb = static_cast<int>(sizes.size()) == m_nCheckedDisks ? VolumeCapacityMb(code, sizes) : -1;
  // Capacity shows only when the count suits the level and matches the ticked rows. Example:
  // 2048000 MB from VolumeCapacityMb is passed to the text as 2000.
  if (!IsDiskCountValid() || mb < 0) {
    m_pCapacity->hide();
  } else {
    m_pCapacity->setText(LoadLangString(textid::kVolumeCapacity, static_cast<int>(mb / 1024)));
    m_pCapacity->show();
  }
}

int CInitVolumePage::OnWizardNext() {
  // For a count the level cannot take, a message box explains and -1 keeps the page; otherwise the
  // method returns 0.
  if (!IsDiskCountValid()) {
    ShowMessageBox(this, textid::kDiskCountInvalid);
    return -1;
  }
  return 0;
}

void CInitVolumePage::StageVolumeSettings() {
  // Collects the slot numbers of the ticked rows in list order, not their row indexes, and stages
  // them with the selected level code.
  std::vector<int> diskSlots;
  for (int row = 0; row < m_pDisks->GetItemCount() && row < static_cast<int>(m_vecSlots.size()); ++row)
    if (m_pDisks->GetCheck(row)) diskSlots.push_back(m_vecSlots[static_cast<size_t>(row)]);
  // The kernel holds 16 positions; a server never has more disks than that.
  if (diskSlots.size() > 16) diskSlots.resize(16);
  StageVolume(m_wizard.Kernel(), GetSelectedLevel(), diskSlots);
}

}  // namespace quorvix
