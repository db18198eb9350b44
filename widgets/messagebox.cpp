// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/messagebox.h"

#include <QAbstractButton>

#include "common/langstring.h"

namespace quorvix {

void ShowMessageBox(QWidget* parent, int textId, QMessageBox::Icon icon) {
  ShowMessageBox(parent, LoadLangString(textId), icon);
}

void ShowMessageBox(QWidget* parent, const QString& text, QMessageBox::Icon icon) {
  // The result is dropped because with only OK there is nothing to choose.
  MessageBox(parent, text, icon);
}

QMessageBox::StandardButton MessageBox(QWidget* parent, const QString& text, QMessageBox::Icon icon,
                                       QMessageBox::StandardButtons buttons, const QString& detail) {
  QMessageBox box(icon, LoadLangString(textid::kAppTitle), text, buttons, parent);
  box.setTextFormat(Qt::PlainText);
  if (!detail.isEmpty()) box.setInformativeText(detail);
  // Standard buttons get the console's own strings; a button not asked for in buttons is null and
  // is left alone.
  if (QAbstractButton* ok = box.button(QMessageBox::Ok)) ok->setText(LoadLangString(textid::kOk));
  if (QAbstractButton* cancel = box.button(QMessageBox::Cancel))
    cancel->setText(LoadLangString(textid::kCancel));
  // exec returns the pressed standard button's value as an int, and the cast recovers it.
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace quorvix
