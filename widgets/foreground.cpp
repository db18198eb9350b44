// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/foreground.h"

namespace quorvix {

bool BringWindowToForeground(QWidget* window) {
  if (!window) return false;
  QWidget* top = window->window();
  Qt::WindowStates state = top->windowState();
  if (state & Qt::WindowMinimized) {
    // Minimising keeps the maximised bit, so this returns to what the user had.
    state &= ~Qt::WindowMinimized;
    top->setWindowState(state | Qt::WindowActive);
  }
  if (!top->isVisible()) top->show();
  top->raise();
  top->activateWindow();
  return true;
}

}  // namespace quorvix
