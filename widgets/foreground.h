// SPDX-License-Identifier: GPL-3.0-or-later
// Bringing a window of this process to the front: the running console does it when a second
// start asks it to show itself.
#pragma once

#include <QWidget>

namespace quorvix {

// Shows the window (restored from minimised into the state it had, maximised or normal), raises
// it and asks the window system to activate it. False for no window. Whether the desktop grants
// the activation is its decision; the window is at least raised and visible.
bool BringWindowToForeground(QWidget* window);

}  // namespace quorvix
