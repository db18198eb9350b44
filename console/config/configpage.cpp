// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/config/configpage.h"

#include <QFontMetrics>
#include <algorithm>

#include "console/config/configpropsheet.h"
#include "kernel/naskernel.h"
#include "protocol/textfield.h"
#include "widgets/messagebox.h"
#include "widgets/skinpictures.h"

namespace quorvix {

// The sheet supplies kernel, host id and display class. With a sheet set, GetServer always asks
// the sheet.
CConfigPage::CConfigPage(CConfigPropSheet& sheet, int templateId, int captionId)
    : CBasePropPage(templateId, captionId),
      m_pConfigSheet(&sheet),
      m_kernel(sheet.GetKernel()),
      m_strHostId(sheet.GetHostId().toStdString()),
      m_nDisplayClass(sheet.GetDisplayClass()) {}

// Without a sheet, GetServer looks the server up in the kernel by this host id.
CConfigPage::CConfigPage(CNasKernel& kernel, const std::string& strHostId, int displayClass, int templateId,
                         int captionId)
    : CBasePropPage(templateId, captionId),
      m_kernel(kernel),
      m_strHostId(strHostId),
      m_nDisplayClass(displayClass) {}

CNasKernel& CConfigPage::Kernel() const {
  return m_kernel;
}

bool CConfigPage::GetServer(T_NAS_CONF& out) const {
  if (m_pConfigSheet) return m_pConfigSheet->GetServer(out);
  // An empty host id gives false without asking the kernel.
  if (m_strHostId.empty()) return false;
  const int index = m_kernel.FindIndex(m_strHostId);
  // An event may move the server between the two calls: the copy must be of this server.
  return index >= 0 && m_kernel.GetNasConf(index, out) && ReadTextField(out.tInfo.szHostId) == m_strHostId;
}

// The picture depends on both the slot and the server's display class.
QPixmap CConfigPage::Picture(int slot) const {
  return LoadResourceImage(GetSkinImageId(slot, m_nDisplayClass));
}

void CConfigPage::ShowMessage(int textId) {
  ShowMessageBox(this, textId);
}

// Column 0 gets the width of the widest label text in this font. For example, labels 60 and 85
// pixels wide give a column of 85, with 10 dialog units before the edits.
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
