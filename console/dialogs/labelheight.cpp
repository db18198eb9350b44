// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/dialogs/labelheight.h"

#include <algorithm>

namespace quorvix {

// Returns the larger of Qt's height-for-width and the wrapped text's measured height plus the top
// and bottom margins. The 100000-pixel box only keeps the measurement from clipping.
int WrappedHeight(QLabel* label) {
  label->ensurePolished();
  const QMargins m = label->contentsMargins();
  const int width = label->width() - m.left() - m.right();
  const QRect text = label->fontMetrics().boundingRect(QRect(0, 0, width, 100000),
                                                       Qt::TextWordWrap | Qt::AlignLeft, label->text());
  return std::max(label->heightForWidth(label->width()), text.height() + m.top() + m.bottom());
}

}  // namespace quorvix
