// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/dialogunits.h"

#include <QFontMetrics>
#include <cstdlib>

namespace quorvix {

CDialogUnits::CDialogUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  // The average of the 52 letters, rounded: (width / 26 + 1) / 2.
  const int width =
      metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // A width of 364 pixels, for example, gives 364 / 26 = 14, then (14 + 1) / 2 = 7.
  m_nBaseX = (width / 26 + 1) / 2;
  m_nBaseY = metrics.height();
}

// Each edge is converted on its own, and the size is taken as their difference.
QRect CDialogUnits::MapDialogRect(int left, int top, int right, int bottom) const {
  const int l = ToPixelsX(left);
  const int t = ToPixelsY(top);
  return QRect(QPoint(l, t), QSize(ToPixelsX(right) - l, ToPixelsY(bottom) - t));
}

// Computes a * b / c in 64 bits and rounds halves away from zero, so 7 * 3 / 2 gives 11 and -7 * 3
// / 2 gives -11. A zero divisor yields 0.
int CDialogUnits::MulDiv(int a, int b, int c) {
  if (c == 0) return 0;
  const long long product = static_cast<long long>(a) * b;
  const long long half = std::llabs(static_cast<long long>(c)) / 2;
  const bool negative = (product < 0) != (c < 0);
  const long long magnitude = (std::llabs(product) + half) / std::llabs(static_cast<long long>(c));
  return static_cast<int>(negative ? -magnitude : magnitude);
}

}  // namespace quorvix
