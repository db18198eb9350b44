// SPDX-License-Identifier: GPL-3.0-or-later
// CAboutDlg: the About box (template 100): the logo, "Vantorix, Version x.y.z.w" and OK.
#pragma once

#include <QLabel>

#include "widgets/basedlg.h"

namespace quorvix {

class CVantorixApp;

class CAboutDlg : public CBaseDlg {
  Q_OBJECT

 public:
  static constexpr int kTemplateId = 100;
  static constexpr int kVersionTextId = 1182;
  static constexpr int kLogoId = 1181;

  CAboutDlg(int fontSize, const QString& fontFace, const CVantorixApp& app, QWidget* parent = nullptr);

  // The version line as it shows.
  static QString VersionText();

 protected:
  bool OnInitDialog() override;

 private:
  const CVantorixApp& m_app;
  QLabel* m_pLogo;
  QLabel* m_pVersion;
};

}  // namespace quorvix
