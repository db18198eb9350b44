// SPDX-License-Identifier: GPL-3.0-or-later
// CInitVolumePage: the custom setup's volume: the server's disks with check boxes, the RAID
// levels its disk count permits, and the protection and usable capacity of the ticked disks
// (the rules of common/raidrules.h). The last page before the progress page: Next reads "Start".
#pragma once

#include <QComboBox>
#include <QLabel>
#include <vector>

#include "widgets/baselistctrl.h"
#include "widgets/baseproppage.h"

namespace quorvix {

class CNasInitWizard;

class CInitVolumePage : public CBasePropPage {
  Q_OBJECT

 public:
  static constexpr int kTemplateId = 256;
  static constexpr int IDC_LEVEL_LABEL = 1135;
  static constexpr int IDC_PROTECTION = 1137;
  static constexpr int IDC_CAPACITY = 1138;
  static constexpr int IDC_HINT = 1139;
  static constexpr int IDC_DISKS = 1140;
  static constexpr int IDC_LEVEL = 1141;
  static constexpr int IDC_WARNING = 1142;
  static inline const QColor kAlertColor{255, 0, 0};

  explicit CInitVolumePage(CNasInitWizard& wizard);

  int GetCheckedDisks() const { return m_nCheckedDisks; }
  // The RAID level code of the selected item; -1 when the box is empty.
  int GetSelectedLevel() const;
  bool IsDiskCountValid() const;
  // Field 26 (level), 27 (ticked disks) and the slot of every ticked disk in list order.
  void StageVolumeSettings();

  CBaseListCtrl* GetDiskList() const { return m_pDisks; }
  QComboBox* GetLevelBox() const { return m_pLevel; }
  QLabel* GetHintText() const { return m_pHint; }
  QLabel* GetProtectionText() const { return m_pProtection; }
  QLabel* GetCapacityText() const { return m_pCapacity; }

 protected:
  bool OnInitDialog() override;
  int OnWizardNext() override;

 private:
  void OnLevelChanged();
  void OnRowCheckChanged(bool checked);
  void UpdateVolumeTexts();

  CNasInitWizard& m_wizard;
  int m_nCheckedDisks = 0;
  std::vector<int> m_vecSlots;        // each row's disk slot
  std::vector<long long> m_vecSizes;  // each row's size in MB
  CBaseListCtrl* m_pDisks;
  QLabel* m_pLevelLabel;
  QComboBox* m_pLevel;
  QLabel* m_pHint;
  QLabel* m_pProtection;
  QLabel* m_pCapacity;
  QLabel* m_pWarning;
};

}  // namespace quorvix
