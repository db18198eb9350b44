// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/programversion.h"

namespace quorvix {

QString GetProgramVersionText() {
  return QStringLiteral(QUORVIX_PROGRAM_VERSION);
}

// False only when the build's version macro is empty; the out value is set either way.
bool GetProgramVersion(QString& version) {
  version = GetProgramVersionText();
  return !version.isEmpty();
}

}  // namespace quorvix
