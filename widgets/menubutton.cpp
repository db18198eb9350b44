// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/menubutton.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>

#include "widgets/accessible.h"

namespace quorvix {
namespace {

// Assistive tools hear that the menu opened or closed.
void TellExpandedChanged(QObject* button) {
  QAccessible::State changed;
  changed.expanded = true;
  changed.collapsed = true;
  QAccessibleStateChangeEvent event(button, changed);
  QAccessible::updateAccessibility(&event);
}

}  // namespace

CMenuButton::CMenuButton(QWidget* parent) : CBaseButton(parent) {
  EnsureAccessibleFactory();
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
    // An item chosen through an assistive tool leaves the menu open: it closes before the
    // command runs, as after a click.
    for (int i = 0; i < 8 && QApplication::activePopupWidget(); ++i)
      QApplication::activePopupWidget()->close();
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
          TellExpandedChanged(this);
        },
        Qt::QueuedConnection);
  });
}

void CMenuButton::ShowMenu() {
  m_nMenuResult = 0;
  if (!m_pMenu || m_pMenu->isEmpty()) return;
  m_bMenuShown = true;
  update();
  TellExpandedChanged(this);
  // Below the button, or above it when the screen ends under it (Qt keeps menus on screen).
  m_pMenu->popup(mapToGlobal(QPoint(0, height())));
}

}  // namespace quorvix
