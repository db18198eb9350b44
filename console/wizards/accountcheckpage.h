// SPDX-License-Identifier: GPL-3.0-or-later
// CAccountCheckPage: shown when another account has mounted a share of the server already. It
// lists those mounts and asks whether to keep them (choice 0) or to unmount them before the new
// mount is made with the account of the login page (choice 1).
#pragma once

#include <vector>

#include "common/shares/smbconnections.h"
#include "widgets/baseproppage.h"

class QLabel;
class QRadioButton;
class QTreeWidget;

namespace quorvix {

class CAccountCheckPage : public CBasePropPage {
  Q_OBJECT

 public:
  static constexpr int kTemplateId = 152;
  static constexpr int IDC_PROMPT = 1070;
  static constexpr int IDC_KEEP = 1071;
  static constexpr int IDC_DISCONNECT = 1072;
  static constexpr int IDC_LIST = 1079;

  CAccountCheckPage();

  // 0: keep the listed mounts; 1: unmount them first.
  int m_nCredentialChoice = 0;
  // Whether the page has been shown (the share selection page acts on its choice only then).
  bool WasShown() const { return IsInitialized(); }
  // The mounts listed, in order.
  const std::vector<T_CONNECTION>& GetListed() const { return m_vecListed; }

 protected:
  bool OnInitDialog() override;
  bool OnKillActive() override;

 private:
  QLabel* m_pPrompt;
  QRadioButton* m_pKeep;
  QRadioButton* m_pDisconnect;
  QTreeWidget* m_pList;
  std::vector<T_CONNECTION> m_vecListed;
};

}  // namespace quorvix
