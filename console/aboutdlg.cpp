// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/aboutdlg.h"

#include <QHBoxLayout>

#include "common/langstring.h"
#include "console/programversion.h"
#include "console/vantorixapp.h"
#include "widgets/skinpictures.h"

namespace quorvix {
namespace {}  // namespace

// Builds the logo and version labels in one row. Their contents are filled in OnInitDialog, where
// the app's skin and scaling are used.
CAboutDlg::CAboutDlg(int fontSize, const QString& fontFace, const CVantorixApp& app, QWidget* parent)
    : CBaseDlg(fontSize, fontFace, kTemplateId, parent), m_app(app) {
  auto* row = new QHBoxLayout;
  // Spacing and minimum width are in dialog units, so they grow with the dialog's font.
  row->setSpacing(DialogUnits().ToPixelsX(10));
  m_pLogo = new QLabel(this);
  SetDlgCtrlID(m_pLogo, kLogoId);
  m_pVersion = new QLabel(this);
  SetDlgCtrlID(m_pVersion, kVersionTextId);
  m_pVersion->setTextFormat(Qt::PlainText);
  // Plain text that can be selected lets the user copy the version string without any markup being
  // interpreted.
  m_pVersion->setTextInteractionFlags(Qt::TextSelectableByMouse);
  m_pVersion->setMinimumWidth(DialogUnits().ToPixelsX(120));
  row->addWidget(m_pLogo, 0, Qt::AlignVCenter);
  // Stretch 1 gives the version label the spare width, while the logo keeps its own size.
  row->addWidget(m_pVersion, 1, Qt::AlignVCenter);
  ContentLayout()->addLayout(row);
  AddDlgButton(IDOK);
}

// Static, so the same string can be produced without building the dialog.
QString CAboutDlg::VersionText() {
  return QStringLiteral("Vantorix, Version %1").arg(GetProgramVersionText());
}

bool CAboutDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  // The caption follows the window menu's entry, in the desktop's language like it.
  setWindowTitle(LoadSystemLangString(textid::kAboutMenu).remove(QLatin1Char('&')));
  QPixmap logo;
  // The skin image for the logo slot is loaded at 115 by 24, each passed through the app's
  // ScaleSize.
  LoadResourceImage(logo, m_app.GetSkinImageId(kSlotLogo), m_app.ScaleSize(115), m_app.ScaleSize(24));
  m_pLogo->setPixmap(logo);
  // The logo shows no text, so screen readers get the product name instead.
  m_pLogo->setAccessibleName(LoadLangString(textid::kProductName));
  m_pVersion->setText(VersionText());
  return true;
}

}  // namespace quorvix
