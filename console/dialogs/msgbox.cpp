/*
 * Builds the console's modal message box and measures word-wrapped labels. MessageBox puts the
 * text under the application title, shows it modally and turns the result of exec back into the
 * standard button that was pressed. WrappedHeight gives the height that a label's wrapped text
 * needs at the label's present width.
 */
#include "console/dialogs/msgbox.h"

#include <QAbstractButton>
#include <algorithm>

#include "common/langstring.h"

namespace quorvix {

QMessageBox::StandardButton MessageBox(QWidget* parent, const QString& text, QMessageBox::Icon icon,
                                       QMessageBox::StandardButtons buttons, const QString& detail) {
  QMessageBox box(icon, LoadLangString(textid::kAppTitle), text, buttons, parent);
  // Texts may carry what a server sent: never markup.
  box.setTextFormat(Qt::PlainText);
  if (!detail.isEmpty()) box.setInformativeText(detail);
  // Only the buttons that were asked for exist, and button() returns null for the others, so each
  // caption is set only when its button is there.
  if (QAbstractButton* ok = box.button(QMessageBox::Ok)) ok->setText(LoadLangString(textid::kOk));
  if (QAbstractButton* cancel = box.button(QMessageBox::Cancel))
    cancel->setText(LoadLangString(textid::kCancel));
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

int WrappedHeight(QLabel* label) {
  label->ensurePolished();
  const QMargins m = label->contentsMargins();
  const int width = label->width() - m.left() - m.right();
  // The text is measured inside the label's margins, in a rectangle tall enough that no line is
  // clipped; the larger of this and Qt's own heightForWidth is returned.
  const QRect text = label->fontMetrics().boundingRect(QRect(0, 0, width, 100000),
                                                       Qt::TextWordWrap | Qt::AlignLeft, label->text());
  return std::max(label->heightForWidth(label->width()), text.height() + m.top() + m.bottom());
}

}  // namespace quorvix
