// SPDX-License-Identifier: GPL-3.0-or-later
// CShareSelPage: the network drive wizard's last page. On its first activation it unmounts the
// other accounts' mounts when the account check asked for it, lists the server's plain file
// shares with the account of the login page, and offers the place the share gets in the file
// manager: its new name ("SHARE on SERVER", first and selected once a share is chosen) or the
// place of an existing mount, which is then taken over. Finish mounts the share (455 when the
// server refuses the account for it; the page stays) and ends the wizard.
#pragma once

#include <QString>
#include <vector>

#include "common/shares/smbconnections.h"
#include "widgets/baseproppage.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QProgressBar;

namespace quorvix {

class CShareSelPage : public CBasePropPage {
  Q_OBJECT

 public:
  static constexpr int kTemplateId = 153;
  static constexpr int IDC_TITLE = 1073;
  static constexpr int IDC_SHARE_LABEL = 1074;
  static constexpr int IDC_PLACE_LABEL = 1075;
  static constexpr int IDC_PLACE = 1076;
  static constexpr int IDC_OPEN = 1077;
  static constexpr int IDC_RECONNECT = 1078;
  static constexpr int IDC_SHARES = 1080;

  CShareSelPage();

  // "smb://" and the server's web address.
  QString m_strServerUNC;

  bool IsWaiting() const { return m_bWaiting; }
  // What the last mount made (for the caller and tests): its URI, empty before.
  const QString& GetMountedUri() const { return m_strMountedUri; }

 protected:
  bool OnInitDialog() override;
  bool OnSetActive() override;
  void OnWizardButtonsUpdated() override;
  bool OnWizardFinish() override;

 private:
  void StartListing();
  void OnListed(int result, const std::vector<std::string>& shares, const std::vector<T_CONNECTION>& mounts);
  void OnShareChanged();
  void UpdateFinish();
  void SetWaiting(bool waiting);
  void ShowBox(const QString& text);

  QLabel* m_pTitle;
  QLabel* m_pShareLabel;
  QListWidget* m_pShares;
  QLabel* m_pPlaceLabel;
  QComboBox* m_pPlace;
  QCheckBox* m_pOpen;
  QCheckBox* m_pReconnect;
  QLabel* m_pWaitText;
  QProgressBar* m_pWaitBar;
  bool m_bListed = false;  // the listing has been started (once)
  bool m_bWaiting = false;
  bool m_bMounting = false;
  bool m_bFinished = false;  // the mount is done: Finish ends the wizard
  std::vector<T_CONNECTION>
      m_vecMounts;  // existing mounts offered as places, in box order after the new name
  QString m_strMountedUri;
};

}  // namespace quorvix
