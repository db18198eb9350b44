// SPDX-License-Identifier: GPL-3.0-or-later
// CWOLDlg: the Wake dialog. One row per remembered server (the Wake-on-LAN list of the
// settings): its name, its first MAC address, and Online while the kernel lists it, else Offline.
// Wake sends a wake-up to every MAC address of the selected row's entry (the server need not be
// listed: it may be switched off), written to the service off the GUI thread; Remove forgets the
// entry. Close ends the dialog with IDOK.
//
//   CWOLDlg dlg(size, face, view, kernel, app.GetSettings());
//   dlg.DoModal();
//   view->UpdateWakeItem();
#pragma once

#include <QLabel>
#include <QPushButton>

#include "common/appsettings.h"
#include "console/dialogs/requestthread.h"
#include "widgets/basedlg.h"
#include "widgets/baselistctrl.h"

namespace quorvix {

class CNasKernel;

class CWOLDlg : public CBaseDlg {
  Q_OBJECT

 public:
  static constexpr int kTemplateId = 456;
  static constexpr int kListId = 1183;
  static constexpr int kPromptId = 1081;
  static constexpr int kWakeId = 1161;
  static constexpr int kRemoveId = 1162;
  enum { kColumnName, kColumnMac, kColumnStatus };

  CWOLDlg(int fontSize, const QString& fontFace, QWidget* owner, CNasKernel& kernel, CAppSettings& settings);

  // Re-reads Online and Offline from the kernel (a server came or went while the dialog is open).
  void RefreshStatus();

  CBaseListCtrl* GetList() const { return m_pList; }

 protected:
  bool OnInitDialog() override;
  void OnCommand(int id) override;

 private:
  void OnWake();
  void OnWakeSent(bool handedOver);
  void OnRemove();
  void UpdateButtons();

  CNasKernel& m_kernel;
  CAppSettings& m_settings;
  QLabel* m_pPrompt;
  CBaseListCtrl* m_pList;
  QPushButton* m_pWake;
  QPushButton* m_pRemove;
  CRequestThread m_wake;  // the wake-ups of the last Wake on their way to the service
};

}  // namespace quorvix
