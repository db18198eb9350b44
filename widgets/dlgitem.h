// SPDX-License-Identifier: GPL-3.0-or-later
// Control ids: every control of a dialog or page carries the number the window's design gives it
// (1011 the user name edit, 1 the OK button...), so code and tests find controls by that number.
#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

namespace quorvix {

// The standard command ids of dialog and sheet buttons.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int ID_APPLY_NOW = 12321;
inline constexpr int ID_WIZBACK = 12323;
inline constexpr int ID_WIZNEXT = 12324;
inline constexpr int ID_WIZFINISH = 12325;

void SetDlgCtrlID(QWidget* control, int id);
// 0 for a widget without an id.
int GetDlgCtrlID(const QWidget* control);
// The descendant of `parent` with that id, nearest first (breadth-first); null when none.
QWidget* FindDlgItem(const QWidget* parent, int id);

// A label with that id whose text is shown as it is, never read as markup (names and texts from
// servers and users); `wrap` breaks a long text over lines.
QLabel* NewTextLabel(QWidget* parent, int id, bool wrap = false);

}  // namespace quorvix
