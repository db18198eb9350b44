// SPDX-License-Identifier: GPL-3.0-or-later
// The console's message boxes: the application's title, one text of the string tables shown as
// plain text (a server's name in it is never markup), and an OK button in the console's language.
//
//   ShowMessageBox(this, textid::kEnterHostName);                       // a warning
//   ShowMessageBox(this, textid::kAuthenticationFailed, QMessageBox::NoIcon);
#pragma once

#include <QMessageBox>
#include <QString>

namespace quorvix {

// Modal over `parent` until the user presses OK.
void ShowMessageBox(QWidget* parent, int textId, QMessageBox::Icon icon = QMessageBox::Warning);
void ShowMessageBox(QWidget* parent, const QString& text, QMessageBox::Icon icon = QMessageBox::Warning);

}  // namespace quorvix
