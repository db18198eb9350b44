// SPDX-License-Identifier: GPL-3.0-or-later
// The console's user-interface font: the face and point size of the settings, or the desktop's
// general font at that size when the face is not installed (the stored default face rarely is).
#pragma once

#include <QFont>
#include <QString>

namespace quorvix {

// The font for a face and point size. A size of 0 or less or an empty face means "the font the
// windows were designed with": the settings' defaults, "Microsoft Sans Serif" at 10 points.
QFont MakeUIFont(const QString& face, int pointSize);

// Whether a font family of that name is installed (letter case ignored).
bool IsFontFaceInstalled(const QString& face);

}  // namespace quorvix
