// SPDX-License-Identifier: GPL-3.0-or-later
// CWOLSelInterfaceDlg: the Wake-on-LAN setting of one server. It lists the server's interfaces
// (name and MAC address, in the order of its link aggregation mode, the ports of a bond left
// out), ticks those its Wake-on-LAN entry holds, and on OK stores the ticked ones as the entry
// (replaced, appended, or removed when none is ticked). The settings save the list at once.
//
//   T_NAS_CONF conf;                                  // one snapshot of the selected server
//   kernel.GetNasConf(kernel.GetSelectedIndex(), conf);
//   CWOLSelInterfaceDlg dlg(size, face, view, conf, app.GetSettings(), app.GetDisplayClass());
//   if (dlg.DoModal() == IDOK) view->UpdateWakeItem();
//
// An entry holds five MAC addresses: with more rows ticked, the first five in row order are
// stored and the user is told how many were not.
#pragma once

#include <QLabel>

#include "common/appsettings.h"
#include "kernel/nasconf.h"
#include "widgets/basedlg.h"
#include "widgets/baselistctrl.h"

namespace quorvix {

class CWOLSelInterfaceDlg : public CBaseDlg {
  Q_OBJECT

 public:
  static constexpr int kTemplateId = 248;
  static constexpr int kListId = 1010;
  static constexpr int kDescriptionId = 1081;
  // Columns: the check box, the interface's name, its MAC address.
  enum { kColumnCheck, kColumnName, kColumnMac };

  CWOLSelInterfaceDlg(int fontSize, const QString& fontFace, QWidget* owner, const T_NAS_CONF& server,
                      CAppSettings& settings, int displayClass);

  CBaseListCtrl* GetList() const { return m_pList; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  const T_NAS_CONF m_server;
  CAppSettings& m_settings;
  const int m_nDisplayClass;
  QLabel* m_pDescription;
  CBaseListCtrl* m_pList;
};

}  // namespace quorvix
