// SPDX-License-Identifier: GPL-3.0-or-later
// Dialog units: the layout measure of every dialog, sheet and page, derived from the font the
// window is laid out with. A horizontal unit is a quarter of the font's average character width,
// a vertical unit an eighth of its height, so a layout written in dialog units grows with the font.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

namespace quorvix {

class CDialogUnits {
 public:
  // Measures the font on the screen's paint device (the application must exist).
  explicit CDialogUnits(const QFont& font);
  // Known base units (tests, and windows that measured already).
  CDialogUnits(int baseUnitX, int baseUnitY) : m_nBaseX(baseUnitX), m_nBaseY(baseUnitY) {}

  // Average character width in pixels: the width of the 52 Latin letters / 52, rounded.
  int BaseUnitX() const { return m_nBaseX; }
  // Character height in pixels (ascent + descent).
  int BaseUnitY() const { return m_nBaseY; }

  // Pixels of a horizontal or vertical length in dialog units, rounded to the nearest pixel
  // (halves away from zero).
  int ToPixelsX(int dlu) const { return MulDiv(dlu, m_nBaseX, 4); }
  int ToPixelsY(int dlu) const { return MulDiv(dlu, m_nBaseY, 8); }
  QSize ToPixels(int dluWidth, int dluHeight) const { return {ToPixelsX(dluWidth), ToPixelsY(dluHeight)}; }
  // Each edge converted on its own: (left, top, right, bottom) in dialog units to pixels.
  QRect MapDialogRect(int left, int top, int right, int bottom) const;

  // a * b / c rounded to the nearest integer, halves away from zero; 0 for c == 0.
  static int MulDiv(int a, int b, int c);

 private:
  int m_nBaseX;
  int m_nBaseY;
};

}  // namespace quorvix
