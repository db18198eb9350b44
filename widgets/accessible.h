// SPDX-License-Identifier: GPL-3.0-or-later
// What assistive technologies see of the owner-drawn controls that have no standard Qt
// counterpart: CAnimImage is an animation, CPopupText a tooltip, and CMenuButton a button with
// a menu whose menu (with its items, their texts and enabled states) is the button's child in
// the accessibility tree, so a screen reader can read it and choose an item. Their names are
// their accessible names (a popup's is its text).
#pragma once

#include <QString>

namespace quorvix {

// The accessible name of a control from the text of its label: "Server name:" names the edit
// "Server name" (a trailing colon, full-width too, and the accelerator mark dropped).
QString AccessibleNameFromLabel(const QString& labelText);

// Installs the interface factory once per process; the controls call it when they are made.
void EnsureAccessibleFactory();

}  // namespace quorvix
