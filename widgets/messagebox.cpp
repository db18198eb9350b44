// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/messagebox.h"

#include <QAbstractButton>

#include "common/langstring.h"

namespace quorvix {

void ShowMessageBox(QWidget* parent, int textId, QMessageBox::Icon icon) {
  ShowMessageBox(parent, LoadLangString(textId), icon);
}

void ShowMessageBox(QWidget* parent, const QString& text, QMessageBox::Icon icon) {
  QMessageBox box(icon, LoadLangString(textid::kAppTitle), text, QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  if (QAbstractButton* ok = box.button(QMessageBox::Ok)) ok->setText(LoadLangString(textid::kOk));
  box.exec();
}

}  // namespace quorvix
