// SPDX-License-Identifier: GPL-3.0-or-later
// CMenuButton: a picture button (CBaseButton) that pops up a menu when clicked and reports the
// command the user chose. Commands are the int data of the menu's actions. The pictures carry
// the drop-down mark; no arrow is drawn. The picture is always left of a text.
#pragma once

#include <QMenu>
#include <QPointer>

#include "widgets/basebutton.h"

namespace quorvix {

class CMenuButton : public CBaseButton {
  Q_OBJECT

 public:
  explicit CMenuButton(QWidget* parent = nullptr);

  // The menu popped up under the button; not owned (usually the window's own).
  void SetMenu(QMenu* menu);
  QMenu* GetMenu() const { return m_pMenu; }
  // The command chosen the last time the menu was shown; 0 when the menu closed without a choice.
  int GetMenuResult() const { return m_nMenuResult; }
  bool IsMenuShown() const { return m_bMenuShown; }

 signals:
  // The user chose an item: its command (the action's int data).
  void commandChosen(int command);

 protected:
  bool IsShownPressed() const override { return isDown() || m_bMenuShown; }

 private:
  void ShowMenu();

  QPointer<QMenu> m_pMenu;
  int m_nMenuResult = 0;
  bool m_bMenuShown = false;
};

}  // namespace quorvix
