// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/uifont.h"

#include <QFontDatabase>

#include "common/appsettings.h"

namespace quorvix {

// An empty face never counts as installed; any other face is compared against every installed
// family, ignoring case.
bool IsFontFaceInstalled(const QString& face) {
  return !face.isEmpty() && QFontDatabase::families().contains(face, Qt::CaseInsensitive);
}

QFont MakeUIFont(const QString& face, int pointSize) {
  QString wanted = face;
  int size = pointSize;
  // Either gap replaces both values, so an empty face with size 12 still yields the default size.
  if (size <= 0 || wanted.isEmpty()) {
    wanted = QString::fromUtf16(CAppSettings::kDefaultFontFace);
    size = CAppSettings::kDefaultFontSize;
  }
  // Missing faces fall back to the desktop general font, which then takes the requested size.
  QFont font =
      IsFontFaceInstalled(wanted) ? QFont(wanted) : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPointSize(size);
  return font;
}

}  // namespace quorvix
