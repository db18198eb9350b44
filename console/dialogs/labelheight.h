// SPDX-License-Identifier: GPL-3.0-or-later
// The height of a word-wrapped label in a dialog of a fixed size, whose layout does not ask a
// label for its height at a width (and would cut its last line).
//
//   m_pNote->setFixedHeight(WrappedHeight(m_pNote));   // once the label has its width
#pragma once

#include <QLabel>

namespace quorvix {

int WrappedHeight(QLabel* label);

}  // namespace quorvix
