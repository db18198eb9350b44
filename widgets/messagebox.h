// SPDX-License-Identifier: GPL-3.0-or-later
// The console's message boxes: the application's title, one text of the string tables shown as
// plain text (a server's name in it is never markup), and buttons in the console's language.
//
//   ShowMessageBox(this, textid::kEnterHostName);                       // a warning
//   ShowMessageBox(this, textid::kAuthenticationFailed, QMessageBox::NoIcon);
//   if (MessageBox(this, LoadLangString(textid::kConfirmRestart), QMessageBox::Information,
//                  QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok) ...
#pragma once

#include <QMessageBox>
#include <QString>

namespace quorvix {

// Modal over `parent` until the user presses OK.
void ShowMessageBox(QWidget* parent, int textId, QMessageBox::Icon icon = QMessageBox::Warning);
void ShowMessageBox(QWidget* parent, const QString& text, QMessageBox::Icon icon = QMessageBox::Warning);
// The same with OK and Cancel as asked, and a second paragraph (`detail`) when not empty; returns
// the button chosen (QMessageBox::Ok or ::Cancel).
QMessageBox::StandardButton MessageBox(QWidget* parent, const QString& text, QMessageBox::Icon icon,
                                       QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                       const QString& detail = {});

}  // namespace quorvix
