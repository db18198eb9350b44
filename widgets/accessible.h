// SPDX-License-Identifier: GPL-3.0-or-later
// What assistive technologies see of the owner-drawn controls that have no standard Qt
// counterpart: CAnimImage is an animation, CPopupText a tooltip. Their names are their
// accessible names (a popup's is its text).
#pragma once

namespace quorvix {

// Installs the interface factory once per process; the controls call it when they are made.
void EnsureAccessibleFactory();

}  // namespace quorvix
