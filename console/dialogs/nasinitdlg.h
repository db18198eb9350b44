// SPDX-License-Identifier: GPL-3.0-or-later
// CNasInitDlg: the prompt after a scan that lists the servers not initialised yet and offers to
// initialise one. OK (enabled while a row is selected, or a double click on it) gives the
// chosen server's host id; "Do not inform me about this again" clears the settings' prompt flag,
// but only together with OK: Cancel leaves it alone.
//
//   CNasInitDlg dlg(size, face, kernel, settings, hostIdsInListOrder, view);
//   if (dlg.DoModal() == IDOK) RunInitWizard(dlg.GetSelectedHostId());
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QStringList>

#include "widgets/basedlg.h"
#include "widgets/baselistctrl.h"

namespace quorvix {

class CAppSettings;
class CNasKernel;

class CNasInitDlg : public CBaseDlg {
  Q_OBJECT

 public:
  static constexpr int kTemplateId = 253;
  static constexpr int IDC_DONT_ASK = 1085;
  static constexpr int IDC_TEXT = 1086;
  static constexpr int IDC_PICTURE = 1087;
  static constexpr int IDC_LIST = 1088;
  static constexpr int kColumnWidth = 150;

  // `hostIds`: the main window's servers in its list's order; only those not initialised are
  // listed, each read once.
  CNasInitDlg(int fontSize, const QString& fontFace, const CNasKernel& kernel, CAppSettings& settings,
              const QStringList& hostIds, QWidget* owner = nullptr);

  QString GetSelectedHostId() const { return m_strSelectedHostId; }
  CBaseListCtrl* GetList() const { return m_pList; }
  QCheckBox* GetDontAskBox() const { return m_pDontAsk; }
  // The host id of each listed row, in order.
  const QStringList& GetListedHostIds() const { return m_vecHostIds; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void FillList();
  void OnSelectionChanged();

  const CNasKernel& m_kernel;
  CAppSettings& m_settings;
  QStringList m_vecCandidates;
  QStringList m_vecHostIds;
  QLabel* m_pPicture;
  QLabel* m_pText;
  CBaseListCtrl* m_pList;
  QCheckBox* m_pDontAsk;
  QPushButton* m_pOk;
  QString m_strSelectedHostId;
};

}  // namespace quorvix
