// SPDX-License-Identifier: GPL-3.0-or-later
// The console's own version, from the project version the build was made with.
#pragma once

#include <QString>

namespace quorvix {

// "major.minor.patch.tweak", e.g. "1.0.0.0".
QString GetProgramVersionText();
// The same as an out value; false when the build carries no version.
bool GetProgramVersion(QString& version);

}  // namespace quorvix
