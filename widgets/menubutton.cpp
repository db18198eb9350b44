// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/menubutton.h"

#include <QAction>

namespace quorvix {

CMenuButton::CMenuButton(QWidget* parent) : CBaseButton(parent) {
  m_imagePosition = ImagePosition::kLeft;
  m_bCenterImage = false;
  connect(this, &QPushButton::clicked, this, &CMenuButton::ShowMenu);
}

void CMenuButton::SetMenu(QMenu* menu) {
  if (m_pMenu) disconnect(m_pMenu, nullptr, this, nullptr);
  m_pMenu = menu;
  if (!menu) return;
  connect(menu, &QMenu::triggered, this, [this](QAction* action) {
    if (!m_bMenuShown) return;  // the menu is shared, and this button did not show it
    m_nMenuResult = action ? action->data().toInt() : 0;
    if (m_nMenuResult != 0) emit commandChosen(m_nMenuResult);
  });
  connect(menu, &QMenu::aboutToHide, this, [this] {
    // The choice, if any, arrives after the menu has hidden: clear the mark from the event loop.
    QMetaObject::invokeMethod(
        this,
        [this] {
          m_bMenuShown = false;
          update();
        },
        Qt::QueuedConnection);
  });
}

void CMenuButton::ShowMenu() {
  m_nMenuResult = 0;
  if (!m_pMenu || m_pMenu->isEmpty()) return;
  m_bMenuShown = true;
  update();
  // Below the button, or above it when the screen ends under it (Qt keeps menus on screen).
  m_pMenu->popup(mapToGlobal(QPoint(0, height())));
}

}  // namespace quorvix
