// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/config/configpage.h"

#include <QFontMetrics>
#include <algorithm>

#include "console/config/configpropsheet.h"
#include "kernel/naskernel.h"
#include "widgets/messagebox.h"
#include "widgets/skinpictures.h"

namespace quorvix {

CConfigPage::CConfigPage(CConfigPropSheet& sheet, int templateId, int captionId)
    : CBasePropPage(templateId, captionId), m_sheet(sheet) {}

CNasKernel& CConfigPage::Kernel() const {
  return m_sheet.GetKernel();
}

bool CConfigPage::GetServer(T_NAS_CONF& out) const {
  return m_sheet.GetServer(out);
}

QPixmap CConfigPage::Picture(int slot) const {
  return LoadResourceImage(GetSkinImageId(slot, m_sheet.GetDisplayClass()));
}

void CConfigPage::ShowMessage(int textId) {
  ShowMessageBox(this, textId);
}

void CConfigPage::AlignEditsToLabels(QGridLayout* grid, std::initializer_list<QLabel*> labels) const {
  const QFontMetrics metrics(font());
  int width = 0;
  for (QLabel* label : labels) {
    width = std::max(width, metrics.horizontalAdvance(label->text()));
    // The column is as wide as measured, not as the label would like it.
    label->setSizePolicy(QSizePolicy::Ignored, label->sizePolicy().verticalPolicy());
  }
  grid->setColumnMinimumWidth(0, width);
  grid->setHorizontalSpacing(DialogUnits().ToPixelsX(10));
}

}  // namespace quorvix
