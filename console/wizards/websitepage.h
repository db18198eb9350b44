// SPDX-License-Identifier: GPL-3.0-or-later
// CWebSitePage: the remote file folder wizard's address page. Next is enabled while an address
// is typed and accepts only one that starts with "ftp://" exactly (else message 264).
#pragma once

#include "widgets/baseproppage.h"

class QLabel;
class QLineEdit;

namespace quorvix {

class CWebSitePage : public CBasePropPage {
  Q_OBJECT

 public:
  static constexpr int kTemplateId = 262;
  static constexpr int IDC_INTRO = 1117;
  static constexpr int IDC_ADDRESS_LABEL = 1118;
  static constexpr int IDC_ADDRESS = 1119;
  static constexpr int IDC_EXAMPLE_LABEL = 1120;
  static constexpr int IDC_FTP_EXAMPLE = 1122;

  CWebSitePage();
  QString m_strWebSite;

 protected:
  bool OnInitDialog() override;
  void OnWizardButtonsUpdated() override;
  int OnWizardNext() override;

 private:
  void UpdateNext();

  QLabel* m_pIntro;
  QLabel* m_pAddressLabel;
  QLineEdit* m_pAddress;
  QLabel* m_pExampleLabel;
  QLabel* m_pExample;
};

// A message box of the wizards with the console's caption and an OK button.
void WizardMessage(QWidget* parent, const QString& text);

}  // namespace quorvix
