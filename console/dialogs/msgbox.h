// The console's message box: the application's title, a text (and an optional second paragraph)
// shown as plain text, and buttons captioned from the string tables.
//
//   if (MessageBox(view, textOf(245), QMessageBox::Information, QMessageBox::Ok | QMessageBox::Cancel)
//       == QMessageBox::Ok) ...
#pragma once

#include <QLabel>
#include <QMessageBox>
#include <QString>

namespace quorvix {

// Modal over `parent`; returns the button chosen (QMessageBox::Ok, ::Cancel).
QMessageBox::StandardButton MessageBox(QWidget* parent, const QString& text, QMessageBox::Icon icon,
                                       QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                       const QString& detail = {});

// The height a word-wrapped label needs at its width, for dialogs of a fixed size (whose layout
// does not ask a label for its height at a width, and would cut its last line).
int WrappedHeight(QLabel* label);

}  // namespace quorvix
