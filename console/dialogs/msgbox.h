// The console's message box: the application's title, a text (and an optional second paragraph)
// shown as plain text, and buttons captioned from the string tables.
//
//   if (MessageBox(view, textOf(245), QMessageBox::Information, QMessageBox::Ok | QMessageBox::Cancel)
//       == QMessageBox::Ok) ...
#pragma once

#include <QMessageBox>
#include <QString>

namespace quorvix {

// Modal over `parent`; returns the button chosen (QMessageBox::Ok, ::Cancel).
QMessageBox::StandardButton MessageBox(QWidget* parent, const QString& text, QMessageBox::Icon icon,
                                       QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                       const QString& detail = {});

}  // namespace quorvix
